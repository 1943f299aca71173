#include "quorrel/ocr_merge/render.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "base/numeric/numeric.h"
#include "base/trace/format.h"
#include "base/trace/switches.h"
#include "pdfium/bitmap.h"
#include "pdfium/error.h"
#include "pdfium/scan_resolution.h"
#include "quorrel/error/error.h"
#include "quorrel/ocr_merge/pdf_page_facts.h"

namespace quorrel::ocr_merge {
namespace {

// 4096 pixels at 72 points per inch: a side of M points is 4096 pixels at 294912 / M dpi.
constexpr float kLongestSidePixelInches = 4096.0f * 72.0f;
// Dots per inch: a scan is recognised at its own resolution up to this. Beyond it the extra pixels
// only cost time: small-dense-scan.pdf, a 1000-ppi scan, reads as well at 600.
constexpr float kMaxScanDpi = 600.0f;

bool inFlattenList(const OcrRenderOptions& options, std::uint64_t number) {
  return number <= UINT32_MAX && options.flatten_pages.contains(static_cast<std::uint32_t>(number));
}

// The PDF page of an extracted page, with its form widgets drawn into its content when asked.
pdfium::Page loadPage(const pdfium::Document& document, std::uint64_t number, bool flatten) {
  const int index = pdf_page_index(number);
  if (flatten) {
    if (std::optional<pdfium::Page> flattened = document.flatten_form_widgets(index)) return std::move(*flattened);
    // Nothing changed now: either the page has no widgets, and the companion copy holds the same
    // page, or an earlier batch over this document flattened it there already.
    if (const pdfium::Document* companion = document.companion()) return companion->page(index);
  }
  return document.page(index);
}

bool has(const PageComplexityStats& stats, ComplexityReason reason) {
  return std::find(stats.reasons.begin(), stats.reasons.end(), reason) != stats.reasons.end();
}

// The page's raster, or none when it needs no OCR.
std::optional<OcrRaster> renderPage(const pdfium::Document& document, const PageText& page,
                                    const OcrRenderOptions& options, const pdfium::FormEnvironment* form) {
  const pdfium::Page pdfPage = loadPage(document, page.number, inFlattenList(options, page.number));
  const PageComplexityStats stats = calculate_page_complexity(page, PdfPageFacts(pdfPage));
  if (!stats.needsOcr) return std::nullopt;

  OcrRaster raster;
  raster.page_number = page.number;
  raster.invisible_text_layer = has(stats, ComplexityReason::InvisibleTextLayer);
  raster.supplementary = !has(stats, ComplexityReason::Scanned) && !has(stats, ComplexityReason::NoText) &&
                         !has(stats, ComplexityReason::Garbled) && !has(stats, ComplexityReason::AnnotationText) &&
                         !raster.invisible_text_layer;
  // The scan's density as the page is rendered, which scales page space by the user unit.
  std::optional<double> scanDpi = pdfium::scan_resolution(pdfPage);
  if (scanDpi) *scanDpi /= pdfPage.user_unit();
  raster.scan = scanDpi.has_value();
  raster.dpi = ocr_render_dpi(ocr_scan_dpi(options.dpi, scanDpi), page.width, page.height);
  // A flattened page comes from the companion copy, whose widgets are already content; the form
  // environment belongs to this document and must not draw on another document's page.
  const bool ownPage = pdfPage.document() == document.handle();
  // The bitmap's sides as the renderer rounds them: a side under half a pixel (a hairline page, or
  // one whose sides are more than about 8,200 times apart once the longer is capped) leaves no
  // bitmap to draw into.
  const float scale = raster.dpi / 72.0f * pdfPage.user_unit();
  const int pixelWidth = zyvocr::base::numeric::roundedSaturatingCast<int>(pdfPage.width() * scale);
  const int pixelHeight = zyvocr::base::numeric::roundedSaturatingCast<int>(pdfPage.height() * scale);
  if (pixelWidth < 1 || pixelHeight < 1) {
    raster.unrenderable = "page " + std::to_string(page.number) + " has no pixels to recognise: " +
                          zyvocr::base::trace::number(pdfPage.width()) + " x " +
                          zyvocr::base::trace::number(pdfPage.height()) + " points at " +
                          zyvocr::base::trace::number(raster.dpi) + " dpi";
    return raster;
  }
  const pdfium::Bitmap bitmap = pdfPage.render_with_form(ownPage ? form : nullptr, raster.dpi);
  raster.width = static_cast<std::uint32_t>(bitmap.width());
  raster.height = static_cast<std::uint32_t>(bitmap.height());
  raster.pixels = options.grayscale ? bitmap.to_luma() : bitmap.to_rgb();
  return raster;
}

}  // namespace

float ocr_render_dpi(float dpi, float width, float height) {
  const float longer = std::fmax(width, height);
  if (longer > 0) {
    const float capped = kLongestSidePixelInches / longer;
    if (capped < dpi) return capped;
  }
  return dpi;
}

float ocr_scan_dpi(float dpi, std::optional<double> scan_dpi) {
  if (!scan_dpi || !std::isfinite(*scan_dpi) || !(*scan_dpi > 0)) return dpi;
  return std::fmax(dpi, std::fmin(static_cast<float>(*scan_dpi), kMaxScanDpi));
}

OcrRenderBatch render_pages_for_ocr_capped(const pdfium::Document& document, std::span<const PageText> pages,
                                           std::size_t start, const OcrRenderOptions& options, std::uint64_t max) {
  std::optional<pdfium::FormEnvironment> form;
  if (options.render_form_fields) {
    form = document.form_environment();
    if (form) form->run_document_actions();
  }

  OcrRenderBatch batch;
  for (std::size_t index = start; index < pages.size(); ++index) {
    const PageText& page = pages[index];
    try {
      std::optional<OcrRaster> raster = renderPage(document, page, options, form ? &*form : nullptr);
      if (!raster) continue;
      batch.rasters.push_back(std::move(*raster));
    } catch (const pdfium::PdfiumError& e) {
      error::QuorrelError failure(e);
      if (!options.continue_on_page_error) throw failure;
      zyvocr::base::trace::writeTraceLine("[ocr] render failed for page " + std::to_string(page.number) + ": " +
                                          failure.what() +
                                          " — keeping native text without OCR (continue_on_page_error)\n");
      continue;
    }
    if (max != 0 && batch.rasters.size() >= max) {
      batch.resume = index + 1;
      return batch;
    }
  }
  batch.resume = pages.size();
  return batch;
}

OcrRenderBatch render_pages_for_ocr_capped(const pdfium::Document& document, std::span<const types::Page> pages,
                                           std::size_t start, const OcrRenderOptions& options, std::uint64_t max) {
  std::vector<PageText> views;
  views.reserve(pages.size());
  for (const types::Page& page : pages) views.push_back(page_text(page));
  return render_pages_for_ocr_capped(document, std::span<const PageText>(views), start, options, max);
}

}  // namespace quorrel::ocr_merge
