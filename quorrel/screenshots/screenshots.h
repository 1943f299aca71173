// Page screenshots: pages of an open document rendered to PNG, with whether each is one solid
// colour and, on request, the solid rectangles and lines drawn on it in page coordinates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdfium/document.h"
#include "quorrel/types/image.h"
#include "quorrel/screenshots/solid_rects.h"

namespace quorrel::screenshots {

struct ScreenshotOptions {
  float dpi = 150.0f;
  bool detect_rects = false;
  bool render_form_fields = false;
  bool continue_on_page_error = false;
};

// One rendered page.
struct ScreenshotResult {
  std::uint32_t page_num = 0;  // as requested
  std::uint32_t width = 0;     // the bitmap's size in pixels
  std::uint32_t height = 0;
  types::ByteBuffer image;  // the PNG file, 8-bit RGBA
  bool is_solid_fill = false;
  std::vector<ScreenshotRect> rects;
};

// The resolution a page of `width` × `height` page units renders at: `dpi`, lowered so that the
// longer side stays at most 30000 pixels.
float screenshot_dpi(float width, float height, float dpi);

// The pages numbered in `pages` (from 1; absent for every page), in that order, repetitions
// rendered again. With `render_form_fields` the document's form fields are drawn, after its
// document-level actions ran once. A `dpi` that is not above 0 (NaN included) fails the call with
// an invalid-config error. A page out of range, whose picture would have no pixel or more than
// the bitmap limit (platform/imageio/bitmap.h) at its resolution, or failing to load, render or
// encode ends the call with its QuorrelError, unless `continue_on_page_error`: then a "[render]"
// line goes to standard error and the page is left out. The caller holds the PDFium lock.
std::vector<ScreenshotResult> screenshots(const pdfium::Document& document,
                                          const std::optional<std::vector<std::uint32_t>>& pages,
                                          const ScreenshotOptions& options);

}  // namespace quorrel::screenshots
