// The error an engine reports for one page: its message alone, which is what the page's outcome
// records (the merge adds the "OCR failed: " prefix when the failure counts).
#pragma once

#include <string>
#include <utility>

#include "quorrel/error/error.h"

namespace quorrel::ocr {

inline error::QuorrelError ocr_failure(std::string message) {
  return error::QuorrelError(error::QuorrelError::Kind::Message, std::move(message));
}

}  // namespace quorrel::ocr
