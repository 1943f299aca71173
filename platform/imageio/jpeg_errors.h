// libjpeg's error handling for our callers: a fatal error jumps back to the setjmp of the function
// driving libjpeg (error_exit must not return); warnings are counted, not printed.
#pragma once

#include <cstdio>

#include <jpeglib.h>

#include <csetjmp>

namespace zyvocr::platform::imageio {

struct JpegErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// Sets up `errors` and returns the manager to store in a libjpeg structure's err.
jpeg_error_mgr* quietJpegErrors(JpegErrorManager& errors);

}  // namespace zyvocr::platform::imageio
