// The file actions' one error type: a user-facing message, shown and handed back to the host.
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

}  // namespace zyvocr
