// The OCR render options a parse runs with.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "quorrel/parser/ocr_render_options.h"

namespace quorrel::parser {
namespace {

TEST(OcrRenderOptions, FromSettingsEngineAndFlattenedPages) {
  config::QuorrelConfig config;
  extract::ExtractedPages flattened;
  flattened.flattened_pages = {4, 2};
  flattened.any_flattened = true;
  extract::ExtractedPages none;
  none.flattened_pages = {4, 2};  // not flagged: nothing is flattened again

  const ocr_merge::OcrRenderOptions defaults = ocr_render_options(config, false, flattened);
  EXPECT_EQ(defaults.dpi, 150.0f);
  EXPECT_FALSE(defaults.grayscale);
  EXPECT_FALSE(defaults.render_form_fields);
  EXPECT_FALSE(defaults.continue_on_page_error);
  EXPECT_EQ(defaults.flatten_pages, (std::set<std::uint32_t>{2, 4}));

  config.dpi = 300;
  config.continue_on_page_error = true;
  const ocr_merge::OcrRenderOptions set = ocr_render_options(config, true, flattened);
  EXPECT_EQ(set.dpi, 300.0f);
  EXPECT_TRUE(set.grayscale);
  EXPECT_TRUE(set.continue_on_page_error);

  // Pages are flattened again only when extraction flattened any and fields are not drawn anyway.
  EXPECT_TRUE(ocr_render_options(config, false, none).flatten_pages.empty());
  config.render_form_fields = true;
  const ocr_merge::OcrRenderOptions fields = ocr_render_options(config, false, flattened);
  EXPECT_TRUE(fields.render_form_fields);
  EXPECT_TRUE(fields.flatten_pages.empty());
}

}  // namespace
}  // namespace quorrel::parser
