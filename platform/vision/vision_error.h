// The error of the recognition layer: a user-facing message with a domain and a code for the
// diagnostics log.
#pragma once

#include <stdexcept>
#include <string>

namespace zyvocr::platform::vision {

enum class VisionErrorCode : int {
  invalidImage = 1,
  unsupportedLanguage = 2,
  languageDataMissing = 3,
  recognitionFailed = 4,
};

class VisionError : public std::runtime_error {
 public:
  VisionError(VisionErrorCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
  static constexpr const char* kDomain = "zyvocr.vision";
  const char* domain() const { return kDomain; }
  int code() const { return static_cast<int>(code_); }
  VisionErrorCode errorCode() const { return code_; }

 private:
  VisionErrorCode code_;
};

}  // namespace zyvocr::platform::vision
