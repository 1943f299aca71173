#include "quorrel-napi/src/parse_session.h"

#include <utility>

#include "quorrel-napi/src/async_call.h"
#include "quorrel-napi/src/callback.h"
#include "quorrel-napi/src/result_records.h"
#include "quorrel-napi/src/runtime.h"
#include "quorrel-napi/src/values.h"

namespace quorrel_napi {
namespace {

constexpr napi_type_tag kParseSessionTag = {0x2d6a8c0e4f1b4a37ULL, 0xb5e3d1f9a7c54e82ULL};

// The instance new_parse_session is making on this thread (each environment has its own), handed
// to the constructor callback; JavaScript cannot set it, so `new ParseSession()` finds none.
thread_local std::shared_ptr<ParseSession>* tl_constructing = nullptr;
// The class of the environment on this thread, for new_parse_session; cleared when the
// environment is torn down.
thread_local napi_ref tl_class = nullptr;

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

// The call's place in the session's line, taken now so that calls get their turns in call order.
std::shared_ptr<TicketLock::Ticket> take_ticket(const std::shared_ptr<ParseSession>& session) {
  return std::make_shared<TicketLock::Ticket>(
      TicketLock::take(std::shared_ptr<TicketLock>(session->state, &session->state->lock)));
}

napi_value next_batch(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 0);
  std::shared_ptr<ParseSession> session = this_session(env, call);
  std::shared_ptr<TicketLock::Ticket> ticket = take_ticket(session);
  return start_task(env, call.self, [session, ticket]() -> Writer {
    const TicketLock::Turn turn = ticket->wait();
    std::optional<quorrel::parser::ParseSession>& state = session->state->session;
    if (!state) throw generic_failure("session is closed");
    const std::optional<quorrel::parser::ParseSession::Batch> batch = state->next_batch();
    if (!batch) {
      return [](napi_env js) {
        napi_value null = nullptr;
        check(js, napi_get_null(js, &null));
        return null;
      };
    }
    return parse_batch_writer(batch->start_page, batch->end_page, batch->result, session->config);
  });
}

napi_value close(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 0);
  std::shared_ptr<ParseSession> session = this_session(env, call);
  std::shared_ptr<TicketLock::Ticket> ticket = take_ticket(session);
  return start_task(env, call.self, [session, ticket]() -> Writer {
    const TicketLock::Turn turn = ticket->wait();
    // Drops the resolved input, and with it the folders of a conversion, before the call resolves.
    session->state->session.reset();
    return [](napi_env js) { return undefined_value(js); };
  });
}

napi_value total_pages(napi_env env, napi_callback_info info) {
  CallInfo call = call_info(env, info, 0);
  return Js<std::uint32_t>::write(env, this_session(env, call)->total_pages);
}

void forget_class(void* data) {
  auto* env = static_cast<napi_env>(data);
  if (tl_class != nullptr) napi_delete_reference(env, tl_class);
  tl_class = nullptr;
}

}  // namespace

ParseSession::ParseSession(quorrel::config::QuorrelConfig configuration, quorrel::parser::ParseSession native)
    : config(std::move(configuration)), state(std::make_shared<SessionState>()), total_pages(native.total_pages()) {
  state->session.emplace(std::move(native));
}

ParseSession::~ParseSession() {
  try {
    runtime::spawn([state = std::move(state)]() mutable { state.reset(); });
  } catch (const std::exception&) {
    // No thread to hand it to: it goes here.
  }
}

napi_value define_parse_session_class(napi_env env) {
  napi_value cls = define_class(env, "ParseSession", callback<construct>,
                                {{"close", callback<close>},
                                 {"nextBatch", callback<next_batch>},
                                 {"totalPages", nullptr, callback<total_pages>}});
  forget_class(env);
  check(env, napi_create_reference(env, cls, 1, &tl_class));
  check(env, napi_add_env_cleanup_hook(env, forget_class, env));
  return cls;
}

napi_value new_parse_session(napi_env env, std::shared_ptr<ParseSession> native) {
  napi_value constructor = nullptr;
  if (tl_class == nullptr) throw generic_failure("ParseSession is not registered in this environment.");
  check(env, napi_get_reference_value(env, tl_class, &constructor));
  tl_constructing = &native;
  napi_value instance = nullptr;
  const napi_status status = napi_new_instance(env, constructor, 0, nullptr, &instance);
  tl_constructing = nullptr;
  check(env, status);
  return instance;
}

}  // namespace quorrel_napi
