// quorrel-napi: the Node add-on. Loading it puts the class `Quorrel`, the class `ParseSession` and
// the function `searchItems` on the module's exports; nothing else runs until JavaScript calls in.
#include "quorrel-napi/src/callback.h"
#include "quorrel-napi/src/parse_session.h"
#include "quorrel-napi/src/quorrel_class.h"
#include "quorrel-napi/src/runtime.h"
#include "quorrel-napi/src/search_items.h"

NAPI_MODULE_INIT() {
  using namespace quorrel_napi;
  return guarded(env, [&] {
    runtime::attach(env);
    check(env, napi_set_named_property(env, exports, "Quorrel", define_quorrel_class(env)));
    check(env, napi_set_named_property(env, exports, "ParseSession", define_parse_session_class(env)));
    check(env, napi_set_named_property(env, exports, "searchItems", define_search_items(env)));
    return exports;
  });
}
