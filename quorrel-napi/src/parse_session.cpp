#include "quorrel-napi/src/parse_session.h"

#include "quorrel-napi/src/async_call.h"
#include "quorrel-napi/src/callback.h"
#include "quorrel-napi/src/not_available.h"
#include "quorrel-napi/src/values.h"

namespace quorrel_napi {
namespace {

constexpr napi_type_tag kParseSessionTag = {0x2d6a8c0e4f1b4a37ULL, 0xb5e3d1f9a7c54e82ULL};

// The instance new_parse_session is making on this thread (each environment has its own), handed
// to the constructor callback; JavaScript cannot set it, so `new ParseSession()` finds none.
thread_local std::shared_ptr<ParseSession>* tl_constructing = nullptr;

napi_value construct(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 0);
  if (tl_constructing == nullptr || *tl_constructing == nullptr) {
    throw JsFailure::without_code("Class contains no `constructor`, can not new it!");
  }
  wrap_instance(env, call.self, kParseSessionTag, std::move(*tl_constructing));
  return call.self;
}

std::shared_ptr<ParseSession> this_session(napi_env env, const CallInfo& call) {
  return unwrap_instance<ParseSession>(env, call.self, kParseSessionTag, "ParseSession");
}

napi_value next_batch(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 0);
  std::shared_ptr<ParseSession> session = this_session(env, call);
  return start_task(env, call.self, [session]() -> Writer { fail_not_available("nextBatch"); });
}

napi_value close(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 0);
  std::shared_ptr<ParseSession> session = this_session(env, call);
  return start_task(env, call.self, [session]() -> Writer { fail_not_available("close"); });
}

napi_value total_pages(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 0);
  return Js<std::uint32_t>::write(env, this_session(env, call)->total_pages);
}

}  // namespace

napi_value define_parse_session_class(napi_env env) {
  return define_class(env, "ParseSession", callback<construct>,
                      {{"close", callback<close>},
                       {"nextBatch", callback<next_batch>},
                       {"totalPages", nullptr, callback<total_pages>}});
}

napi_value new_parse_session(napi_env env, napi_value constructor, std::shared_ptr<ParseSession> native) {
  tl_constructing = &native;
  napi_value instance = nullptr;
  const napi_status status = napi_new_instance(env, constructor, 0, nullptr, &instance);
  tl_constructing = nullptr;
  check(env, status);
  return instance;
}

}  // namespace quorrel_napi
