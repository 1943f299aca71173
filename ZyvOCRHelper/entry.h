// The helper program's spine: mode choice (replacement-page child, command line, helper
// protocol), reservation of the protocol channel, command dispatch, and the error line.
#pragma once

namespace zyvocr {

struct ZyvOCRHelper {
  // Runs the whole process. Returns after a successful command; ends the process with status 1
  // after the error line on failure.
  static void main(int argc, char** argv);
};

}  // namespace zyvocr
