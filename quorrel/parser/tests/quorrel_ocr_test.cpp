// The parser's OCR step: Tesseract over a real scan, an OCR server that refuses, and the PDFium
// lock left free while recognitions run.
#include <cctype>
#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/tempfile/tempfile.h"
#include "quorrel/error/error.h"
#include "quorrel/ocr/tests/fake_ocr_server.h"
#include "quorrel/parser/quorrel.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/testdata.h"

namespace quorrel::parser {
namespace {

using error::QuorrelError;
using ocr::testing::FakeOcrServer;

// One Letter page that is a single image and has no text: it always needs OCR.
std::string scan_page() {
  zyvocr::testing::PdfFixtureBuilder pdf = zyvocr::testing::onePageDocument(
      "/MediaBox [0 0 612 792]", "q 612 0 0 792 0 0 cm /Im Do Q", "/XObject << /Im 5 0 R >>");
  pdf.stream(5, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
             std::string(1, '\xf0'));
  return pdf.build();
}

config::QuorrelConfig server_config(const FakeOcrServer& server) {
  config::QuorrelConfig config;
  config.quiet = true;
  config.ocr_server_url = server.url();
  return config;
}

TEST(QuorrelOcr, TesseractReadsAScan) {
  const zyvocr::base::tempfile::TempDir tessdata = zyvocr::base::tempfile::TempDir::create("parser-tessdata");
  config::QuorrelConfig config;
  config.quiet = true;
  config.tessdata_path = tessdata.path().string();
  const ParseResult result =
      Quorrel(config).parse(types::PdfPath{zyvocr::testing::testData("ocrmypdf/linn.pdf").string()});
  EXPECT_NE(result.text.find("LinnSequencer"), std::string::npos) << result.text;
}

// Lower-cased runs of ASCII letters and digits with their counts (typographic apostrophes and
// accented letters split words alike on both sides of a comparison).
std::map<std::string, int> words_of(const std::string& text) {
  std::map<std::string, int> words;
  std::string word;
  for (const char c : text + " ") {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && std::isalnum(byte) != 0) {
      word += static_cast<char>(std::tolower(byte));
    } else if (!word.empty()) {
      ++words[word];
      word.clear();
    }
  }
  return words;
}

// The share of the words of `reference` that `text` holds too, each counted as often as both hold it.
double recall(const std::string& text, const std::string& reference) {
  const std::map<std::string, int> found = words_of(text);
  int total = 0;
  int kept = 0;
  for (const auto& [word, count] : words_of(reference)) {
    total += count;
    if (const auto at = found.find(word); at != found.end()) kept += std::min(count, at->second);
  }
  return total > 0 ? static_cast<double>(kept) / total : 1.0;
}

std::string item_texts(const ParseResult& result) {
  std::string text;
  for (const auto& page : result.pages) {
    for (const auto& item : page.textItems) text += item.text + "\n";
  }
  return text;
}

// Small scanned pages are recognised at their scans' own resolution (capped at 600 dpi), where the
// default 150 dpi gives Tesseract too few pixels for their text.
TEST(QuorrelOcr, SmallScansAreReadAtTheirOwnResolution) {
  const zyvocr::base::tempfile::TempDir tessdata = zyvocr::base::tempfile::TempDir::create("parser-tessdata");
  config::QuorrelConfig config;
  config.quiet = true;
  config.tessdata_path = tessdata.path().string();
  config::QuorrelConfig layer_only = config;
  layer_only.ocr_enabled = false;
  const auto parse = [&](const std::string& name, std::optional<float>& dpi) {
    Quorrel parser(config);
    parser.set_ocr_observer([&dpi](std::span<const ocr_merge::PageOcrOutcome> outcomes) {
      if (outcomes.size() == 1) dpi = outcomes[0].dpi;
    });
    return parser.parse(types::PdfPath{zyvocr::testing::testData("review/ocr/" + name).string()});
  };

  // A 600-ppi scan on a 122.9 x 96 pt page, with Tesseract's own text layer: the page reads as
  // its layer does (read at 150 dpi a tenth of its words came out wrong).
  {
    std::optional<float> dpi;
    const ParseResult read = parse("small-page-scan.pdf", dpi);
    const ParseResult layer =
        Quorrel(layer_only).parse(types::PdfPath{zyvocr::testing::testData("review/ocr/small-page-scan.pdf").string()});
    EXPECT_EQ(dpi, 600.0f);
    EXPECT_GE(recall(read.text, layer.text), 0.97) << read.text;
    EXPECT_GE(recall(layer.text, read.text), 0.97) << read.text;
  }
  // The UNLV magazine page scanned at 300 ppi, placed at 1000 ppi on a 184 x 238 pt page: read at
  // 600 dpi nearly all of its words come out, where its own text layer holds a third of them.
  {
    std::optional<float> dpi;
    const ParseResult read = parse("small-dense-scan.pdf", dpi);
    const std::string truth = zyvocr::testing::readFile(zyvocr::testing::testData("tesseract/8087_054.3B.txt"));
    EXPECT_EQ(dpi, 600.0f);
    EXPECT_GE(recall(item_texts(read), truth), 0.9) << item_texts(read);
  }
}

// A pdfTeX book set in Cork bitmap fonts (Type3, no ToUnicode): its decoded text counts, so
// triage neither finds the page empty or garbled nor lets recognition replace the text.
TEST(QuorrelOcr, TexBitmapFontTextIsKept) {
  const zyvocr::base::tempfile::TempDir tessdata = zyvocr::base::tempfile::TempDir::create("parser-tessdata");
  config::QuorrelConfig config;
  config.quiet = true;
  config.tessdata_path = tessdata.path().string();
  config.include_complexity = true;
  config.target_pages = "1";
  config::QuorrelConfig plain = config;
  plain.ocr_enabled = false;
  const types::PdfPath book{zyvocr::testing::testData("review/text/book-type3-5.pdf").string()};
  const ParseResult read = Quorrel(config).parse(book);
  const ParseResult native = Quorrel(plain).parse(book);
  ASSERT_EQ(read.pages.size(), 1u);
  ASSERT_TRUE(read.pages[0].complexity);
  const ocr_merge::PageComplexityStats& triage = *read.pages[0].complexity;
  for (const ocr_merge::ComplexityReason reason : triage.reasons) {
    EXPECT_NE(reason, ocr_merge::ComplexityReason::NoText);
    EXPECT_NE(reason, ocr_merge::ComplexityReason::Garbled);
  }
  EXPECT_GT(triage.textLength, 1000u);
  EXPECT_NE(native.text.find("The fluffy office staff filled 7 efficient affidavits"), std::string::npos) << native.text;
  EXPECT_EQ(words_of(read.text), words_of(native.text));
}

TEST(QuorrelOcr, RefusedRecognition) {
  FakeOcrServer server([](int) { return ocr::testing::reply(400, R"({"error": "bad image"})"); });
  config::QuorrelConfig config = server_config(server);
  try {
    Quorrel(config).parse(types::PdfBytes{scan_page()});
    ADD_FAILURE() << "parsed";
  } catch (const QuorrelError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("OCR failed: ", 0), 0u) << e.what();
  }
  // Not fatal: the page stays, and its failure is reported.
  config.ocr_failure_fatal = false;
  const ParseResult result = Quorrel(config).parse(types::PdfBytes{scan_page()});
  ASSERT_EQ(result.pages.size(), 1u);
  ASSERT_EQ(result.page_errors.size(), 1u);
  EXPECT_EQ(result.page_errors[0].message.rfind("OCR failed: ", 0), 0u) << result.page_errors[0].message;
}

// While one parse waits for its recognition, another parse takes the PDFium lock and finishes.
TEST(QuorrelOcr, LockIsFreeWhileRecognising) {
  FakeOcrServer server([](int) {
    return ocr::testing::reply(200, R"({"result": [[[[100, 200], [300, 200], [300, 240], [100, 240]], "Hi", 0.9]]})",
                               std::chrono::milliseconds(3000));
  });
  const config::QuorrelConfig config = server_config(server);
  auto slow = std::async(std::launch::async, [&] { return Quorrel(config).parse(types::PdfBytes{scan_page()}); });
  while (server.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  config::QuorrelConfig plain;
  plain.quiet = true;
  plain.ocr_enabled = false;
  const ParseResult other = Quorrel(plain).parse(types::PdfBytes{zyvocr::testing::textDocument(2).build()});
  EXPECT_EQ(other.pages.size(), 2u);
  EXPECT_EQ(slow.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  EXPECT_NE(slow.get().text.find("Hi"), std::string::npos);
}

}  // namespace
}  // namespace quorrel::parser
