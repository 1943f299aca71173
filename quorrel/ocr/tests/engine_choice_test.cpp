#include "quorrel/ocr/engine_choice.h"

#include <gtest/gtest.h>

#include "quorrel/ocr/http_simple/http_ocr_engine.h"
#include "quorrel/ocr/tesseract/tesseract_ocr_engine.h"

namespace quorrel::ocr {
namespace {

using http_simple::HttpOcrEngine;
using tesseract::TesseractOcrEngine;

config::QuorrelConfig configWith(bool enabled, std::optional<std::string> server, std::optional<std::string> tessdata) {
  config::QuorrelConfig config;
  config.ocr_enabled = enabled;
  config.ocr_server_url = std::move(server);
  config.tessdata_path = std::move(tessdata);
  config.ocr_server_headers = {{"Authorization", "Bearer t"}, {"X-Trace", "1"}};
  config.ocr_hedge_delays_ms = {0, 1000};
  return config;
}

// Turning OCR off must win over a configured server: otherwise pages would be posted to it.
TEST(OcrEngineChoice, OcrOffGivesNoEngineEvenWithAServer) {
  EXPECT_EQ(choose_ocr_engine(configWith(false, "http://ocr.example/ocr", "/data")), nullptr);
  EXPECT_EQ(choose_ocr_engine(configWith(false, std::nullopt, std::nullopt)), nullptr);
}

TEST(OcrEngineChoice, AServerAddressChoosesTheServerEngineWithItsSettings) {
  const auto engine = choose_ocr_engine(configWith(true, "https://user@ocr.example/v1?k=1", "/ignored"));
  const auto* server = dynamic_cast<const HttpOcrEngine*>(engine.get());
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->name(), "http-ocr");
  EXPECT_FALSE(server->prefers_grayscale());
  EXPECT_EQ(server->url(), "https://user@ocr.example/v1?k=1");
  EXPECT_EQ(server->headers(), (std::vector<std::pair<std::string, std::string>>{{"Authorization", "Bearer t"},
                                                                                 {"X-Trace", "1"}}));
  EXPECT_EQ(server->hedge_delays_ms(), (std::vector<std::uint64_t>{0, 1000}));
}

TEST(OcrEngineChoice, WithoutAServerTesseractKeepsTheDataDirectory) {
  for (const auto& tessdata : {std::optional<std::string>("/data/tessdata"), std::optional<std::string>()}) {
    const auto engine = choose_ocr_engine(configWith(true, std::nullopt, tessdata));
    const auto* local = dynamic_cast<const TesseractOcrEngine*>(engine.get());
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->name(), "tesseract");
    EXPECT_TRUE(local->prefers_grayscale());
    EXPECT_EQ(local->tessdata_path(), tessdata);
  }
}

}  // namespace
}  // namespace quorrel::ocr
