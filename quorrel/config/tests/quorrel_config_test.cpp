/*
 * Pins the values a default-constructed QuorrelConfig starts with and the arithmetic behind its
 * worker count. The first test reads one untouched record; the second feeds fixed processor counts
 * to num_workers_for_processors, so its outcome does not depend on the machine running it.
 */
#include "quorrel/config/quorrel_config.h"

#include <thread>
#include <utility>
#include <vector>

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
  // The count varies with the machine, so only its lower bound is fixed here; the last check of
  // this test ties it to the processor count.
  EXPECT_GE(config.num_workers, 1u);
  EXPECT_TRUE(config.ocr_failure_fatal);
  EXPECT_FALSE(config.continue_on_page_error);
  EXPECT_FALSE(config.render_form_fields);
  EXPECT_FALSE(config.emit_word_boxes);
  EXPECT_FALSE(config.extract_blocks);
  EXPECT_EQ(config.output_format, OutputFormat::Json);
  EXPECT_EQ(config.max_pages, 1000u);
  EXPECT_EQ(config.image_mode, ImageMode::Placeholder);
  EXPECT_TRUE(config.extract_links);
  // Each optional converts to whether it holds a value, so a single one that is set makes the
  // whole expression true and fails the check.
  EXPECT_FALSE(config.target_pages || config.password || config.image_output_dir || config.crop_box);
  // Switches that must start off share one check, so a failure does not say which of them was on.
  for (const bool off : {config.extract_screenshots, config.preserve_very_small_text, config.quiet,
                         config.extract_images, config.keep_headers_footers, config.extract_annotations,
                         config.extract_form_fields, config.extract_structure_tree, config.extract_xfa_packets,
                         config.extract_document_metadata, config.extract_content_bounds,
                         config.detect_screenshot_rects, config.extract_text_metadata, config.skip_diagonal_text,
                         config.include_complexity, config.extract_vector_graphics}) {
    EXPECT_FALSE(off);
  }
  EXPECT_TRUE(config.page_orientation_corrections.empty());
  EXPECT_EQ(config.num_workers, num_workers_for_processors(std::thread::hardware_concurrency()));
}

// One processor is left to the caller; an unknown count still gives one worker.
TEST(QuorrelConfig, WorkersFromProcessorCount) {
  // Zero is raised to 2 before the subtraction and gives 1; subtracting first would wrap the
  // unsigned value. From 2 upwards the result is one less, as in 8 to 7.
  const std::vector<std::pair<std::size_t, std::size_t>> cases{{0, 1}, {1, 1}, {2, 1}, {8, 7}, {64, 63}};
  for (const auto& [processors, workers] : cases) EXPECT_EQ(num_workers_for_processors(processors), workers);
}

}  // namespace
}  // namespace quorrel::config
