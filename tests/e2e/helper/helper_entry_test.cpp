// The built helper as the desktop app sees it: mode choice, error lines, exit status, the
// diagnostics trace and the two request-free commands.
#include <gtest/gtest.h>

#include "base/json/json.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

using testing::ProgramResult;
using testing::RunOptions;
using testing::runProgram;

std::filesystem::path helper() { return testing::binaryDir() / "ZyvOCRHelper" / "ZyvOCRHelper"; }


ProgramResult run(std::vector<std::string> args, std::map<std::string, std::optional<std::string>> env = {},
                  std::optional<std::string> argv0 = std::nullopt) {
  RunOptions options;
  options.args = std::move(args);
  options.env = std::move(env);
  options.env.emplace("ZYV_HELPER_LOG", std::nullopt);
  options.argv0 = std::move(argv0);
  options.timeout = std::chrono::seconds(60);
  return runProgram(helper(), options);
}

TEST(HelperEntry, ErrorLinesAndExitStatus) {
  struct Case {
    std::vector<std::string> args;
    std::string stderrText;
  };
  const Case cases[] = {
      {{}, "{\"error\":\"Expected a helper command.\"}\n"},
      {{"foo"}, "{\"error\":\"Unsupported helper command: foo\"}\n"},
      {{"Languages"}, "{\"error\":\"Unsupported helper command: Languages\"}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    const ProgramResult r = run(c.args);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.stdoutText, "");
    EXPECT_EQ(r.stderrText, c.stderrText);
  }
}

TEST(HelperEntry, TraceLinesComeBeforeTheErrorLine) {
  const ProgramResult r = run({"foo"}, {{"ZYV_HELPER_LOG", "1"}});
  EXPECT_EQ(r.exitStatus, 1);
  const auto l = testing::outputLines(r.stderrText);
  ASSERT_EQ(l.size(), 3u) << r.stderrText;
  const std::string prefix = "[zyvocr-helper] ";
  ASSERT_TRUE(l[0].starts_with(prefix));
  ASSERT_TRUE(l[1].starts_with(prefix));
  const auto started = base::json::parse(l[0].substr(prefix.size()));
  const auto failed = base::json::parse(l[1].substr(prefix.size()));
  EXPECT_EQ(started["message"], "helper-command-started");
  EXPECT_EQ(started["command"], "foo");
  EXPECT_EQ(started["arch"], "x86_64");
  EXPECT_TRUE(started["processorCount"].is_number_integer());
  EXPECT_TRUE(started["timestamp"].is_number());
  EXPECT_EQ(failed["message"], "helper-command-failed");
  EXPECT_EQ(failed["error"], "Unsupported helper command: foo");
  EXPECT_TRUE(failed["pid"].is_number_integer());
  // Keys are sorted in the trace line as written.
  EXPECT_LT(l[0].find("\"arch\""), l[0].find("\"command\""));
  EXPECT_EQ(l[2], "{\"error\":\"Unsupported helper command: foo\"}");
}

TEST(HelperEntry, TraceOnlyForExactlyOne) {
  for (const char* value : {"0", "true", "1 ", " 1", "01", ""}) {
    SCOPED_TRACE(std::string("ZYV_HELPER_LOG=\"") + value + "\"");
    const ProgramResult r = run({"file-types"}, {{"ZYV_HELPER_LOG", value}});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.stderrText, "");
  }
  const ProgramResult r = run({"file-types"}, {{"ZYV_HELPER_LOG", "1"}});
  const auto l = testing::outputLines(r.stderrText);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_NE(l[1].find("\"message\":\"helper-command-completed\""), std::string::npos);
}

TEST(HelperEntry, RequestFreeCommandsAnswerOneLine) {
  const ProgramResult types = run({"file-types"});
  EXPECT_EQ(types.exitStatus, 0);
  EXPECT_EQ(types.stdoutText,
            "{\"extensions\":[\"bmp\",\"gif\",\"heic\",\"heif\",\"jp2\",\"jpeg\",\"jpg\",\"pdf\",\"png\",\"tif\",\"tiff\","
            "\"webp\"]}\n");
  const ProgramResult langs = run({"languages"});
  EXPECT_EQ(langs.exitStatus, 0);
  const auto l = testing::outputLines(langs.stdoutText);
  ASSERT_EQ(l.size(), 1u);
  const auto v = base::json::parse(l[0]);
  EXPECT_EQ(v["latestRevision"], 3);
  bool english = false;
  for (const auto& language : v["languages"]) english |= language["code"] == "en-US";
  EXPECT_TRUE(english) << "eng.traineddata is installed by the bootstrap";
}

TEST(HelperEntry, ModeChoiceComesBeforeTheProtocol) {
  // The replacement-page child wins even under the command-line name.
  // Its own error line tells it apart from the command line's and the protocol's refusals.
  const ProgramResult child = run({"export-generate-replacements", "/nonexistent/result.json"}, {}, "zyvocr");
  EXPECT_EQ(child.exitStatus, 1);
  EXPECT_EQ(child.stdoutText, "");
  EXPECT_EQ(child.stderrText,
            "Replacement PDF generation failed: The data couldn\u2019t be read because it is missing.\n");
  // A leading option or the executable name selects the command line, which answers a run
  // without an input with its help text instead of the protocol's error line (and says that a
  // word it does not take as an option is no input).
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> argv0;
    std::string stderrText;
  };
  for (const auto& c : {Case{{"-l"}, std::nullopt, ""}, Case{{"--cli"}, std::nullopt, ""},
                        Case{{"languages"}, "/usr/local/bin/zyvocr", "Give the file with --input.\n"}}) {
    const ProgramResult r = run(c.args, {}, c.argv0);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_TRUE(r.stdoutText.starts_with("\nZyvOCR CLI\n")) << r.stdoutText;
    EXPECT_EQ(r.stderrText, c.stderrText);
  }
}

TEST(HelperEntry, DecodingErrorsOfRequestCommandsAreErrorLines) {
  const std::string missing = "{\"error\":\"The data couldn\u2019t be read because it is missing.\"}\n";
  const std::string format =
      "{\"error\":\"The data couldn\u2019t be read because it isn\u2019t in the correct format.\"}\n";
  struct Case {
    const char* command;
    const char* input;
    const std::string& stderrText;
  };
  const Case cases[] = {
      {"metadata", "", missing},       // empty input reads as {}, which lacks "paths"
      {"metadata", " \n", format},     // white space alone is not empty input
      {"ocr", R"({"path":"a.png"})", missing},
      {"export", R"({"mode":"single","documents":{},"settings":{}})", format},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " <<< " + c.input);
    RunOptions options;
    options.args = {c.command};
    options.stdinBytes = c.input;
    const ProgramResult r = runProgram(helper(), options);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.stdoutText, "");
    EXPECT_EQ(r.stderrText, c.stderrText);
  }
}

}  // namespace
}  // namespace zyvocr
