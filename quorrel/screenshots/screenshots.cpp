#include "quorrel/screenshots/screenshots.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <utility>

#include "base/numeric/numeric.h"
#include "pdfium/bitmap.h"
#include "pdfium/error.h"
#include "quorrel/error/error.h"
#include "quorrel/extract/images.h"

namespace quorrel::screenshots {

namespace {

using error::QuorrelError;
using zyvocr::base::numeric::saturatingCast;

// 30000 pixels at 72 dpi: the longest side a screenshot may have.
constexpr float kMaxSideDots = 2160000.0f;

ScreenshotResult render(const pdfium::Document& document, const pdfium::FormEnvironment* form, std::uint32_t number,
                        std::uint32_t page_count, const ScreenshotOptions& options) {
  if (number == 0 || number > page_count) {
    throw QuorrelError(QuorrelError::Kind::Message, "page " + std::to_string(number) + " out of range (document has " +
                                                        std::to_string(page_count) + " pages)");
  }
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float page_width = 0;
  float page_height = 0;
  try {
    const pdfium::Page page = document.page(static_cast<int>(number - 1));
    const float unit = page.user_unit();
    page_width = page.width() * unit;
    page_height = page.height() * unit;
    const pdfium::Bitmap bitmap = page.render_with_form(form, screenshot_dpi(page_width, page_height, options.dpi));
    width = saturatingCast<std::uint32_t>(bitmap.width());
    height = saturatingCast<std::uint32_t>(bitmap.height());
    rgba = bitmap.to_rgba();
  } catch (const pdfium::PdfiumError& e) {
    throw QuorrelError(e);
  }

  ScreenshotResult result;
  result.page_num = number;
  result.width = width;
  result.height = height;
  result.is_solid_fill = is_solid_fill(rgba, width, height);
  if (!result.is_solid_fill && options.detect_rects) {
    result.rects = find_solid_rects(rgba, width, height, page_width, page_height);
  }
  result.image = extract::encode_png(rgba, width, height);
  return result;
}

}  // namespace

float screenshot_dpi(float width, float height, float dpi) {
  const float longer = std::fmax(width, height);
  if (longer > 0) return std::fmin(kMaxSideDots / longer, dpi);
  return dpi;
}

std::vector<ScreenshotResult> screenshots(const pdfium::Document& document,
                                          const std::optional<std::vector<std::uint32_t>>& pages,
                                          const ScreenshotOptions& options) {
  const std::uint32_t page_count = saturatingCast<std::uint32_t>(document.page_count());
  std::optional<pdfium::FormEnvironment> form;
  if (options.render_form_fields) {
    form = document.form_environment();
    if (form) form->run_document_actions();
  }
  std::vector<std::uint32_t> every;
  if (!pages) {
    every.resize(page_count);
    std::iota(every.begin(), every.end(), 1U);
  }

  std::vector<ScreenshotResult> results;
  for (const std::uint32_t number : pages ? *pages : every) {
    try {
      results.push_back(render(document, form ? &*form : nullptr, number, page_count, options));
    } catch (const QuorrelError& e) {
      if (!options.continue_on_page_error) throw;
      std::fprintf(stderr, "[render] page %u failed: %s \u2014 skipping its screenshot (continue_on_page_error)\n",
                   number, e.what());
    }
  }
  return results;
}

}  // namespace quorrel::screenshots
