// Small things many tests share: a complete settings object, the lines of a program's output and
// the message of a thrown error.
#pragma once

#include <exception>
#include <string>
#include <vector>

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

}  // namespace zyvocr::testing
