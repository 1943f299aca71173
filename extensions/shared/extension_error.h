// The file actions' one error type: a user-facing message, shown and handed back to the host; and
// the cancellation they end quietly on.
#pragma once

#include <stdexcept>
#include <string>

namespace zyvocr {

class ZyvOCRExtensionError : public std::runtime_error {
 public:
  explicit ZyvOCRExtensionError(std::string message) : std::runtime_error(std::move(message)) {}
  std::string message() const { return what(); }
  std::string errorDescription() const { return what(); }
};

// The cancellation of a file action's work, noticed at a check between steps; the actions end
// quietly on it and never show its text.
class CancellationError : public std::runtime_error {
 public:
  CancellationError() : std::runtime_error("The operation was cancelled.") {}
};

}  // namespace zyvocr
