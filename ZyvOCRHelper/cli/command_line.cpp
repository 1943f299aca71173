#include "ZyvOCRHelper/cli/command_line.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include <unistd.h>

#include "ZyvOCRHelper/cli/app_settings.h"
#include "ZyvOCRHelper/cli/language_selection.h"

namespace zyvocr {

namespace {

bool contains(const std::vector<std::string>& args, std::string_view option) {
  return std::find(args.begin(), args.end(), option) != args.end();
}

// A shell that started us in a folder says so in PWD; relative paths in the options follow it.
void adoptWorkingDirectoryFromEnvironment() {
  if (const char* pwd = std::getenv("PWD"); pwd != nullptr && pwd[0] == '/') {
    (void)::chdir(pwd);
  }
}

[[noreturn]] void exitAfterPrinting(int status) {
  std::cout.flush();
  std::exit(status);
}

}  // namespace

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

std::vector<std::string> cliArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (arg != "--cli" && arg != "--show-dock" && arg != "--silence-notifications") args.emplace_back(arg);
  }
  return args;
}

[[noreturn]] void runCommandLineInterface(int argc, char** argv) {
  adoptWorkingDirectoryFromEnvironment();
  const std::vector<std::string> args = cliArguments(argc, argv);
  const std::optional<CliAppSettings> appSettings = loadCliAppSettings();
  // The listings answer before any option is checked.
  if (contains(args, "--list-languages")) {
    cliPrintLanguages(std::cout);
    exitAfterPrinting(0);
  }
  if (contains(args, "--list-language-sets")) {
    cliPrintLanguageSets(appSettings, std::cout);
    exitAfterPrinting(0);
  }
  // Recognition from the command line lands in a later change.
  std::fputs("ERROR: The zyvocr command line is not available in this build.\n", stderr);
  std::exit(1);
}

}  // namespace zyvocr
