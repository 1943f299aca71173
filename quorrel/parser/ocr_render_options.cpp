#include "quorrel/parser/ocr_render_options.h"

namespace quorrel::parser {

ocr_merge::OcrRenderOptions ocr_render_options(const config::QuorrelConfig& config, bool grayscale,
                                               bool anyFlattened, std::span<const std::uint32_t> flattenedPages) {
  ocr_merge::OcrRenderOptions options;
  options.dpi = config.dpi;
  options.grayscale = grayscale;
  options.render_form_fields = config.render_form_fields;
  options.continue_on_page_error = config.continue_on_page_error;
  if (anyFlattened && !config.render_form_fields) {
    options.flatten_pages.insert(flattenedPages.begin(), flattenedPages.end());
  }
  return options;
}

}  // namespace quorrel::parser
