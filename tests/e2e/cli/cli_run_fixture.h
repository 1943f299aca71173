// The built zyvocr program run as a user would start it: an empty home (no settings file), a
// private temporary folder and a working folder that the program learns from PWD as a shell
// would tell it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace zyvocr {

inline std::filesystem::path zyvocrProgram() { return testing::binaryDir() / "ZyvOCRHelper" / "zyvocr"; }
inline std::filesystem::path storeBuildProgram() {
  return testing::binaryDir() / "tests/e2e/cli/zyvocr-store-build";
}
inline std::filesystem::path samplePage() { return testing::sourceDir() / "samples/sample-page.png"; }

inline const std::string kSampleText =
    "ZyvOCR reads this sample page.\n\nThe quick brown fox jumps over the lazy dog.\n";

// The leak checker's options for a program under test: those of the test, without the table of
// suppressions used that it would add to standard error, which the tests read line for line.
inline std::optional<std::string> leakCheckOptions() {
  const char* options = std::getenv("LSAN_OPTIONS");
  if (options == nullptr) return std::nullopt;
  return std::string(options) + ":print_suppressions=0";
}

class Cli : public ::testing::Test {
 protected:
  testing::RunOptions options(std::vector<std::string> args, std::string stdinBytes = {},
                              std::map<std::string, std::optional<std::string>> env = {}) const {
    testing::RunOptions o;
    o.args = std::move(args);
    o.stdinBytes = std::move(stdinBytes);
    o.env = {{"HOME", home_.path().string()},
             {"XDG_CONFIG_HOME", (home_ / ".config").string()},
             {"TMPDIR", tmp_.path().string()},
             {"PWD", work_.path().string()},
             {"LSAN_OPTIONS", leakCheckOptions()}};
    for (auto& [key, value] : env) o.env[key] = value;
    o.workingDirectory = work_.path();
    // A hung program fails the test; a slow one (a sanitizer build on a busy machine) does not.
    o.timeout = std::chrono::minutes(3);
    return o;
  }

  testing::ProgramResult run(std::vector<std::string> args, std::string stdinBytes = {},
                             std::map<std::string, std::optional<std::string>> env = {},
                             std::optional<std::filesystem::path> program = std::nullopt) const {
    testing::RunOptions o = options(std::move(args), std::move(stdinBytes), std::move(env));
    // The store variant is told it was started as "./zyvocr", the name its messages quote.
    if (program) o.argv0 = "./zyvocr";
    return testing::runProgram(program.value_or(zyvocrProgram()), o);
  }

  std::vector<std::string> temporaryEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tmp_.path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  testing::ScratchDir home_;
  testing::ScratchDir tmp_;
  testing::ScratchDir work_;
};

}  // namespace zyvocr
