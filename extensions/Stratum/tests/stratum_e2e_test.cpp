// Stratum as a file manager starts it: the program on a made two-page PDF (the second page turned)
// and on images, the searchable PDF it leaves beside each file as pdfinfo, pdffonts, pdftotext and
// pdfimages read it, its refusals, and the failure and the cancel that leave no PDF at all.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>

#include "base/process/process.h"
#include "platform/defaults/defaults_value.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
namespace process = base::process;
using namespace std::chrono_literals;
using testing::ScratchDir;
using testing::writeFile;

const fs::path kStratum = testing::binaryDir() / "extensions" / "Stratum" / "Stratum";

std::string versionLine() {
  const std::string build = ZYV_EXPECTED_BUILD_NUMBER;
  return std::string("Version: ") + ZYV_EXPECTED_VERSION + " (" + (build.empty() ? "?" "?" : build) + ")";
}

// Pages showing "Page <n>" in 24-point Helvetica; every second page turned by /Rotate 90.
std::string turnedPdf(int pages) {
  auto pdf = testing::textDocument(pages);
  for (int page = 1; page < pages; page += 2) {
    const int number = 4 + 2 * page;
    pdf.object(number, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 "
                       "/Resources << /Font << /F1 3 0 R >> >> /Contents " + std::to_string(number + 1) + " 0 R >>");
  }
  return pdf.build();
}

std::string run(const std::vector<std::string>& argv) {
  process::SpawnOptions options;
  options.argv = argv;
  process::WaitOptions wait;
  wait.timeout = 30s;
  return process::run(options, wait).stdoutBytes;
}

class Stratum : public ::testing::Test {
 protected:
  std::map<std::string, std::optional<std::string>> environment() const {
    return {{"ZYV_SHARED_DEFAULTS_DIR", (settings_ / "suite").string()}};
  }

  testing::ProgramResult layer(const std::vector<std::string>& names) const {
    testing::RunOptions options;
    for (const auto& name : names) options.args.push_back((files_ / name).string());
    options.env = environment();
    options.timeout = 2min;
    return testing::runProgram(kStratum, options);
  }

  void setFlattening(bool compress) const {
    fs::create_directories(settings_ / "suite");
    writeFile(settings_ / "suite" / "M4K8PZ2R7V.Maelis-Vantor.ZyvOCR.json",
              platform::defaults::encodeSuiteFile(
                  {{"ZYVOCR_FLATTEN_PDF_CONTENT", true}, {"ZYVOCR_COMPRESS_IMAGES", compress}}));
  }

  std::set<std::string> names() const {
    std::set<std::string> result;
    for (const auto& entry : fs::directory_iterator(files_.path())) result.insert(entry.path().filename().string());
    return result;
  }

  ScratchDir files_;
  ScratchDir settings_;
};

TEST_F(Stratum, KeepsTheSourcePagesUnderTheRecognisedText) {
  writeFile(files_ / "b.pdf", turnedPdf(2));
  const auto result = layer({"b.pdf"});
  ASSERT_EQ(result.exitStatus, 0) << result.stderrText;
  // The export's page lines come as the saving sees them; the saved file is named last.
  std::vector<std::string> lines;
  for (auto& line : testing::outputLines(result.stderrText)) {
    if (line.rfind("Page ", 0) == 0) {
      EXPECT_TRUE(line == "Page 1 / 2 of b.pdf written.") << line;
      continue;
    }
    lines.push_back(std::move(line));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"-- Stratum files with ZyvOCR --", versionLine(), "progress 0/1",
                                             "Reading b.pdf... Done.", "progress 1/1",
                                             "Finalizing request, please wait...",
                                             "Saved " + (files_ / "b 2.pdf").string() + "."}));
  // b.pdf itself is taken: the output is saved beside it under the next free name.
  EXPECT_EQ(names(), (std::set<std::string>{"b.pdf", "b 2.pdf"}));
  const std::string output = (files_ / "b 2.pdf").string();
  const std::string info = run({"pdfinfo", "-f", "1", "-l", "2", output});
  EXPECT_NE(info.find("Creator:         ZyvOCR Electron\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    1 size:  612 x 792 pts"), std::string::npos) << info;
  EXPECT_NE(info.find("Page    2 size:  792 x 612 pts"), std::string::npos) << info;
  EXPECT_NE(run({"pdffonts", output}).find("Helvetica"), std::string::npos);
}

// Flattened, every page is one image: JPEG when compressing, Flate otherwise; the only text is the
// recognised text, where the page showed it.
TEST_F(Stratum, FlattenedPagesCarryOnlyTheRecognisedText) {
  writeFile(files_ / "b.pdf", turnedPdf(2));
  for (const bool compress : {true, false}) {
    setFlattening(compress);
    const auto result = layer({"b.pdf"});
    ASSERT_EQ(result.exitStatus, 0) << result.stderrText;
    const std::string output = (files_ / "b 2.pdf").string();
    const std::string images = run({"pdfimages", "-list", output});
    const auto lines = testing::outputLines(images);
    ASSERT_EQ(lines.size(), 4u) << images;  // two header lines, one image a page
    for (std::size_t i = 2; i < lines.size(); ++i) {
      EXPECT_NE(lines[i].find(compress ? " jpeg " : " image "), std::string::npos) << lines[i];
    }
    EXPECT_EQ(run({"pdffonts", output}).find("Helvetica"), std::string::npos);
    // "Page 1" shown at (72, 700) from the bottom left: 92 points from the top.
    const std::string words = run({"pdftotext", "-f", "1", "-l", "1", "-bbox", output, "-"});
    const auto at = words.find(">Page</word>");
    ASSERT_NE(at, std::string::npos) << words;
    const std::string word = words.substr(words.rfind("<word", at), at - words.rfind("<word", at));
    const double xMin = std::stod(word.substr(word.find("xMin=\"") + 6));
    const double yMax = std::stod(word.substr(word.find("yMax=\"") + 6));
    EXPECT_NEAR(xMin, 72, 8) << word;
    EXPECT_NEAR(yMax, 92 + 2, 8) << word;
    fs::remove(output);
  }
}

// phototest.tif: 640 × 480 pixels at 200 dots per inch.
TEST_F(Stratum, AnImageGivesOnePageOfItsSize) {
  fs::copy_file(testing::testData("tesseract/phototest.tif"), files_ / "scan.tif");
  const auto result = layer({"scan.tif"});
  ASSERT_EQ(result.exitStatus, 0) << result.stderrText;
  const std::string output = (files_ / "scan.pdf").string();
  const std::string info = run({"pdfinfo", output});
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size:       230.4 x 172.8 pts"), std::string::npos) << info;
  const std::string text = run({"pdftotext", output, "-"});
  EXPECT_NE(text.find("The quick brown dog"), std::string::npos) << text;
}

TEST_F(Stratum, RefusalsAndFailuresWriteNothing) {
  writeFile(files_ / "a.pdf", testing::textDocument(1).build());
  writeFile(files_ / "b.pdf", "%PDF-1.4 nothing more");
  writeFile(files_ / "notes.txt", "Milk\n");

  auto result = layer({});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(testing::outputLines(result.stderrText),
            (std::vector<std::string>{"-- Stratum files with ZyvOCR --", versionLine(),
                                      "*** Expected at least one supported image or PDF."}));
  EXPECT_EQ(layer({"a.pdf", "notes.txt"}).exitStatus, 64);

  result = layer({"a.pdf", "b.pdf"});
  EXPECT_EQ(result.exitStatus, 1);
  const auto lines = testing::outputLines(result.stderrText);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "*** PDF file invalid: " + (files_ / "b.pdf").string() + ".");
  EXPECT_EQ(names(), (std::set<std::string>{"a.pdf", "b.pdf", "notes.txt"}));
}

// SIGINT (cancel) or SIGHUP (the session went away) while the PDF is written: the partial PDF and
// its folder are removed, status 2.
TEST_F(Stratum, CancelDuringTheExportLeavesNoFile) {
  writeFile(files_ / "long.pdf", turnedPdf(16));
  setFlattening(false);
  for (const int signalNumber : {SIGINT, SIGHUP}) {
    const fs::path log = settings_ / "stderr.txt";
    testing::RunOptions options;
    options.args = {(files_ / "long.pdf").string()};
    options.env = environment();
    auto stratum = testing::startLoggedProgram(kStratum, options, log);
    ASSERT_TRUE(stratum.waitForLog("Finalizing request, please wait...\n", 120s)) << testing::readFile(log);
    stratum.child.signal(signalNumber);
    const auto status = stratum.child.waitFor(60s);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited);
    EXPECT_EQ(status->code, 2) << signalNumber << testing::readFile(log);
    EXPECT_EQ(names(), std::set<std::string>{"long.pdf"}) << signalNumber;
  }
}

// SIGKILL while the PDF is written leaves its hidden staging folder; the next run in the folder
// removes it, and the source is never touched.
TEST_F(Stratum, AKilledRunLeavesNothingAfterTheNextOne) {
  writeFile(files_ / "long.pdf", turnedPdf(16));
  setFlattening(true);  // page images: each page takes a while to write
  const std::string source = testing::readFile(files_ / "long.pdf");
  const fs::path log = settings_ / "stderr.txt";
  testing::RunOptions options;
  options.args = {(files_ / "long.pdf").string()};
  options.env = environment();
  auto stratum = testing::startLoggedProgram(kStratum, options, log);
  ASSERT_TRUE(stratum.waitForLog(" / 16 of long.pdf written.\n", 120s)) << testing::readFile(log);
  stratum.child.signal(SIGKILL);
  ASSERT_TRUE(stratum.child.waitFor(60s).has_value());
  const auto left = names();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left.begin()->rfind(".zyvocr-action-", 0), 0u) << *left.begin();

  const auto result = layer({"long.pdf"});
  ASSERT_EQ(result.exitStatus, 0) << result.stderrText;
  EXPECT_EQ(names(), (std::set<std::string>{"long 2.pdf", "long.pdf"}));
  EXPECT_EQ(testing::readFile(files_ / "long.pdf"), source);
}

// SIGTERM while a page is being recognised: recognising a page looks at no cancellation, and the
// action went on for as long as the page took (80 s for a page that drew without end). It now ends
// within a second or two of the signal, status 2, leaving nothing beside the source.
TEST_F(Stratum, TerminationMidRecognitionEndsPromptly) {
  // A poster page of dense text, drawn by a form used 48 times: recognising it takes far longer
  // than the hang guard below.
  std::string lines;
  for (int line = 0; line < 40; ++line) {
    lines += "BT /F1 9 Tf 4 " + std::to_string(4 + 10 * line) + " Td (Line " + std::to_string(line) +
             " of the dense poster text that takes the recogniser a long while to read) Tj ET\n";
  }
  auto pdf = testing::textDocument(1, "[0 0 2000 2400]");
  pdf.stream(10, "/Type /XObject /Subtype /Form /BBox [0 0 400 400] /Resources << /Font << /F1 3 0 R >> >>", lines);
  std::string content;
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 12; ++row) {
      content += "q 1 0 0 1 " + std::to_string(column * 500) + " " + std::to_string(row * 200) + " cm /P Do Q\n";
    }
  }
  pdf.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2000 2400] /Resources << /Font << /F1 3 0 R >> "
                "/XObject << /P 10 0 R >> >> /Contents 5 0 R >>");
  pdf.stream(5, "", content);
  writeFile(files_ / "poster.pdf", pdf.build());
  const fs::path log = settings_ / "stderr.txt";
  testing::RunOptions options;
  options.args = {(files_ / "poster.pdf").string()};
  options.env = environment();
  auto stratum = testing::startLoggedProgram(kStratum, options, log);
  ASSERT_TRUE(stratum.waitForLog("Reading poster.pdf...", 120s)) << testing::readFile(log);
  stratum.child.signal(SIGTERM);
  const auto status = stratum.child.waitFor(10s);
  ASSERT_TRUE(status.has_value()) << "still running after the signal";
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 2) << testing::readFile(log);
  EXPECT_EQ(names(), std::set<std::string>{"poster.pdf"});
}

}  // namespace
}  // namespace zyvocr
