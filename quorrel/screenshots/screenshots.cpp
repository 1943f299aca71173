/*
 * Turns the requested pages into PNG files one after another, in the caller's order. The
 * resolution is checked once for the call, then an optional form environment is opened and shared
 * by the pages. For one page the number is checked, the resolution lowered to fit the side limit
 * and the resulting size refused before a bitmap exists; then the pixels are rendered, copied out,
 * searched for shapes and encoded. Failures travel as QuorrelError, which the page loop either
 * passes on or reports before it goes to the next page.
 */
#include "quorrel/screenshots/screenshots.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <utility>

#include "base/numeric/numeric.h"
#include "pdfium/bitmap.h"
#include "pdfium/error.h"
#include "platform/imageio/bitmap.h"
#include "quorrel/error/error.h"
#include "quorrel/extract/images.h"

namespace quorrel::screenshots {

namespace {

using error::QuorrelError;
using zyvocr::base::numeric::roundedSaturatingCast;
using zyvocr::base::numeric::saturatingCast;

// 30000 pixels at 72 dpi: the longest side a screenshot may have.
constexpr float kMaxSideDots = 2160000.0f;

// A resolution as written in messages: its shortest decimal form, without an exponent below a
// billion ("150", "0.5", "1000000", "inf", "nan").
std::string dpi_text(float dpi) {
  std::array<char, 64> buffer{};
  // NaN and infinity fail the comparison and take the general form. The longest fixed text, a tiny
  // fraction with its leading zeros, still fits the 64 characters.
  const auto format = std::fabs(dpi) < 1e9f ? std::chars_format::fixed : std::chars_format::general;
  const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), dpi, format);
  return std::string(buffer.data(), written.ptr);
}

// Why page `number` cannot be rendered at `dpi` (as asked; `effective` after the side cap), naming
// the size it would have and the limit; nothing when it fits.
std::optional<std::string> size_refusal(std::uint32_t number, const pdfium::Page& page, float dpi, float effective) {
  // The size the renderer will ask for (Page::render_with_form).
  const float scale = effective / 72.0f * page.user_unit();
  const int width = roundedSaturatingCast<int>(page.width() * scale);
  const int height = roundedSaturatingCast<int>(page.height() * scale);
  // A side under half a pixel rounds to 0: 10 units at 3 dpi are 0.42 pixels.
  const bool empty = width < 1 || height < 1;
  if (!empty && !zyvocr::platform::imageio::exceedsBitmapBound(width, height)) return std::nullopt;
  std::string asked = dpi_text(dpi) + " dpi";
  if (effective != dpi) asked += " (" + dpi_text(effective) + " dpi once its longer side is held to 30000 pixels)";
  std::string text = "page " + std::to_string(number) + " cannot be rendered at " + asked + ": it would be " +
                     std::to_string(width) + " x " + std::to_string(height) + " pixels";
  if (empty) return text + ", and a screenshot needs at least 1 x 1";
  return text + ", more than the limit of " + std::to_string(zyvocr::platform::imageio::kMaxBitmapPixels) +
         " pixels; lower the dpi";
}

ScreenshotResult render(const pdfium::Document& document, const pdfium::FormEnvironment* form, std::uint32_t number,
                        std::uint32_t page_count, const ScreenshotOptions& options) {
  // Has to come before the subtraction below, where page 0 would wrap around to a huge unsigned
  // index.
  if (number == 0 || number > page_count) {
    throw QuorrelError(QuorrelError::Kind::Message, "page " + std::to_string(number) + " out of range (document has " +
                                                        std::to_string(page_count) + " pages)");
  }
  // Declared outside the try block so that the copied pixels outlive the page and its bitmap,
  // which are released before the shape search and the PNG encoding.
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
    const float dpi = screenshot_dpi(page_width, page_height, options.dpi);
    if (auto refusal = size_refusal(number, page, options.dpi, dpi)) {
      throw QuorrelError(QuorrelError::Kind::Message, std::move(*refusal));
    }
    const pdfium::Bitmap bitmap = page.render_with_form(form, dpi);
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
  // A page of one colour keeps an empty shape list even when it is not white: a fully black page
  // reports no box.
  result.is_solid_fill = is_solid_fill(rgba, width, height);
  if (!result.is_solid_fill && options.detect_rects) {
    result.rects = find_solid_rects(rgba, width, height, page_width, page_height);
  }
  result.image = extract::encode_png(rgba, width, height);
  return result;
}

}  // namespace

float screenshot_dpi(float width, float height, float dpi) {
  // fmax and fmin return the other argument when one is NaN, so a single NaN side is ignored. A
  // page of 612 x 20000 at 150 dpi gets 2160000 / 20000 = 108. Without a positive side the dpi
  // comes back as given.
  const float longer = std::fmax(width, height);
  if (longer > 0) return std::fmin(kMaxSideDots / longer, dpi);
  return dpi;
}

std::vector<ScreenshotResult> screenshots(const pdfium::Document& document,
                                          const std::optional<std::vector<std::uint32_t>>& pages,
                                          const ScreenshotOptions& options) {
  // NaN, zero and negative resolutions give no picture at all, whatever the page.
  if (!(options.dpi > 0.0f)) {
    throw QuorrelError(QuorrelError::Kind::InvalidConfig,
                       "dpi must be a number above 0 for a screenshot, got " + dpi_text(options.dpi));
  }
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
  // An empty list renders nothing; only an absent one stands for the whole document.
  for (const std::uint32_t number : pages ? *pages : every) {
    try {
      results.push_back(render(document, form ? &*form : nullptr, number, page_count, options));
    } catch (const QuorrelError& e) {
      // Other exception types end the call even with continue_on_page_error. A skipped page leaves
      // no placeholder, so results are matched to requests by page_num, not by position.
      if (!options.continue_on_page_error) throw;
      std::fprintf(stderr, "[render] page %u failed: %s \u2014 skipping its screenshot (continue_on_page_error)\n",
                   number, e.what());
    }
  }
  return results;
}

}  // namespace quorrel::screenshots
