// Small inputs many tests share: a complete settings object and the lines of a program's output.
#pragma once

#include <string>
#include <vector>

namespace zyvocr::testing {

// A complete settings object as the desktop app sends it, on one line (English, input wrap mode,
// smart quotes and JPEG compression on, orientation detection off).
std::string sampleSettingsJSON(bool screenshotSound = true);

// The lines of a program's output: split on "\n", without the empty piece after the last one.
std::vector<std::string> outputLines(const std::string& text);

}  // namespace zyvocr::testing
