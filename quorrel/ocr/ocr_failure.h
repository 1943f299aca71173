// The errors an engine reports for one page: the message alone, which is what the page's outcome
// records (the merge adds the "OCR failed: " prefix when the failure counts).
#pragma once

#include <string>
#include <utility>

#include "quorrel/error/error.h"

namespace quorrel::ocr {

inline error::QuorrelError ocr_failure(std::string message) {
  return error::QuorrelError(error::QuorrelError::Kind::Message, std::move(message));
}

// A failure every other page would meet as well (no OCR server answers at all): the pages still
// waiting fail at once with the same text instead of trying in turn.
class EngineUnavailable : public error::QuorrelError {
 public:
  explicit EngineUnavailable(std::string message)
      : error::QuorrelError(error::QuorrelError::Kind::Message, std::move(message)) {}
};

}  // namespace quorrel::ocr
