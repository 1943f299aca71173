// The verbose report: thirteen fixed lines, values shown as given, in words of the system it runs on.
#include "ZyvOCRHelper/cli/diagnostics_report.h"

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "ZyvOCRHelper/cli/app_settings.h"

namespace zyvocr {
namespace {

// Collects the report in a string, so whole lines and their order can be compared.
std::string report(const std::optional<std::string>& executable, const std::optional<std::string>& input,
                   const std::optional<std::string>& output, bool screenshot, bool silent) {
  std::ostringstream out;
  printDiagnostics(executable, input, output, screenshot, silent, out);
  return out.str();
}

TEST(CliDiagnostics, ThirteenLines) {
  // The override outlives this statement and is set without a guard object, so it has to be
  // cleared by hand further down.
  testing::setMacAppStoreBuildForTesting(false);
  const std::string cwd = std::filesystem::current_path().string();
  // The "~" in the input path is printed as typed, and the path is reported as not readable. The
  // working directory is queried above because it depends on where the test runs.
  EXPECT_EQ(report("./bin/zyvocr", "~/scans/page 1.png", "out.pdf", false, true),
            "ZyvOCR CLI Diagnostic Report\n"
            "----------------------------------\n"
            "Executable path: ./bin/zyvocr\n"
            "Working directory: " + cwd + "\n"
            "Native CLI: self-contained\n"
            "Version: " ZYV_EXPECTED_VERSION "\n"
            "Store build (stdin and stdout only): false\n"
            "Input access: not readable\n"
            "----------------------------------\n"
            "Source: file\n"
            "Input: ~/scans/page 1.png\n"
            "Output: out.pdf\n"
            "Silent: true\n");

  testing::setMacAppStoreBuildForTesting(true);
  const std::string store = report(std::nullopt, std::nullopt, std::nullopt, true, false);
  // Cleared before the checks, so that later tests in this process do not inherit the store build.
  testing::setMacAppStoreBuildForTesting(std::nullopt);
  // Without an executable path the name "zyvocr" is printed. The newlines around the text make it
  // match a full line.
  EXPECT_NE(store.find("\nExecutable path: zyvocr\n"), std::string::npos) << store;
  EXPECT_NE(store.find("\nStore build (stdin and stdout only): true\nInput access: no input\n"), std::string::npos)
      << store;
  // Matching the end of the report also proves that nothing follows the "Silent" line.
  EXPECT_TRUE(store.ends_with("Source: screenshot\nInput: none\nOutput: none\nSilent: false\n")) << store;
}

}  // namespace
}  // namespace zyvocr
