// The parser's OCR step: Tesseract over a real scan, an OCR server that refuses, and the PDFium
// lock left free while recognitions run.
#include <chrono>
#include <future>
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
