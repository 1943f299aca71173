/*
 * Copies the rendering settings across and decides whether the pages extraction flattened are
 * listed for flattening again.
 */
#include "quorrel/parser/ocr_render_options.h"

namespace quorrel::parser {

ocr_merge::OcrRenderOptions ocr_render_options(const config::QuorrelConfig& config, bool grayscale,
                                               const extract::ExtractedPages& extracted) {
  ocr_merge::OcrRenderOptions options;
  options.dpi = config.dpi;
  options.grayscale = grayscale;
  options.render_form_fields = config.render_form_fields;
  options.continue_on_page_error = config.continue_on_page_error;
  // With `render_form_fields` on, `flatten_pages` gets nothing from here, even when extraction
  // flattened pages.
  if (extracted.any_flattened && !config.render_form_fields) {
    options.flatten_pages.insert(extracted.flattened_pages.begin(), extracted.flattened_pages.end());
  }
  return options;
}

}  // namespace quorrel::parser
