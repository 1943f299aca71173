// The built helper's "ocr" command as the desktop app uses it: generated documents with known
// text, pages turned by quarter turns, barcodes, and the request errors, through standard input
// and the protocol lines.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ZyvOCRHelper/protocol/ocr_records.h"
#include "base/json/json.h"
#include "platform/imageio/testing/image_fixture.h"
#include "platform/pdfkit/testing/pdf_fixture.h"
#include "platform/vision/tests/test_images.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

using platform::vision::testing::characterErrorRate;
using zyvocr::testing::ProgramResult;
using zyvocr::testing::RunOptions;
using zyvocr::testing::ScratchDir;
using zyvocr::testing::testData;

std::filesystem::path helper() { return zyvocr::testing::binaryDir() / "ZyvOCRHelper" / "ZyvOCRHelper"; }

// Every key the settings record requires, with orientation detection switched by the caller.
std::string settingsJSON(bool autoDetectPageOrientation) {
  // The one active replacement turns "CODE-" into "code "; the barcode test relies on it. The text
  // of the generated pages doesn't contain "CODE-", so it passes through unchanged.
  return std::string(R"({"preferredRevision":3,"recognitionLanguages":["en-US"],"customWords":[],)") +
         R"("useLanguageCorrection":true,"minimumTextHeight":0,"wrapMode":"input","lineSpacing":0,)" +
         R"("repairHyphenatedLineBreaks":false,"normalizePunctuationSpacing":false,)" +
         R"("collapseRepeatedBlankLines":true,"usePostProcessing":true,)" +
         R"("postProcessSteps":[{"active":true,"input":"CODE-","output":"code "}],"applySmartQuotes":false,)" +
         R"("maxParallelOcrPages":4,"autoDetectPageOrientation":)" + (autoDetectPageOrientation ? "true" : "false") +
         R"(,"compressImages":false,"compressionRatio":0.8,"flattenPdfContent":false,"screenshotSound":false})";
}

// Returns the text as a JSON string with its quotes and escapes, so a path can be pasted into the
// hand-written requests. The error test builds its expected line with it too.
std::string quoted(const std::string& text) { return base::json::encode(base::json::Value(text)); }

// The response stays empty when the helper prints nothing on standard output, as it does for a
// rejected request. Tests must therefore check it before use.
struct OCRRun {
  ProgramResult result;
  std::vector<OCRProgressPayload> progress;
  std::optional<OCRResponse> response;
};

// Runs the helper with a request; every stdout line but the last must be a progress line.
OCRRun runOCR(const std::string& requestJSON) {
  RunOptions options;
  options.args = {"ocr"};
  options.stdinBytes = requestJSON;
  options.env.emplace("ZYV_HELPER_LOG", std::nullopt);
  options.timeout = std::chrono::minutes(3);
  OCRRun run{zyvocr::testing::runProgram(helper(), options), {}, std::nullopt};
  std::vector<std::string> lines;
  std::size_t start = 0;
  const std::string& out = run.result.stdoutText;
  // A final newline adds no empty line: for "a\nb\n" the loop ends with start equal to the size,
  // after two lines. A last line without a newline is still taken, since substr then runs to the
  // end.
  while (start < out.size()) {
    const auto end = out.find('\n', start);
    lines.push_back(out.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto value = base::json::parse(lines[i]);
    // The position alone decides how a line is read. With a single line there is no progress, and
    // that line is the response.
    if (i + 1 < lines.size()) {
      run.progress.push_back(OCRProgressPayload::fromJSON(value));
    } else {
      run.response = OCRResponse::fromJSON(value);
    }
  }
  return run;
}

// Boxes are fractions of the page, so both far edges must stay within 1. A page with no
// observations passes, which is why callers check the text separately.
void expectBoxesInsideThePage(const OCRPagePayload& page) {
  for (const auto& o : page.observations) {
    SCOPED_TRACE(o.text);
    EXPECT_GE(o.box.x, 0);
    EXPECT_GE(o.box.y, 0);
    EXPECT_GT(o.box.width, 0);
    EXPECT_GT(o.box.height, 0);
    // The small allowance covers rounding in the sum of two doubles, for a box that ends exactly
    // at the page edge.
    EXPECT_LE(o.box.x + o.box.width, 1 + 1e-9);
    EXPECT_LE(o.box.y + o.box.height, 1 + 1e-9);
  }
}

// These lines are placed unescaped between parentheses in PDF strings, so they must not contain a
// backslash or an unbalanced parenthesis.
const std::vector<std::string> kPageLines{
    "The quick brown fox jumps over the lazy dog.",
    "Pack my box with five dozen liquor jugs.",
    "Sphinx of black quartz, judge my vow.",
    "How vexingly quick daft zebras jump!",
    "Invoice 4821 was paid on 12 March 2024.",
};

std::string pageText(int page) {
  std::string text = "Page " + std::to_string(page + 1) + " of the generated report";
  for (const auto& line : kPageLines) text += "\n" + line;
  return text;
}

// Helvetica lines, 16 pt, from the top of a letter page.
std::string pageContent(int page) {
  // The first baseline is at 700 pt and T* moves down by the 22 pt set with TL, so the six lines
  // end at 590 pt, well inside the page.
  std::string content = "BT /F1 16 Tf 72 700 Td 22 TL\n";
  std::string text = pageText(page);
  std::size_t start = 0;
  while (start <= text.size()) {
    const auto end = text.find('\n', start);
    content += "(" + text.substr(start, end - start) + ") Tj T*\n";
    // The last line has no newline after it, so the loop ends here once that line has been
    // written.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return content + "ET\n";
}

TEST(OCRCommandE2E, ReadsGeneratedPdfAndImageTextWithProgressLines) {
  ScratchDir dir;
  std::vector<platform::pdfkit::testing::FixturePage> pages(3);
  for (int i = 0; i < 3; ++i) pages[static_cast<std::size_t>(i)].content = pageContent(i);
  const auto pdf = dir / "report.pdf";
  zyvocr::testing::writeFile(pdf, platform::pdfkit::testing::makePdf(pages));

  // Progress lines are requested explicitly here; the image request further down leaves the option
  // out.
  const OCRRun run = runOCR(R"({"path":)" + quoted(pdf.string()) +
                            R"(,"allPages":true,"progressUpdates":true,"settings":)" + settingsJSON(false) + "}");
  ASSERT_EQ(run.result.exitStatus, 0) << run.result.stderrText;
  // One progress line is expected for each page, and each must state the full total of 3. The
  // pages in the response must be in page order.
  ASSERT_EQ(run.progress.size(), 3u);
  for (const auto& line : run.progress) EXPECT_EQ(line.total, 3);
  ASSERT_TRUE(run.response);
  ASSERT_EQ(run.response->pages.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const auto& page = run.response->pages[static_cast<std::size_t>(i)];
    EXPECT_EQ(page.pageIndex, i);
    EXPECT_EQ(page.hasVisualOcrEvidence, true);
    EXPECT_LE(characterErrorRate(page.text, pageText(i)), 0.02) << page.text;
    expectBoxesInsideThePage(page);
  }

  // The same text on a 300 dpi PNG, read straight from the file.
  const auto png = dir / "scan.png";
  // Density comes before the label because it affects how the label is drawn: 12 pt at 300 dpi is
  // 50 pixels. The border adds 150 white pixels, half an inch, on each side.
  const ProgramResult convert = zyvocr::testing::runProgram(
      "/usr/bin/convert",
      {"-density", "300", "-units", "PixelsPerInch", "-background", "white", "-fill", "black", "-font",
       "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "-pointsize", "12", "label:" + pageText(0),
       "-bordercolor", "white", "-border", "150", "-type", "Grayscale", png.string()});
  ASSERT_EQ(convert.exitStatus, 0) << convert.stderrText;
  const OCRRun image = runOCR(R"({"path":)" + quoted(png.string()) + R"(,"settings":)" + settingsJSON(false) + "}");
  ASSERT_EQ(image.result.exitStatus, 0) << image.result.stderrText;
  ASSERT_TRUE(image.response);
  ASSERT_EQ(image.response->pages.size(), 1u);
  const auto& page = image.response->pages[0];
  // The field is left unset for an image, unlike the PDF pages above, where it must be true.
  EXPECT_FALSE(page.hasVisualOcrEvidence.has_value());
  EXPECT_LE(characterErrorRate(page.text, pageText(0)), 0.02) << page.text;
  expectBoxesInsideThePage(page);
}

// With detection on, a page lying on its side or upside down is read upright and answers the
// rotation that makes it so: clockwise for PDF pages (like /Rotate), counter-clockwise for images.
TEST(OCRCommandE2E, TurnedPagesComeBackUpright) {
  const std::string phototest = zyvocr::testing::readFile(testData("tesseract/phototest.txt"));
  struct Case {
    const char* file;
    double rotation;
  };
  // Image answers count counter-clockwise, so 270 for the first file amounts to a quarter turn
  // clockwise, and 90 for the second is a quarter turn the other way. A half turn is the same in
  // both directions.
  for (const Case& c : {Case{"phototest-rotated-L.png", 270}, Case{"phototest-rotated-R.png", 90},
                        Case{"phototest-rotated-180.png", 180}}) {
    SCOPED_TRACE(c.file);
    const OCRRun run = runOCR(R"({"path":)" + quoted(testData(std::string("tesseract/") + c.file).string()) +
                              R"(,"settings":)" + settingsJSON(true) + "}");
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.stderrText;
    ASSERT_TRUE(run.response);
    EXPECT_EQ(run.response->pages.at(0).rotation, c.rotation);
    EXPECT_LE(characterErrorRate(run.response->pages.at(0).text, phototest), 0.02) << run.response->pages.at(0).text;
  }

  // cardinal.pdf: the same scan upright, then turned a quarter clockwise, half way, and a quarter
  // counter-clockwise. Each page must read like the upright one.
  const OCRRun cardinal = runOCR(R"({"path":)" + quoted(testData("ocrmypdf/cardinal.pdf").string()) +
                                 R"(,"allPages":true,"settings":)" + settingsJSON(true) + "}");
  ASSERT_EQ(cardinal.result.exitStatus, 0) << cardinal.result.stderrText;
  ASSERT_TRUE(cardinal.response);
  ASSERT_EQ(cardinal.response->pages.size(), 4u);
  // A PDF answer completes the clockwise circle: the page turned by 90 needs 270 more, the one
  // turned by 180 needs 180, and the one turned by 270 needs 90.
  const std::vector<double> expected{0, 270, 180, 90};
  const std::string upright = cardinal.response->pages[0].text;
  // The first page's recognised text is the reference for the others, so it has to be substantial;
  // otherwise four empty pages would agree with each other.
  EXPECT_GT(upright.size(), 500u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cardinal.response->pages[i].rotation, expected[i]);
    // The limit is looser than for known text because both sides are recognition results and each
    // can have its own errors.
    EXPECT_LE(characterErrorRate(cardinal.response->pages[i].text, upright), 0.05);
  }
}

// The render command's preview turns pages upright the same way, and only when asked.
TEST(OCRCommandE2E, RenderTurnsSidewaysPagesUpright) {
  struct Case {
    std::string file;
    // Raw JSON members placed directly before "settings", so a non-empty value must end with a
    // comma.
    std::string extra;
    bool detect;
    double rotation;
  };
  // Page index 1 of the PDF is the page turned clockwise, hence 270. The same image gives 270 with
  // detection and 0 without it. In the last case a rotation given in the request, even one as
  // small as 0.001, takes precedence over detection and is returned unchanged.
  const std::vector<Case> cases{
      {"ocrmypdf/cardinal.pdf", R"("pageIndex":1,"maxLongEdge":800,)", true, 270},
      {"tesseract/phototest-rotated-L.png", "", true, 270},
      {"tesseract/phototest-rotated-L.png", "", false, 0},
      {"tesseract/phototest-rotated-L.png", R"("rotation":0.001,)", true, 0.001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + " " + c.extra);
    RunOptions options;
    options.args = {"render"};
    options.stdinBytes = R"({"path":)" + quoted(testData(c.file).string()) + "," + c.extra +
                         R"("settings":)" + settingsJSON(c.detect) + "}";
    options.env.emplace("ZYV_HELPER_LOG", std::nullopt);
    const ProgramResult r = zyvocr::testing::runProgram(helper(), options);
    ASSERT_EQ(r.exitStatus, 0) << r.stderrText;
    // The whole output is parsed as one JSON value, so a progress line before it would make the
    // parse fail.
    const auto value = base::json::parse(r.stdoutText);
    EXPECT_EQ(value.at("rotation").get<double>(), c.rotation);
    // The preview is left on disk under the returned path, outside any scratch folder of this
    // test, so it is deleted here.
    std::filesystem::remove(value.at("path").get<std::string>());
  }
}

TEST(OCRCommandE2E, BarcodeRequestsAnswerThePayloads) {
  ScratchDir dir;
  struct Case {
    ZXing::BarcodeFormat format;
    std::string payload;
    std::string expected;  // after the find-and-replace step of the settings
    int scale;
    int barHeight;
  };
  // The first payload contains "CODE-" and must come back with "code 42" at its end. The second
  // has no match for the replacement and must come back as it was encoded.
  const std::vector<Case> cases{
      {ZXing::BarcodeFormat::QRCode, "https://example.org/CODE-42", "https://example.org/code 42", 8, 0},
      {ZXing::BarcodeFormat::Code128, "ZYV-128-OK", "ZYV-128-OK", 3, 120},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    const auto grey = platform::vision::testing::barcodeImage(c.format, c.payload, 900, 500, 100, 100, c.scale,
                                                             c.barHeight);
    auto bitmap = *platform::imageio::Bitmap::create(grey.width, grey.height);
    for (int y = 0; y < grey.height; ++y) {
      for (int x = 0; x < grey.width; ++x) {
        // The grey samples are packed without gaps, so they are indexed by y * width + x, while
        // the bitmap supplies the start of its own rows. Each sample fills three colour bytes, and
        // the fourth makes the pixel opaque.
        std::uint8_t* p = bitmap.storageRow(y) + static_cast<std::size_t>(x) * 4;
        p[0] = p[1] = p[2] = grey.pixels[static_cast<std::size_t>(y * grey.width + x)];
        p[3] = 255;
      }
    }
    const auto png = dir / "code.png";
    zyvocr::testing::writeFile(png, platform::imageio::testing::pngBytes(bitmap));
    const OCRRun run =
        runOCR(R"({"path":)" + quoted(png.string()) + R"(,"type":"barcode","settings":)" + settingsJSON(true) + "}");
    ASSERT_EQ(run.result.exitStatus, 0) << run.result.stderrText;
    ASSERT_TRUE(run.response);
    const auto& page = run.response->pages.at(0);
    // Exactly one code must be found. That is also why the page text can be compared with the same
    // string as the observation.
    ASSERT_EQ(page.observations.size(), 1u);
    EXPECT_EQ(page.observations[0].text, c.expected);
    EXPECT_EQ(page.text, c.expected);
    EXPECT_FALSE(page.hasVisualOcrEvidence.has_value());
    expectBoxesInsideThePage(page);
  }
}

TEST(OCRCommandE2E, RequestErrorsAreErrorLines) {
  ScratchDir dir;
  const auto pdf = dir / "two.pdf";
  // Two default pages, so the valid indexes are 0 and 1.
  zyvocr::testing::writeFile(pdf, platform::pdfkit::testing::makePdf(std::vector<platform::pdfkit::testing::FixturePage>(2)));
  const auto broken = dir / "broken.pdf";
  // The file begins with a PDF header but has no objects, so the failure comes from opening it and
  // not from its type.
  zyvocr::testing::writeFile(broken, "%PDF-1.4 nothing else");
  struct Case {
    std::string request;
    std::string error;
  };
  // Index 7 is outside the two-page file, and the request is rejected even though it also asks for
  // all pages. The second message includes the full path of the broken file.
  const std::vector<Case> cases{
      {R"({"path":)" + quoted(pdf.string()) + R"(,"allPages":true,"pageIndexes":[1,1,7],"settings":)" +
           settingsJSON(false) + "}",
       "OCR request contains an invalid page index."},
      {R"({"path":)" + quoted(broken.string()) + R"(,"allPages":true,"settings":)" + settingsJSON(false) + "}",
       "PDF file invalid: " + broken.string() + "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const OCRRun run = runOCR(c.request);
    // A failed request leaves standard output empty, so neither progress nor a partial response
    // precedes the error. Standard error must hold exactly one JSON line, which works because
    // runOCR does not switch on the helper's log.
    EXPECT_EQ(run.result.exitStatus, 1);
    EXPECT_EQ(run.result.stdoutText, "");
    EXPECT_EQ(run.result.stderrText, "{\"error\":" + quoted(c.error) + "}\n");
  }
}

}  // namespace
}  // namespace zyvocr
