// Replacement pages: a new one-page PDF that stands in for a source page, drawn in memory with
// the page's new invisible text, carrying the source page's boxes and (when the caller asks) its
// annotations; and the small content stream that leaves a scanned page showing its image alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ZyvOCRHelper/export/page_replacement.h"
#include "ZyvOCRHelper/export/source_pdf.h"
#include "ZyvOCRHelper/protocol/export_records.h"
#include "base/geometry/geometry.h"
#include "platform/imageio/affine_transform.h"
#include "platform/pdfkit/editable_document.h"
#include "platform/quartz/pdf_context/pdf_context.h"

namespace zyvocr {

// The new page that stands in for a source page, by the replacement's kind, with the lines as
// invisible text and the source page's boxes carried; a document of exactly one page. Throws
// HelperError (the messages below) or the errors of the drawing it calls.
platform::pdfkit::EditableDocument replacementPdfPage(const ExportDocumentPayload& document, const SourcePdf& sourcePdf,
                                                      std::int64_t pageIndex, const PdfPageReplacement& replacement,
                                                      const std::vector<ObservationPayload>& exportObservations,
                                                      const SettingsPayload& settings);

// The new page of a `preservedContent` replacement: the source page's content drawn unchanged as
// vector content, turned by its rotation plus the document's rotation for the page, with the
// observations as invisible text over it and the source page's boxes carried. Throws HelperError
// "No PDF page <n> in <path>." when the page is missing, "Could not create a replacement PDF page
// <n> in <path>." and "Could not read replacement PDF page <n> in <path>." when the page cannot be
// drawn or read back.
platform::pdfkit::EditableDocument preservedContentReplacementPdfPage(
    const ExportDocumentPayload& document, const SourcePdf& sourcePdf, std::int64_t pageIndex,
    const std::vector<ObservationPayload>& exportObservations);

// The new page of a `rasterizedScan` or `repairedTextLayer` replacement: the whole page rendered at
// `scale` pixels per point (its own text layer thereby dropped), encoded under the settings'
// compression, with the observations as invisible text over it and the boxes carried.
platform::pdfkit::EditableDocument rasterizedReplacementPdfPage(
    const ExportDocumentPayload& document, const SourcePdf& sourcePdf, std::int64_t pageIndex, double scale,
    const std::vector<ObservationPayload>& exportObservations, const SettingsPayload& settings);

// Sets the five boxes of `to`: each box of `from` (with the usual fallbacks: crop to media, the
// others to crop) mapped by the drawing transform of from's media box into `outputMediaBox` with
// the rotation in degrees (whole degrees), so each frames on the new page what it framed before.
void carryPageBoxes(const platform::pdfkit::EditablePage& from, platform::pdfkit::EditablePage& to,
                    const base::Rect& outputMediaBox, double requestedRotation);

// The crop, bleed, trim and art boxes of `from` mapped as carryPageBoxes maps them, for a page drawn
// on a PDF context; a box that maps onto the new media box itself is left out.
platform::quartz::PageBoxes carriedPageBoxes(const platform::pdfkit::EditablePage& from,
                                             const base::Rect& outputMediaBox, double requestedRotation);

// Copies the annotations of `from`, in order, onto `to`, moved by the drawing transform of from's
// media box into to's media box with the rotation in degrees. Throws HelperError "This PDF has
// internal annotation links that cannot be safely moved while adding searchable text. Export a
// flattened copy instead." at the first annotation with a destination or a go-to action (those
// before it stay copied), and "Could not preserve a PDF annotation while adding searchable text."
// when one cannot be copied.
void carryPageAnnotations(const platform::pdfkit::EditablePage& from, platform::pdfkit::EditablePage& to,
                          double rotation);

// The content that replaces a scan page's content so that it shows its image alone (dropping its
// old text layer): nothing unless the document has no structure tree, form, optional content or
// permissions, the page's content is balanced, it is a scan whose image alone shows the whole
// page, the image has no mask, optional content, alternates or external data, and
// scanImageContent gives the stream.
std::optional<std::string> preservedScanSourceContent(const SourcePdf::Page& sourcePage);

// The content stream that draws only the named image under `transform`:
// "q\n<a> <b> <c> <d> <tx> <ty> cm\n/<name> Do\nQ\n", each number with 17 decimals. Nothing when a
// number is not finite or not below 100,000,000 in size, or a byte of the name lies outside 1…127.
std::optional<std::string> scanImageContent(std::string_view name, const platform::imageio::AffineTransform& transform);

}  // namespace zyvocr
