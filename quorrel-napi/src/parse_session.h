// Class `ParseSession`: a document parsed a window of pages at a time. Only `openBatchSession`
// makes instances; `new ParseSession()` from JavaScript throws. `nextBatch` and `close` take their
// place in the session's line at the call, on the JavaScript thread, and run one at a time in that
// order, each holding the session for its whole work.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "quorrel-napi/src/napi.h"
#include "quorrel-napi/src/ticket_lock.h"
#include "quorrel/config/quorrel_config.h"
#include "quorrel/parser/parse_session.h"

namespace quorrel_napi {

// What the session's calls share: the parser's session, gone once closed. Read and changed only
// during a turn of `lock`.
struct SessionState {
  TicketLock lock;
  std::optional<quorrel::parser::ParseSession> session;
};

struct ParseSession {
  ParseSession(quorrel::config::QuorrelConfig configuration, quorrel::parser::ParseSession native);
  // The session's document closes under the PDFium lock, which another call may hold for long: a
  // collected session lets its state go on a task thread, never waiting on the JavaScript thread.
  ~ParseSession();
  ParseSession(const ParseSession&) = delete;
  ParseSession& operator=(const ParseSession&) = delete;

  quorrel::config::QuorrelConfig config;  // the opening instance's, for converting batch results
  std::shared_ptr<SessionState> state;    // calls still running keep it after the object is collected
  std::uint32_t total_pages = 0;          // the page count at opening; never changes, also not on close
};

// Registers the class for `env` (each environment keeps its own) and returns it.
napi_value define_parse_session_class(napi_env env);

// A new JavaScript ParseSession around `native`, made through the class of `env` without any
// JavaScript-visible constructor running. Call on the JavaScript thread.
napi_value new_parse_session(napi_env env, std::shared_ptr<ParseSession> native);

}  // namespace quorrel_napi
