// The one error type of the helper: a finished user-facing sentence, shown verbatim by the
// desktop app in the error line.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace zyvocr {

class HelperError : public std::runtime_error {
 public:
  explicit HelperError(const std::string& message) : std::runtime_error(message), message_(message) {}
  // The whole sentence; what() stops at a NUL byte that a path from a request may carry.
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// The sentence an error shows the user: a HelperError's whole message, otherwise what().
inline std::string errorMessage(const std::exception& error) {
  if (const auto* helper = dynamic_cast<const HelperError*>(&error)) return helper->message();
  return error.what();
}

}  // namespace zyvocr
