// Small hostile files through every reader: the add-on's parse, Markdown and screenshot, the
// helper's export, and the command line's recognition. Each read ends with a result or with one
// clear error naming the page, within a memory limit of 1 GiB set on the reading process (the
// time limit of each run is only a hang guard). Before the page limits, forms nested twelve deep,
// a ToUnicode map of 5,000-unit strings and Type3 glyphs that show other glyphs ran for minutes
// into gigabytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/json/json.h"
#include "base/process/process.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
using base::json::Value;

// The memory every reading process may map.
constexpr const char* kAddressSpaceLimit = "--as=1073741824";

fs::path helper() { return testing::binaryDir() / "ZyvOCRHelper" / "ZyvOCRHelper"; }
fs::path addon() { return testing::binaryDir() / "quorrel-napi" / "quorrel-napi.node"; }
fs::path hostile(const std::string& name) { return testing::testData("review/hostile/" + name); }

const std::string kForms = "The content of page 1 draws forms more than the limit of 50000 times.";
const std::string kText = "The text of page 1 is longer than the limit of 1000000 characters.";
const std::string kDrawing = "Drawing page 1 runs Type3 glyphs and forms more than the limit of 1000000 times.";
const std::string kContent = "The content of page 1 is larger than the limit of 64 MiB.";

// What one read gives: a result, or the message of its error (before the file's path, when the
// reader names the file: "... page 1 in <path> ...").
struct Outcome {
  std::optional<std::string> error;
};

struct Case {
  std::string file;
  Outcome parse;       // also Markdown; both recognise the pages that need it
  Outcome screenshot;  // the add-on's page images
  Outcome exported;    // the helper's export, which keeps vector pages as they are
  Outcome recognised;  // the command line's recognition of a rendered page
};

// "page 1" becomes "page 1 in <path>" for the readers that name the file.
std::string inFile(const std::string& message, const fs::path& path) {
  std::string named = message;
  named.insert(named.find("page 1") + 6, " in " + path.string());
  return named;
}

class HostileFiles : public ::testing::Test {
 protected:
  testing::ProgramResult limited(const fs::path& program, std::vector<std::string> args,
                                 const std::string& stdinBytes = {}) const {
    testing::RunOptions options;
    options.args = {kAddressSpaceLimit, "--", program.string()};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.stdinBytes = stdinBytes;
    options.env["TMPDIR"] = tmp_.path().string();
    options.env.emplace("ZYV_HELPER_LOG", std::nullopt);
    options.timeout = std::chrono::seconds(60);
    return testing::runProgram("/usr/bin/prlimit", options);
  }

  // The add-on's read: {"pages": N} or {"error": message}.
  Value addonRead(const std::string& read, const fs::path& file) const {
    const auto result = limited(base::process::findProgram("node").value_or("node"),
                                {(testing::sourceDir() / "tests/e2e/hostile/read_with_addon.js").string(),
                                 addon().string(), read, file.string()});
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 0) << result.stderrText;
    return base::json::parse(result.stdoutText);
  }

  testing::ScratchDir files_;
  testing::ScratchDir tmp_;
};

void expectAddon(const Value& answer, const Outcome& expected, const std::string& read) {
  SCOPED_TRACE(read);
  if (expected.error) {
    EXPECT_EQ(answer.value("error", ""), "PDF error: " + *expected.error) << base::json::encode(answer);
  } else {
    EXPECT_EQ(answer.value("pages", 0), 1) << base::json::encode(answer);
  }
}

TEST_F(HostileFiles, EveryReaderEndsWithAResultOrAClearPageError) {
  const Case cases[] = {
      {"form-xobject-bomb.pdf", {kForms}, {kForms}, {kForms}, {kForms}},
      {"font-garbage-tounicode-bomb.pdf", {kText}, {}, {kText}, {}},
      // The parse draws the page for recognition, the export keeps it as it is.
      {"type3-glyph-bomb.pdf", {kDrawing}, {kDrawing}, {}, {kDrawing}},
      {"type3-glyph-bomb-wide.pdf", {kDrawing}, {kDrawing}, {}, {kDrawing}},
      {"flate-bomb-content.pdf", {kContent}, {kContent}, {kContent}, {kContent}},
      {"count-huge.pdf", {}, {}, {}, {}},
      {"count-negative.pdf", {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path file = hostile(c.file);
    expectAddon(addonRead("parse", file), c.parse, "parse");
    expectAddon(addonRead("markdown", file), c.parse, "markdown");
    expectAddon(addonRead("screenshot", file), c.screenshot, "screenshot");

    const fs::path output = files_.path() / "out.pdf";
    const Value document{{"path", file.string()}, {"kind", "pdf"}, {"texts", Value::array({"Hello"})},
                         {"observations", Value::array({Value::array()})}};
    const Value request{{"mode", "single"}, {"outputPath", output.string()}, {"progressUpdates", false},
                        {"documents", Value::array({document})},
                        {"settings", base::json::parse(testing::sampleSettingsJSON())}};
    const auto exported = limited(helper(), {"export"}, base::json::encode(request));
    EXPECT_FALSE(exported.timedOut);
    if (c.exported.error) {
      EXPECT_EQ(exported.exitStatus, 1);
      EXPECT_EQ(exported.stderrText, base::json::encode(Value{{"error", inFile(*c.exported.error, file)}}) + "\n");
      EXPECT_FALSE(fs::exists(output));
    } else {
      EXPECT_EQ(exported.exitStatus, 0) << exported.stderrText;
      EXPECT_TRUE(fs::exists(output));
    }
    fs::remove(output);

    const auto recognised = limited(helper(), {"--cli", "--input", file.string(), "--silent"});
    EXPECT_FALSE(recognised.timedOut);
    if (c.recognised.error) {
      EXPECT_EQ(recognised.exitStatus, 1);
      EXPECT_EQ(recognised.stderrText, inFile(*c.recognised.error, file) + "\n");
    } else {
      EXPECT_EQ(recognised.exitStatus, 0) << recognised.stderrText;
    }
    EXPECT_TRUE(fs::is_empty(tmp_.path())) << "temporary files left behind";
  }
}

}  // namespace
}  // namespace zyvocr
