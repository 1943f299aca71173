/*
 * Decides what becomes of a page by comparing the text it already holds with the text the export
 * wants it to carry. replacementForPage settles the plain cases in a fixed order, from nothing to
 * add, through sound text, to a full-page scan, and hands the harder ones to
 * sourceTextRepairForPage. That function checks need, then soundness, then structure, before
 * choosing between a rasterised page and kept content with lines added. An empty result leaves the
 * page as it is, while an exception means it needs a text layer that cannot be built.
 */
#include "ZyvOCRHelper/export/page_replacement.h"

#include <string>
#include <string_view>

#include <qpdf/QPDFObjectHandle.hh>

#include "ZyvOCRHelper/export/invisible_text_layer.h"
#include "ZyvOCRHelper/export/source_text_soundness.h"
#include "ZyvOCRHelper/pdf-writer/raster_policy.h"
#include "ZyvOCRHelper/pdf-writer/text_coverage.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/protocol/page_rendering.h"
#include "ZyvOCRHelper/recognition/table_markup_flattening.h"
#include "base/numeric/numeric.h"
#include "platform/pdfkit/drawing_transform.h"

namespace zyvocr {

namespace {

// Both structure tests call pageAllowsReplacement with annotations allowed, so form fields, which
// appear on a page as Widget annotations, have to be refused here.
bool hasFormField(const SourcePdf::Page& page) {
  for (const auto& annotation : page.objects.annotations()) {
    if (annotation.subtype == "Widget") return true;
  }
  return false;
}

// Newlines go between the lines only: "ab" and "cd" give "ab\ncd", and no lines give an empty
// string.
std::string joinedLineTexts(const std::vector<ObservationPayload>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i].text;
  }
  return text;
}

// The index counts from zero and the message from one: index 4 with the path a.pdf starts "Page 5
// of a.pdf needs".
std::string structureGateMessage(std::int64_t pageIndex, const std::optional<std::string>& documentPath) {
  return "Page " + std::to_string(pageIndex + 1) + (documentPath ? " of " + *documentPath : std::string()) +
         " needs a new searchable text layer, but its PDF structure cannot be safely preserved. In Settings \u2192 "
         "Advanced \u2192 PDF export, enable \u2018Flatten source PDF pages before adding OCR text\u2019. This creates a "
         "static copy and replaces the text layer on every page. Enable \u2018Compress images in PDF exports\u2019 to "
         "reduce the size of rebuilt pages.";
}

}  // namespace

PageStructureError::PageStructureError(std::int64_t pageIndex, const std::optional<std::string>& documentPath)
    : HelperError(structureGateMessage(pageIndex, documentPath)), pageIndex_(pageIndex) {}

std::optional<PdfPageReplacementDecision> replacementForPage(const ExportDocumentPayload& document,
                                                             const SourcePdf& sourcePdf, std::int64_t pageIndex,
                                                             const SettingsPayload& settings) {
  const std::string text = exportPageText(document, pageIndex, settings);
  const std::vector<ObservationPayload> pageObservations = document.observationsForPage(pageIndex);
  const bool trusted = document.trustsObservationTextSubsequence(pageIndex);
  const auto resolved = resolveExportObservations(pageObservations, text, trusted, settings);
  // The resolved lines and the page text stay unflattened for the flattening calls, which take
  // both as input; the later comparisons use the flattened pair.
  std::vector<ObservationPayload> exportObservations = resolved;
  std::string exportText = text;
  if (!settings.shouldEmbedMarkdownTablesInPdf()) {
    exportObservations = observationsFlatteningTableFormatting(resolved, text);
    exportText = textFlatteningTableFormatting(text);
  }
  const auto page = sourcePdf.page(pageIndex);
  if (!page) return std::nullopt;

  // Removing table markup must not lose words: when the flattened lines no longer cover the page's
  // searchable text, the page stays unchanged.
  if (pageFlattensTableFormatting(text, pageObservations, settings) &&
      !exportObservationsFullyCoverSearchableText(searchableOverlayCoverageText(exportText), exportObservations)) {
    return std::nullopt;
  }
  const std::string ownText = normalizedSearchableText(sourcePageString(page->page));
  const std::string exportedText = normalizedSearchableText(exportText);
  // Text the user edited is what the page must carry, whatever the page says already.
  const bool edited = document.isTextEditedPage(pageIndex);
  // Equal text does not settle the matter by itself. The page goes on if its lines are trusted or
  // its content already carries paragraph ActualText, and then only if the lines cover the whole
  // text.
  if (ownText == exportedText && !edited) {
    if (!trusted && !sourcePageContainsParagraphActualText(page->objects.dictionary())) return std::nullopt;
    if (!exportObservationsFullyCoverSearchableText(exportText, exportObservations)) return std::nullopt;
  }
  // A page whose own text reads soundly keeps it: recognition of the rendered page disagreeing
  // with it says more about the recognition than about the page. Only text it lacks counts.
  if (!edited && !ownText.empty() && !ZyvOCRPdfTextCoverage::contains(ownText, exportedText) &&
      sourcePageTextIsSound(page->page)) {
    // Reached when the exported text lacks something the page's sound text says. A page whose own
    // text is wholly held in the exported text goes on, so that lines it lacks can still be added.
    return std::nullopt;
  }
  // Comes before the test for empty exported text, so a full-page scan can be redrawn even when
  // there is no text to lay over it.
  if (auto image = fullPagePdfImage(page->objects.dictionary())) {
    return PdfPageReplacementDecision{PdfPageReplacement::scan(std::move(*image)), exportObservations};
  }
  if (exportedText.empty()) return std::nullopt;
  // Own text rules out the direct preservedContent choice below, which passes on every line and
  // would double those the page already holds.
  if (!ownText.empty()) {
    if (const auto raster = rasterizedScanPage(page->objects.dictionary())) {
      return PdfPageReplacementDecision{PdfPageReplacement::rasterizedScan(*raster), exportObservations};
    }
    return sourceTextRepairForPage(document, *page, pageIndex, exportObservations);
  }
  // Here annotations count against the page. An annotated page falls through to the repair, which
  // accepts annotations but also tests form fields and the catalog.
  if (pageAllowsReplacement(page->objects.dictionary(), false)) {
    return PdfPageReplacementDecision{PdfPageReplacement::preservedContent(), exportObservations};
  }
  return sourceTextRepairForPage(document, *page, pageIndex, exportObservations);
}

std::optional<PdfPageReplacementDecision> sourceTextRepairForPage(
    const ExportDocumentPayload& document, const SourcePdf::Page& sourcePage, std::int64_t pageIndex,
    const std::vector<ObservationPayload>& exportObservations) {
  // Without lines there is nothing to put in a new layer, so this returns before the structure
  // gate can throw.
  if (exportObservations.empty()) return std::nullopt;
  const std::string sourceText = sourcePageString(sourcePage.page);
  std::string visualText = joinedLineTexts(document.observationsForPage(pageIndex));
  const bool hasSourceText = !normalizedSearchableText(sourceText).empty();
  // An edited page is judged by its edited text: the recognised lines no longer say what it carries.
  const bool edited = document.isTextEditedPage(pageIndex);
  if (edited) visualText = joinedLineTexts(exportObservations);
  // A page without text of its own that is given text to carry needs a text layer whether or not
  // the request marks its lines as read from the rendered page: left as it was, it would be
  // exported without the text, and the export would report success.
  const bool textless =
      !hasSourceText && ZyvOCRPdfTextCoverage::requiresRepair(sourceText, joinedLineTexts(exportObservations));
  const bool needsRepair =
      edited || textless ||
      (document.isVisualOcrPage(pageIndex) && ZyvOCRPdfTextCoverage::requiresRepair(sourceText, visualText));
  // A page that needs no repair normally stays. The exception is a page without text that has
  // annotations: it still goes on to receive its lines.
  if (!needsRepair) {
    if (hasSourceText) return std::nullopt;
    if (sourcePage.objects.annotationCount() == 0) return std::nullopt;
  }
  // A layer the garble checks find sound is never rebuilt: where recognition reads something else
  // the recognition is taken to be wrong, and where it reads more the missing lines are added only
  // when the page's structure allows it.
  const bool soundLayer = !edited && hasSourceText && sourcePageTextIsSound(sourcePage.page);
  if (soundLayer && !ZyvOCRPdfTextCoverage::contains(sourceText, visualText)) return std::nullopt;

  // Outlines, named destinations and the structure tree can refer to page objects or their
  // content, so swapping in a new page could leave them pointing at the wrong thing.
  if (!pageAllowsReplacement(sourcePage.objects.dictionary(), true) || hasFormField(sourcePage) ||
      catalogHoldsAnyOf(sourcePage, {"AcroForm", "StructTreeRoot", "OCProperties", "Outlines", "Dests", "Names"})) {
    // A sound layer is usable as it stands, so the refusal costs only the extra lines; any other
    // page would be exported with missing or wrong text, hence the exception.
    if (soundLayer) return std::nullopt;
    throw PageStructureError(pageIndex);
  }

  // A sound layer that disagrees with the recognised text has already returned, so what arrives
  // here is unsound or edited. Its old text has to go, which drawing the page as pixels achieves.
  if (hasSourceText && !ZyvOCRPdfTextCoverage::contains(sourceText, visualText)) {
    const base::Rect media = sourcePage.page.mediaBox();
    const auto scale = ZyvOCRPdfRasterPolicy::scale({media.width, media.height}, pdfRasterSourceScale(sourcePage.objects.dictionary()), 4);
    if (!scale) {
      throw HelperError("Page " + std::to_string(pageIndex + 1) + " is too large to rebuild its invalid text layer safely.");
    }
    return PdfPageReplacementDecision{PdfPageReplacement::repairedTextLayer(RasterizedScanPage{*scale}),
                                      exportObservations};
  }
  // The page's drawing is kept together with any text in it, so only lines not already there are
  // added; otherwise a search would find them twice.
  return PdfPageReplacementDecision{
      PdfPageReplacement::preservedContent(),
      observationsMissingFromSource(exportObservations, sourcePage.page, document.rotationForPage(pageIndex))};
}

std::vector<ObservationPayload> observationsMissingFromSource(const std::vector<ObservationPayload>& observations,
                                                              const platform::pdfkit::Page& sourcePage,
                                                              double rotation) {
  // Boxes are fractions of the displayed page. On an unturned 600 by 800 page, a box at 0.1, 0.5
  // sized 0.5 by 0.02 becomes 60, 400, 300, 16, and after growing 58, 398, 304, 20.
  const base::Rect display = transformedPdfMediaBox(sourcePage, rotation);
  const auto toDisplay = platform::pdfkit::pdfPageDrawingTransform(
      sourcePage.mediaBox(), sourcePage.rotationAngle(), display, base::numeric::saturatingCast<int>(rotation), true);
  const auto toPage = toDisplay.inverted();
  // Without an inverse no box can be looked up, so every line counts as missing: a repeated line
  // is preferred to a lost one.
  if (!toPage) return observations;
  std::vector<ObservationPayload> missing;
  for (const ObservationPayload& observation : observations) {
    const RectPayload& box = observation.box;
    const base::Rect onDisplay{box.x * display.width, box.y * display.height, box.width * display.width,
                               box.height * display.height};
    base::Rect area = toPage->applyToRect(onDisplay);
    // Grown after the mapping, so the margin is 2 points in page space whatever the rotation.
    area = {area.x - 2, area.y - 2, area.width + 4, area.height + 4};
    const std::string there = sourcePage.boundedText(area).value_or("");
    if (!ZyvOCRPdfTextCoverage::contains(observation.text, there)) missing.push_back(observation);
  }
  return missing;
}

// More lenient than the repair's gate on outlines, destinations and names, since an incremental
// update adds to the existing file, but stricter on Perms, which can limit later changes to a
// signed document.
bool pageAllowsIncrementalTextReplacement(const SourcePdf::Page& sourcePage) {
  return pageAllowsReplacement(sourcePage.objects.dictionary(), true) && !hasFormField(sourcePage) &&
         !catalogHoldsAnyOf(sourcePage, {"StructTreeRoot", "AcroForm", "OCProperties", "Perms"});
}

}  // namespace zyvocr
