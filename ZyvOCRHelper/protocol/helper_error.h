// The one error type of the helper: a finished user-facing sentence, shown verbatim by the
// desktop app in the error line.
#pragma once

#include <stdexcept>
#include <string>

namespace zyvocr {

class HelperError : public std::runtime_error {
 public:
  explicit HelperError(const std::string& message) : std::runtime_error(message) {}
  std::string message() const { return what(); }
};

}  // namespace zyvocr
