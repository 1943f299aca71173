// The command-line front end: the same program run as "zyvocr" or with a leading option.
#pragma once

#include <string>
#include <vector>

namespace zyvocr {

// True when the executable's name is "zyvocr", or argument 1 is "--cli" or begins with "-".
bool shouldRunCommandLineInterface(int argc, char** argv);

// The arguments after the program name without "--cli", "--show-dock" and
// "--silence-notifications", which only choose how the program starts; order kept.
std::vector<std::string> cliArguments(int argc, char** argv);

// Runs the command line and ends the process with status 0 or 1.
[[noreturn]] void runCommandLineInterface(int argc, char** argv);

}  // namespace zyvocr
