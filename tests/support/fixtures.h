// Small things many tests share: a complete settings object, the lines of a program's output, the
// message of a thrown error and a cap on the size of written files.
#pragma once

#include <csignal>
#include <exception>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace zyvocr::testing {

// A complete settings object as the desktop app sends it, on one line (English, input wrap mode,
// smart quotes and JPEG compression on, orientation detection off).
std::string sampleSettingsJSON(bool screenshotSound = true);

// The lines of a program's output: split on "\n", without the empty piece after the last one.
std::vector<std::string> outputLines(const std::string& text);

// The message of the exception `f` throws, or "(no error)".
template <class F>
std::string errorOf(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// Caps the size of files this process may write, and lets writes beyond it fail with EFBIG
// instead of the signal that would end the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

}  // namespace zyvocr::testing
