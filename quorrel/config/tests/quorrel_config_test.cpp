#include "quorrel/config/quorrel_config.h"

#include <gtest/gtest.h>

namespace quorrel::config {
namespace {

// A parse made without settings must recognise English with Tesseract at 150 dpi and fail on OCR
// errors; a wrong default silently changes every such parse.
TEST(QuorrelConfig, DefaultsAreTheDocumentedOnes) {
  const QuorrelConfig config;
  EXPECT_TRUE(config.ocr_enabled);
  EXPECT_EQ(config.ocr_language, "eng");
  EXPECT_FALSE(config.ocr_server_url.has_value());
  EXPECT_TRUE(config.ocr_server_headers.empty());
  EXPECT_TRUE(config.ocr_hedge_delays_ms.empty());
  EXPECT_FALSE(config.tessdata_path.has_value());
  EXPECT_EQ(config.dpi, 150.0f);
  EXPECT_GE(config.num_workers, 1u);
  EXPECT_TRUE(config.ocr_failure_fatal);
  EXPECT_FALSE(config.continue_on_page_error);
  EXPECT_FALSE(config.render_form_fields);
  EXPECT_FALSE(config.emit_word_boxes);
  EXPECT_FALSE(config.extract_blocks);
  EXPECT_EQ(config.output_format, OutputFormat::Json);
}

}  // namespace
}  // namespace quorrel::config
