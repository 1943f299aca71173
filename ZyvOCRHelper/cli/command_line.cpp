#include "ZyvOCRHelper/cli/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace zyvocr {

bool shouldRunCommandLineInterface(int argc, char** argv) {
  if (argc >= 1 && argv[0] != nullptr) {
    std::string_view program(argv[0]);
    const auto slash = program.rfind('/');
    if (slash != std::string_view::npos) program.remove_prefix(slash + 1);
    if (program == "zyvocr") return true;
  }
  if (argc >= 2 && argv[1] != nullptr) {
    const std::string_view first(argv[1]);
    if (first == "--cli" || first.starts_with("-")) return true;
  }
  return false;
}

[[noreturn]] void runCommandLineInterface(int /*argc*/, char** /*argv*/) {
  // The command-line front end lands in a later change.
  std::fputs("ERROR: The zyvocr command line is not available in this build.\n", stderr);
  std::exit(1);
}

}  // namespace zyvocr
