// Where the build put qprobe, for the tests that run it. Only qprobe_path.cpp is compiled with the
// path, so the tests that include this keep their compiler-cache entries in any checkout.
#pragma once

#include <filesystem>

namespace quorrel::pdfium::testing {

std::filesystem::path qprobePath();

}  // namespace quorrel::pdfium::testing
