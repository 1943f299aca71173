// qprobe parse end to end: extraction, triage, the OCR window, the merge and projection over real
// scans (Tesseract) and over a fake OCR server whose words land at known page positions.
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/tempfile/tempfile.h"
#include "pdfium/tests/qprobe_path.h"
#include "quorrel/ocr/tests/fake_ocr_server.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

using quorrel::pdfium::testing::qprobePath;

namespace {

struct Item {
  std::string text;
  float x = 0, y = 0, width = 0, height = 0;
  std::string font;
};

struct ParsedPage {
  std::string header;  // the "page N width W height H reasons [...]" line
  std::string ocr;  // the "ocr ..." line; empty when the page was not recognised
  std::vector<Item> items;
};

// The pages of qprobe parse's output, by number.
std::map<int, ParsedPage> pagesOf(const std::string& output) {
  static const std::regex header(R"(^page (\d+) width .*)");
  static const std::regex item(R"re(^"((?:[^"\\]|\\.)*)" x (\S+) y (\S+) w (\S+) h (\S+) rot \S+ font (\S+).*)re");
  std::map<int, ParsedPage> pages;
  ParsedPage* current = nullptr;
  std::istringstream lines(output);
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, match, header)) {
      current = &pages[std::stoi(match[1])];
      current->header = line;
    } else if (current && line.rfind("ocr ", 0) == 0) {
      current->ocr = line;
    } else if (current && std::regex_match(line, match, item)) {
      current->items.push_back({std::regex_replace(match[1].str(), std::regex(R"(\\(.))"), "$1"), std::stof(match[2]),
                                std::stof(match[3]), std::stof(match[4]), std::stof(match[5]), match[6]});
    }
  }
  return pages;
}

std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// A PDF of Letter pages, each one page-sized image (a scan with no text), except that the pages
// named in `thin` are `thin` points tall.
std::string scanPdf(int pages, const std::map<int, std::string>& thin = {}) {
  zyvocr::testing::PdfFixtureBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
  pdf.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  for (int i = 0; i < pages; ++i) {
    const int page = 10 + 2 * i;
    const auto found = thin.find(i + 1);
    const std::string height = found == thin.end() ? "792" : found->second;
    pdf.object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 " + height + "] /Contents " +
                         std::to_string(page + 1) + " 0 R /Resources << /XObject << /Im 9 0 R >> >> >>");
    pdf.stream(page + 1, "", "q 612 0 0 " + height + " 0 0 cm /Im Do Q");
  }
  pdf.stream(9, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
             std::string(1, '\xf0'));
  return pdf.build();
}

// Every page answered with the same two words, in the compact form, in raster pixels.
quorrel::ocr::testing::ServerAction twoWords(int) {
  return quorrel::ocr::testing::reply(
      200, R"({"result": [[[[100, 200], [300, 200], [300, 240], [100, 240]], "Hello", 0.95],)"
           R"( [[[400, 200], [600, 200], [600, 240], [400, 240]], "world", 0.9]]})");
}

class QprobeParse : public ::testing::Test {
 protected:
  // A private data folder, so a run links the system's language pack there and not in $HOME.
  zyvocr::base::tempfile::TempDir tessdata = zyvocr::base::tempfile::TempDir::create("qprobe-tessdata");

  std::map<int, ParsedPage> parse(const std::string& file, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"parse", file, "--ocr", "--workers", "2", "--tessdata", tessdata.path().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto run = zyvocr::testing::runProgram(qprobePath(), args);
    EXPECT_EQ(run.exitStatus, 0) << run.stderrText;
    return pagesOf(run.stdoutText);
  }
};

TEST_F(QprobeParse, TheScannedBrochureReadsAsItsTranscript) {
  const auto pages = parse(zyvocr::testing::testData("ocrmypdf/linn.pdf").string());
  ASSERT_EQ(pages.size(), 1u);
  std::multiset<std::string> read;
  for (const Item& item : pages.at(1).items) {
    EXPECT_EQ(item.font, "OCR") << item.text;
    for (const std::string& word : wordsOf(item.text)) read.insert(word);
  }
  const std::vector<std::string> expected =
      wordsOf(zyvocr::testing::readFile(zyvocr::testing::testData("ocrmypdf/linn.txt")));
  std::size_t found = 0;
  for (const std::string& word : expected) {
    if (const auto at = read.find(word); at != read.end()) {
      read.erase(at);
      ++found;
    }
  }
  EXPECT_GE(static_cast<double>(found), 0.9 * static_cast<double>(expected.size()))
      << found << " of " << expected.size();
}

TEST_F(QprobeParse, MixedPagesKeepASoundInvisibleLayerAndTheHugePageCapped) {
  const auto pages = parse(zyvocr::testing::testData("ocrmypdf/multipage.pdf").string());
  ASSERT_EQ(pages.size(), 6u);
  // Page 4 carries an invisible text layer over its image (a chart whose labels an earlier OCR
  // read): recognition reads fewer of its words, so the sound layer stays.
  const ParsedPage& layered = pages.at(4);
  EXPECT_NE(layered.ocr.find("invisibleTextLayer"), std::string::npos) << layered.ocr;
  ASSERT_FALSE(layered.items.empty());
  for (const Item& item : layered.items) EXPECT_NE(item.font, "OCR") << item.text;
  // Page 2 is 2160 points square: rendered with its sides at 4096 pixels.
  std::smatch dpi;
  ASSERT_TRUE(std::regex_search(pages.at(2).ocr, dpi, std::regex(R"(^ocr dpi (\S+))"))) << pages.at(2).ocr;
  EXPECT_EQ(std::lround(2160.0 * std::stod(dpi[1]) / 72.0), 4096);
}

TEST_F(QprobeParse, SupplementaryOcrAddsTheImagesWordsOnTheirTextAndNothingOverTheNativeText) {
  // Native text beside a scanned picture of a caption, on a /Rotate 90 page (its text runs down the
  // page as shown, so the raster is read turned upright) and on a page with a CropBox. The
  // picture's box on the page as shown: x, y, width, height.
  const struct Case {
    const char* file;
    float x, y, width, height;
  } cases[] = {{"review/ocr/box_rot90.pdf", 300, 126, 90, 360}, {"review/ocr/box_crop.pdf", 26, 350, 360, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto pages = parse(zyvocr::testing::testData(c.file).string());
    ASSERT_EQ(pages.size(), 1u);
    const ParsedPage& page = pages.at(1);
    EXPECT_NE(page.ocr.find("supplementary"), std::string::npos) << page.ocr;
    std::vector<Item> native;
    std::multiset<std::string> read;
    for (const Item& item : page.items) {
      if (item.font != "OCR") native.push_back(item);
    }
    EXPECT_FALSE(native.empty());
    for (const Item& word : page.items) {
      if (word.font != "OCR") continue;
      for (const std::string& part : wordsOf(word.text)) read.insert(part);
      // On the picture's text...
      EXPECT_GE(word.x, c.x - 2) << word.text;
      EXPECT_GE(word.y, c.y - 2) << word.text;
      EXPECT_LE(word.x + word.width, c.x + c.width + 2) << word.text;
      EXPECT_LE(word.y + word.height, c.y + c.height + 2) << word.text;
      // ...and over no native text.
      for (const Item& text : native) {
        const bool overlaps = word.x < text.x + text.width && text.x < word.x + word.width &&
                              word.y < text.y + text.height && text.y < word.y + word.height;
        EXPECT_FALSE(overlaps) << word.text << " over " << text.text;
      }
    }
    for (const char* word : {"Quarterly", "sales", "grew", "twelve", "percent"}) EXPECT_TRUE(read.contains(word)) << word;
  }
}

TEST_F(QprobeParse, RecognisedWordsTakeThePlaceOfJunkNativeText) {
  // A font whose glyphs map to digits and punctuation: the word read there replaces the junk.
  const auto nomapping = parse(zyvocr::testing::testData("ocrmypdf/truetype_font_nomapping.pdf").string());
  ASSERT_EQ(nomapping.size(), 1u);
  const auto& items = nomapping.at(1).items;
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text, "Phone");
  EXPECT_EQ(items[0].font, "OCR");
  // Letters drawn with a wrong font map: only recognised words remain.
  const auto garbled = parse(zyvocr::testing::testData("review/ocr/garbled.pdf").string());
  ASSERT_EQ(garbled.size(), 1u);
  std::set<std::string> read;
  for (const Item& item : garbled.at(1).items) {
    EXPECT_EQ(item.font, "OCR") << item.text;
    for (const std::string& word : wordsOf(item.text)) read.insert(word);
  }
  for (const char* word : {"committee", "reviewed", "annual", "budget"}) EXPECT_TRUE(read.contains(word)) << word;
}

TEST_F(QprobeParse, TextOfAnAnnotationThatIsNotPrintedIsNoReasonForOcr) {
  // The raster recognition reads is drawn for printing, without that annotation.
  const auto pages = parse(zyvocr::testing::testData("review/ocr/annot.pdf").string());
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages.at(1).header, "page 1 width 612 height 792 reasons [no-text]");
  EXPECT_TRUE(pages.at(1).items.empty());
  EXPECT_EQ(pages.at(1).ocr, "ocr dpi 150 words 0");
}

TEST_F(QprobeParse, AServersWordsLandAtTheirScaledPagePositions) {
  quorrel::ocr::testing::FakeOcrServer server(twoWords);
  const auto dir = zyvocr::base::tempfile::TempDir::create("qprobe-parse");
  const auto file = dir.path() / "scan.pdf";
  zyvocr::testing::writeFile(file, scanPdf(2));

  const auto run = zyvocr::testing::runProgram(
      qprobePath(), {"parse", file.string(), "--ocr", "--dpi", "144", "--ocr-server", server.url()});
  ASSERT_EQ(run.exitStatus, 0) << run.stderrText;
  const auto pages = pagesOf(run.stdoutText);
  ASSERT_EQ(pages.size(), 2u);
  for (const auto& [number, page] : pages) {
    SCOPED_TRACE(number);
    EXPECT_EQ(page.ocr, "ocr dpi 144 words 2");
    ASSERT_EQ(page.items.size(), 2u);
    // 144 dpi is two pixels a point.
    const Item expected[] = {{"Hello", 50, 100, 100, 20, "OCR"}, {"world", 200, 100, 100, 20, "OCR"}};
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(page.items[i].text, expected[i].text);
      EXPECT_EQ(page.items[i].font, "OCR");
      EXPECT_FLOAT_EQ(page.items[i].x, expected[i].x);
      EXPECT_FLOAT_EQ(page.items[i].y, expected[i].y);
      EXPECT_FLOAT_EQ(page.items[i].width, expected[i].width);
      EXPECT_FLOAT_EQ(page.items[i].height, expected[i].height);
    }
  }
  EXPECT_EQ(server.requestCount(), 2u);
}

TEST(QprobeParseServer, APageWithoutPixelsFailsAloneAndTheOthersKeepTheirWords) {
  quorrel::ocr::testing::FakeOcrServer server(twoWords);
  const auto dir = zyvocr::base::tempfile::TempDir::create("qprobe-parse");
  const auto file = dir.path() / "thin.pdf";
  zyvocr::testing::writeFile(file, scanPdf(3, {{2, "0.0001"}}));
  const auto run = zyvocr::testing::runProgram(qprobePath(), {"parse", file.string(), "--ocr", "--ocr-server", server.url()});
  ASSERT_EQ(run.exitStatus, 0) << run.stderrText;
  const auto pages = pagesOf(run.stdoutText);
  ASSERT_EQ(pages.size(), 3u);
  for (const int kept : {1, 3}) EXPECT_EQ(pages.at(kept).items.size(), 2u) << kept;
  EXPECT_TRUE(pages.at(2).items.empty());
  EXPECT_NE(run.stdoutText.find("page error 2: OCR failed: page 2 has no pixels to recognise"), std::string::npos)
      << run.stdoutText;
  EXPECT_EQ(server.requestCount(), 2u);

  // A page whose sides are more than 8,200 times apart: its short side rounds to no pixel.
  zyvocr::testing::writeFile(file, scanPdf(2, {{1, "0.06"}}));
  const auto sliver = zyvocr::testing::runProgram(qprobePath(), {"parse", file.string(), "--ocr", "--ocr-server", server.url()});
  ASSERT_EQ(sliver.exitStatus, 0) << sliver.stderrText;
  EXPECT_NE(sliver.stdoutText.find("page error 1: OCR failed: page 1 has no pixels to recognise: 612 x 0.06 points at 150 dpi"),
            std::string::npos)
      << sliver.stdoutText;
  EXPECT_EQ(pagesOf(sliver.stdoutText).at(2).items.size(), 2u);
  EXPECT_EQ(server.requestCount(), 3u);
}

TEST(QprobeParseServer, TooManyWorkersIsAConfigurationError) {
  const auto run = zyvocr::testing::runProgram(
      qprobePath(), {"parse", zyvocr::testing::testData("review/ocr/thin.pdf").string(), "--workers", "200"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.stderrText, "qprobe: invalid config: numWorkers must be at most 64 (got 200)\n");
}

// The document's bytes on standard input, settings by name, and the parser's timing lines on
// standard error (the ocr line also with OCR off) unless quiet.
TEST(QprobeParseArguments, StandardInputSettingsAndTimingLines) {
  const std::string pdf = zyvocr::testing::textDocument(3).build();
  const auto run = zyvocr::testing::runProgram(qprobePath(), {"parse", "-", "--set", "target_pages=3,1"}, pdf);
  ASSERT_EQ(run.exitStatus, 0) << run.stderrText;
  const auto pages = pagesOf(run.stdoutText);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages.at(3).header.rfind("page 3 width 612 height 792 reasons [", 0), 0u) << pages.at(3).header;
  static const std::regex timing(
      R"(\[quorrel\] extract: \d+\.\dms \(2 pages\)\n\[quorrel\] ocr: \d+\.\dms\n\[quorrel\] project: \d+\.\dms\n)"
      R"(\[quorrel\] total: \d+\.\dms\n)");
  EXPECT_TRUE(std::regex_match(run.stderrText, timing)) << run.stderrText;

  const auto quiet = zyvocr::testing::runProgram(
      qprobePath(), {"parse", "-", "--set", "quiet=true", "--set", "page_orientation_corrections=2:90"}, pdf);
  ASSERT_EQ(quiet.exitStatus, 0) << quiet.stderrText;
  EXPECT_EQ(quiet.stderrText, "");
  EXPECT_EQ(pagesOf(quiet.stdoutText).at(2).header.rfind("page 2 width 792 height 612", 0), 0u);

  const auto refused = zyvocr::testing::runProgram(
      qprobePath(), {"parse", "-", "--set", "quiet=true", "--set", "page_orientation_corrections=2:45"}, pdf);
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.stderrText,
            "qprobe: invalid config: page_orientation_corrections: page 2 has angle 45; expected 0, 90, 180 or 270\n");
  for (const char* bad : {"quiet=yes", "nosuch=1", "crop_box=0,0,0", "output_format=html", "quiet"}) {
    EXPECT_EQ(zyvocr::testing::runProgram(qprobePath(), {"parse", "-", "--set", bad}, pdf).exitStatus, 2) << bad;
  }
}

TEST(QprobeParseArguments, RefusesUnusableOptions) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"parse"}, {"parse", "x.pdf", "--workers", "two"}, {"parse", "x.pdf", "--dpi", "0"},
        {"parse", "x.pdf", "--dpi", "nan"}, {"parse", "x.pdf", "--tessdata", "/tmp", "--ocr-server", "http://h/"},
        {"parse", "x.pdf", "--lang"}}) {
    const auto run = zyvocr::testing::runProgram(qprobePath(), args);
    EXPECT_EQ(run.exitStatus, 2) << args.size();
    EXPECT_NE(run.stderrText.find("usage: qprobe parse"), std::string::npos);
  }
  const auto missing = zyvocr::testing::runProgram(qprobePath(), {"parse", "/nonexistent/file.pdf"});
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_EQ(missing.stderrText.rfind("qprobe: ", 0), 0u) << missing.stderrText;
}

}  // namespace
