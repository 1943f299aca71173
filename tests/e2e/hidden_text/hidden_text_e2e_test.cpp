// zyv-pdftool hidden-text draws known lines as invisible text; readers must give them back exactly,
// in logical order, and select each line by its box alone.
#include <gtest/gtest.h>

#include "ZyvOCRHelper/pdf-writer/incremental_document.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "platform/pdfkit/document.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

using testing::runProgram;

struct Line {
  std::string text;
  double x, y, width, height;
};

const std::vector<Line> kLines{
    {"Invoice Total 1,234.56", 0.10, 0.80, 0.50, 0.030},
    {"Hello big World", 0.10, 0.70, 0.40, 0.025},
    {"مرحبا بالعالم", 0.10, 0.60, 0.40, 0.030},
    {"日本語のテキスト", 0.10, 0.50, 0.40, 0.030},
    // Enough further characters that the codes of the document's font (one per distinct character)
    // pass 0x5C: the text is shown as literal strings, whose line-end, parenthesis and backslash
    // bytes are escaped.
    {"ABCDEFGJKLMNOPQRSUVXYZ fjkmqxyz 0789 #%&*+=?@[]{}<>~^_|;:()/", 0.10, 0.40, 0.80, 0.030},
    {"last line, with punctuation!", 0.55, 0.20, 0.40, 0.020},
};

// Runs of white space as one space, no space at either end, and the directional marks some
// readers wrap right-to-left text in left out.
std::string collapsed(std::string_view text) {
  std::u32string out;
  for (const char32_t c : base::unicode::toCodePoints(text)) {
    if (c >= 0x202A && c <= 0x202E) continue;
    if (base::unicode::isWhiteSpace(c) || c == 0x0C) {
      if (!out.empty() && out.back() != U' ') out.push_back(U' ');
    } else {
      out.push_back(c);
    }
  }
  while (!out.empty() && out.back() == U' ') out.pop_back();
  return base::unicode::fromCodePoints(out);
}

std::string boxJSON(const Line& line) {
  return "{\"text\":\"" + line.text + "\",\"box\":{\"x\":" + std::to_string(line.x) + ",\"y\":" +
         std::to_string(line.y) + ",\"width\":" + std::to_string(line.width) + ",\"height\":" +
         std::to_string(line.height) + "}}";
}

class HiddenText : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string lines;
    for (const Line& line : kLines) lines += (lines.empty() ? "" : ",") + boxJSON(line);
    // A blank page and an image page carrying the same lines.
    const auto image = testing::sourceDir() / "samples" / "sample-page.png";
    const std::string json = "{\"pages\":[{\"width\":600,\"height\":800,\"lines\":[" + lines +
                             "]},{\"width\":612,\"height\":792,\"image\":\"" + image.string() +
                             "\",\"lines\":[" + lines + "]}]}";
    testing::writeFile(scratch_ / "lines.json", json);
    const auto tool = testing::binaryDir() / "tests" / "pdftool" / "zyv-pdftool";
    const auto result = runProgram(tool, {"hidden-text", (scratch_ / "lines.json").string(), pdf_.string()});
    ASSERT_EQ(result.exitStatus, 0) << result.stderrText;
    for (const Line& line : kLines) expected_ += (expected_.empty() ? "" : " ") + line.text;
  }

  testing::ScratchDir scratch_;
  std::filesystem::path pdf_ = scratch_ / "out.pdf";
  std::string expected_;
};

TEST_F(HiddenText, TheFileIsAcceptedByTheStrictReaderAndQpdf) {
  EXPECT_NE(ZyvOCRPdfIncrementalDocument::openOverlaying(pdf_), nullptr);
  const auto check = runProgram("qpdf", {"--check", pdf_.string()});
  EXPECT_EQ(check.exitStatus, 0) << check.stdoutText << check.stderrText;
}

TEST_F(HiddenText, PopplerMupdfAndPdfiumReadTheKnownTextBack) {
  for (const int page : {1, 2}) {
    SCOPED_TRACE(page);
    const auto text = runProgram("pdftotext", {"-q", "-f", std::to_string(page), "-l", std::to_string(page),
                                               pdf_.string(), "-"});
    ASSERT_EQ(text.exitStatus, 0);
    EXPECT_EQ(collapsed(text.stdoutText), expected_);
    const auto mupdf = runProgram("mutool", {"draw", "-F", "txt", "-o", "-", pdf_.string(), std::to_string(page)});
    ASSERT_EQ(mupdf.exitStatus, 0) << mupdf.stderrText;
    EXPECT_EQ(collapsed(mupdf.stdoutText), expected_);
    const auto document = platform::pdfkit::Document::open(pdf_);
    const auto pdfium = document.page(page)->string();
    ASSERT_TRUE(pdfium);
    EXPECT_EQ(collapsed(*pdfium), expected_);
  }
}

TEST_F(HiddenText, EachLineIsSelectedByItsBoxAlone) {
  const auto document = platform::pdfkit::Document::open(pdf_);
  const auto page = document.page(1);
  ASSERT_TRUE(page);
  for (const Line& line : kLines) {
    SCOPED_TRACE(line.text);
    const base::Rect box{600 * line.x - 2, 800 * line.y - 2, 600 * line.width + 4, 800 * line.height + 4};
    const auto selected = page->boundedText(box);
    ASSERT_TRUE(selected);
    EXPECT_EQ(collapsed(*selected), line.text);
  }
}

TEST_F(HiddenText, TheLayerPaintsNothing) {
  const auto result = runProgram("pdftoppm", {"-r", "18", "-gray", "-f", "1", "-l", "1", "-singlefile", pdf_.string(),
                                              (scratch_ / "page").string()});
  ASSERT_EQ(result.exitStatus, 0) << result.stderrText;
  const std::string pixels = testing::readFile(scratch_ / "page.pgm");
  const std::size_t header = pixels.find("255\n") + 4;
  for (std::size_t i = header; i < pixels.size(); ++i) ASSERT_EQ(static_cast<unsigned char>(pixels[i]), 255) << i;
}

}  // namespace
}  // namespace zyvocr
