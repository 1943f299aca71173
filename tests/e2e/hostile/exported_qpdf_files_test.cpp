// qpdf's own test files (damaged, repaired, incremental, hybrid, encrypted, signed) exported
// through the built helper, as they are and flattened: each output holds exactly the pages asked
// for and passes `qpdf --check`, unless it begins with the source's own bytes (a copy, or the
// source followed by an update) and qpdf rejects the source the same way. A source PDFium cannot
// open without a password ends with that error and no file.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/json/json.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
using base::json::Value;

// qpdf's verdict on a file, with the file's name taken out so that two files can be compared.
struct Check {
  int exitStatus = 0;
  std::string text;
};

Check qpdfCheck(const fs::path& file) {
  const auto run = testing::runProgram("/usr/bin/qpdf", {"--check", file.string()});
  std::string text = run.stdoutText + run.stderrText;
  for (std::size_t at = text.find(file.string()); at != std::string::npos; at = text.find(file.string(), at)) {
    text.replace(at, file.string().size(), "FILE");
  }
  return {run.exitStatus, text};
}

struct Case {
  std::string name;
  int pages;  // the pages asked for: the first `pages` of the source
  bool flatten;
  std::optional<std::string> refusal;  // the export's error, before the path; none: it writes
};

TEST(ExportedQpdfFiles, HoldThePagesAskedForAndPassQpdfUnlessCopiedFromASourceItRejects) {
  // Every file as it is and flattened; the thirty-page files are flattened a few pages at a time,
  // which takes the same roads as all thirty in a fraction of the time.
  const Case cases[] = {
      {"qpdf/append-page-content-damaged.pdf", 30, false, std::nullopt},
      {"qpdf/append-page-content-damaged.pdf", 2, false, std::nullopt},
      {"qpdf/append-page-content-damaged.pdf", 2, true, std::nullopt},
      {"qpdf/c-object-streams.pdf", 30, false, std::nullopt},
      {"qpdf/c-object-streams.pdf", 3, true, std::nullopt},
      {"qpdf/hybrid-xref.pdf", 30, false, std::nullopt},
      {"qpdf/hybrid-xref.pdf", 3, false, std::nullopt},
      {"qpdf/hybrid-xref.pdf", 3, true, std::nullopt},
      {"qpdf/incremental-1.pdf", 1, false, std::nullopt},
      {"qpdf/incremental-1.pdf", 1, true, std::nullopt},
      {"qpdf/incremental-2.pdf", 1, false, std::nullopt},
      {"qpdf/incremental-2.pdf", 1, true, std::nullopt},
      {"qpdf/encrypted-with-images.pdf", 2, false, std::nullopt},
      {"qpdf/encrypted-with-images.pdf", 2, true, std::nullopt},
      {"qpdf/digitally-signed.pdf", 1, false, std::nullopt},
      {"qpdf/digitally-signed.pdf", 1, true, std::nullopt},
      {"qpdf/damaged-stream.pdf", 1, false, std::nullopt},
      {"qpdf/damaged-stream.pdf", 1, true, std::nullopt},
      {"qpdf/enc-XI-R6,V5,U=view,O=master.pdf", 30, false, "PDF file is password-protected: "},
      {"qpdf/enc-XI-R6,V5,U=view,O=master.pdf", 30, true, "PDF file is password-protected: "},
  };
  const testing::ScratchDir scratch;
  const testing::ScratchDir tmp;
  const fs::path output = scratch.path() / "out.pdf";
  for (const Case& c : cases) {
    const fs::path source = testing::testData(c.name);
    SCOPED_TRACE(c.name + ", " + std::to_string(c.pages) + " pages" + (c.flatten ? ", flattened" : ""));
    Value settings = base::json::parse(testing::sampleSettingsJSON());
    settings["flattenPdfContent"] = c.flatten;
    Value texts = Value::array();
    Value observations = Value::array();
    for (int page = 0; page < c.pages; ++page) {
      texts.push_back("Potato");
      observations.push_back(Value::array());
    }
    const Value document{{"path", source.string()}, {"kind", "pdf"}, {"texts", texts}, {"observations", observations}};
    const Value request{{"mode", "single"}, {"outputPath", output.string()}, {"progressUpdates", false},
                        {"documents", Value::array({document})}, {"settings", settings}};
    testing::RunOptions options;
    options.args = {"export"};
    options.stdinBytes = base::json::encode(request);
    options.env["TMPDIR"] = tmp.path().string();
    options.env.emplace("ZYV_HELPER_LOG", std::nullopt);
    const auto run = testing::runProgram(testing::binaryDir() / "ZyvOCRHelper" / "ZyvOCRHelper", options);
    if (c.refusal) {
      EXPECT_EQ(run.exitStatus, 1);
      EXPECT_EQ(run.stderrText, base::json::encode(Value{{"error", *c.refusal + source.string() + "."}}) + "\n");
      EXPECT_FALSE(fs::exists(output));
      continue;
    }
    ASSERT_EQ(run.exitStatus, 0) << run.stderrText;
    const auto pages = testing::runProgram("/usr/bin/qpdf", {"--show-npages", output.string()});
    EXPECT_EQ(pages.stdoutText, std::to_string(c.pages) + "\n");
    const Check written = qpdfCheck(output);
    if (written.exitStatus != 0) {
      // Only the source's own bytes may carry what qpdf finds wrong with them.
      EXPECT_TRUE(testing::readFile(output).starts_with(testing::readFile(source))) << written.text;
      const Check original = qpdfCheck(source);
      EXPECT_EQ(written.exitStatus, original.exitStatus);
      EXPECT_EQ(written.text, original.text);
    }
    fs::remove(output);
  }
}

}  // namespace
}  // namespace zyvocr
