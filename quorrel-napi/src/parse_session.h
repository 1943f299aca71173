// Class `ParseSession`: a document parsed a window of pages at a time. Only `openBatchSession`
// makes instances; `new ParseSession()` from JavaScript throws.
#pragma once

#include <cstdint>
#include <memory>

#include "quorrel-napi/src/napi.h"
#include "quorrel/config/quorrel_config.h"

namespace quorrel_napi {

struct ParseSession {
  quorrel::config::QuorrelConfig config;  // the opening instance's, for converting batch results
  std::uint32_t total_pages = 0;          // the page count at opening; never changes
};

napi_value define_parse_session_class(napi_env env);

// A new JavaScript ParseSession around `native`, made through the class (`constructor` is the value
// define_parse_session_class returned) without any JavaScript-visible constructor running.
napi_value new_parse_session(napi_env env, napi_value constructor, std::shared_ptr<ParseSession> native);

}  // namespace quorrel_napi
