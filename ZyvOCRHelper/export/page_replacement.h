// The per-page decision of an export that keeps its source PDF: whether a page stays as it is or
// is swapped for a new page with an invisible text layer, and which kind of new page; the two
// structure tests that say whether a page's own text layer may be rebuilt or extended; and the
// filter that keeps only the recognised lines the page's own text does not hold already.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ZyvOCRHelper/export/page_content_scan.h"
#include "ZyvOCRHelper/export/source_pdf.h"
#include "ZyvOCRHelper/protocol/export_records.h"
#include "ZyvOCRHelper/protocol/helper_error.h"

namespace zyvocr {

// The kind of new page that stands in for a source page.
class PdfPageReplacement {
 public:
  enum class Kind { scan, rasterizedScan, repairedTextLayer, preservedContent };

  // The scan image redrawn on a new page.
  static PdfPageReplacement scan(FullPagePdfImage image) { return {Kind::scan, std::move(image)}; }
  // The whole page rendered at the payload's scale.
  static PdfPageReplacement rasterizedScan(RasterizedScanPage page) { return {Kind::rasterizedScan, page}; }
  // The same drawing, for a page whose own text layer is wrong (and is dropped with it).
  static PdfPageReplacement repairedTextLayer(RasterizedScanPage page) { return {Kind::repairedTextLayer, page}; }
  // The source page's content drawn unchanged as vector content.
  static PdfPageReplacement preservedContent() { return {Kind::preservedContent, std::monostate{}}; }

  Kind kind() const { return kind_; }
  // The payload of `scan`; nothing for the other kinds.
  const FullPagePdfImage* scanImage() const { return std::get_if<FullPagePdfImage>(&payload_); }
  // The payload of `rasterizedScan` and `repairedTextLayer`.
  const RasterizedScanPage* rasterizedPage() const { return std::get_if<RasterizedScanPage>(&payload_); }

 private:
  using Payload = std::variant<std::monostate, FullPagePdfImage, RasterizedScanPage>;
  PdfPageReplacement(Kind kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}
  Kind kind_;
  Payload payload_;
};

// A page's new page and the lines it carries as invisible text, in page order, boxes normalised
// to the displayed page.
struct PdfPageReplacementDecision {
  PdfPageReplacement kind;
  std::vector<ObservationPayload> observations;
};

// The structure gate's refusal of a page: "Page <n> needs a new searchable text layer, but its PDF
// structure cannot be safely preserved. …", or with a document named, "Page <n> of <path> needs …"
// (for exports of several documents, where a page number alone does not say which file).
class PageStructureError : public HelperError {
 public:
  explicit PageStructureError(std::int64_t pageIndex, const std::optional<std::string>& documentPath = std::nullopt);
  std::int64_t pageIndex() const { return pageIndex_; }

 private:
  std::int64_t pageIndex_;
};

// The decision for one page; nothing when the page stays unchanged. Throws the errors of
// sourceTextRepairForPage.
std::optional<PdfPageReplacementDecision> replacementForPage(const ExportDocumentPayload& document,
                                                             const SourcePdf& sourcePdf, std::int64_t pageIndex,
                                                             const SettingsPayload& settings);

// The decision for a page whose own text layer may be wrong (`repairedTextLayer`) or that has no
// text of its own (`preservedContent`); nothing when the page needs neither. Throws
// PageStructureError when the page's structure forbids a rebuilt layer, HelperError and "Page <n> is too large to rebuild its
// invalid text layer safely." when no raster of the page is allowed.
std::optional<PdfPageReplacementDecision> sourceTextRepairForPage(
    const ExportDocumentPayload& document, const SourcePdf::Page& sourcePage, std::int64_t pageIndex,
    const std::vector<ObservationPayload>& exportObservations);

// The lines, in order, whose text the page does not hold under their box (grown by 2 points):
// each box mapped from the displayed page (the page turned by its rotation plus `rotation`) back
// into page space, and the page's text there asked for.
std::vector<ObservationPayload> observationsMissingFromSource(const std::vector<ObservationPayload>& observations,
                                                              const platform::pdfkit::Page& sourcePage,
                                                              double rotation);

// Whether an incremental update may change this page's text layer: a page that may be replaced
// (annotations allowed), without form fields, in a document whose catalog has no structure tree,
// form, optional content or permissions.
bool pageAllowsIncrementalTextReplacement(const SourcePdf::Page& sourcePage);

}  // namespace zyvocr
