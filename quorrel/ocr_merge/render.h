// Rasters of the pages that need OCR, in the pixel format the engine wants, with the longer side
// capped at 4096 pixels, made a few pages at a time so that only as many bitmaps are alive as the
// OCR pool has room for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <span>
#include <vector>

#include "pdfium/document.h"
#include "quorrel/ocr_merge/page_complexity.h"

namespace quorrel::ocr_merge {

struct OcrRenderOptions {
  // 1-based numbers of the pages whose form widgets are drawn into the page before rendering.
  std::set<std::uint32_t> flatten_pages;
  // Wanted resolution, dots per inch; lowered for pages too large for the pixel cap.
  float dpi = 150.0f;
  // One grey byte per pixel instead of three (red, green, blue).
  bool grayscale = false;
  // Draw form fields through the document's form environment.
  bool render_form_fields = false;
  // A page that fails to render is reported on standard error and keeps its native text.
  bool continue_on_page_error = false;
};

// One rendered page.
struct OcrRaster {
  // Rows top to bottom without padding: one byte per pixel (grey) or three (R, G, B).
  std::vector<std::uint8_t> pixels;
  std::uint64_t page_number = 0;  // 1-based
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The resolution actually used, after the cap.
  float dpi = 0;
  // The page is a scan, drawn at its image's own pixel density (within the bounds).
  bool scan = false;
  // The page has a usable native text layer: it needs OCR only for sparse text, embedded images or
  // text drawn as outlines, and OCR supplements what is there.
  bool supplementary = false;
  // The page's reasons include InvisibleTextLayer.
  bool invisible_text_layer = false;
  // Why the page has no pixels to recognise (a side shorter than half a pixel at its resolution):
  // the page's recognition fails with this text and the other pages go on. `pixels` is then empty.
  std::optional<std::string> unrenderable;
};

struct OcrRenderBatch {
  std::vector<OcrRaster> rasters;
  // Index into the page list where the next call starts; the page count when all were visited.
  std::size_t resume = 0;
};

// The resolution a page of `width` × `height` points is rendered at: `dpi`, lowered so that the
// longer side comes out at 4096 pixels when it would be longer. A NaN width counts as the height.
float ocr_render_dpi(float dpi, float width, float height);

// The resolution a page is recognised at before the pixel cap: a scan's own image density
// (`scan_dpi`, dots per inch as the page is rendered), at most 600, where the page is a scan, so
// that its text gets the pixels it was scanned with; never less than the configured `dpi`.
float ocr_scan_dpi(float dpi, std::optional<double> scan_dpi);

// Renders, from `pages[start]` on, every page whose complexity says it needs OCR, stopping after
// `max` rasters (0: no limit). `pages` are the parse's extracted pages (their number picks the PDF
// page). Called while the PDFium lock is held. A page too thin for a single row or column of pixels
// gets a raster without pixels that says so (`unrenderable`). A page that cannot be loaded, flattened or rendered
// throws QuorrelError ("PDF error: ...") and the batch is dropped, unless
// `continue_on_page_error`, which writes an "[ocr] render failed ..." line and goes on.
OcrRenderBatch render_pages_for_ocr_capped(const pdfium::Document& document, std::span<const PageText> pages,
                                           std::size_t start, const OcrRenderOptions& options, std::uint64_t max);
// The same over the parse's page records.
OcrRenderBatch render_pages_for_ocr_capped(const pdfium::Document& document, std::span<const types::Page> pages,
                                           std::size_t start, const OcrRenderOptions& options, std::uint64_t max);

}  // namespace quorrel::ocr_merge
