/*
 * Exports by updating the source PDF itself instead of rebuilding it, adding invisible text
 * through an overlay and, where possible, repairing font maps. Document-wide tests come first,
 * then choosePages fills a Changes record that drawOverlay, the incremental writer and verify all
 * read, so the three must agree on its page indexes. An empty result means this road does not suit
 * the document and another can be tried; exceptions stop the export. The output is installed only
 * after the added lines have been found again in the staged file.
 */
#include "ZyvOCRHelper/export/preserved_content_export.h"

#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "ZyvOCRHelper/export/export_cancellation.h"
#include "ZyvOCRHelper/export/export_pdf_context.h"
#include "ZyvOCRHelper/export/invisible_text_layer.h"
#include "ZyvOCRHelper/export/page_drawing.h"
#include "ZyvOCRHelper/export/page_replacement.h"
#include "ZyvOCRHelper/export/replacement_page.h"
#include "ZyvOCRHelper/export/source_pdf.h"
#include "ZyvOCRHelper/pdf-writer/content_balance.h"
#include "ZyvOCRHelper/pdf-writer/incremental_document.h"
#include "ZyvOCRHelper/pdf-writer/platform_text_document.h"
#include "ZyvOCRHelper/pdf-writer/text_coverage.h"
#include "ZyvOCRHelper/pdf-writer/tounicode_repair.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/protocol/helper_log.h"
#include "ZyvOCRHelper/recognition/page_text_assembly.h"
#include "ZyvOCRHelper/recognition/table_markup_flattening.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
namespace coverage = ZyvOCRPdfTextCoverage;

// flatten drops the text layer of every page; fontRepair replaces Unicode maps and adds lines only
// to pages flagged as visually recognised; plain judges each page by its own text.
enum class Mode { flatten, fontRepair, plain };

constexpr const char* kNotVerified = "Could not verify the repaired PDF output.";

// The page's own text as the per-page choice reads it: without object replacement characters.
std::string ownTextOf(const platform::pdfkit::Page& page) {
  std::string text = sourcePageString(page);
  const std::string replacement = "\xEF\xBF\xBC";  // U+FFFC
  // The search resumes at the same offset because erasing pulls the following text into it, so
  // neighbouring marks are all removed.
  for (std::size_t at = text.find(replacement); at != std::string::npos; at = text.find(replacement, at)) {
    text.erase(at, replacement.size());
  }
  return text;
}

// The document-level tests; the visual texts of the pages flagged as seen by recognition.
std::optional<std::vector<std::optional<std::string>>> applicableVisualTexts(const ExportDocumentPayload& document,
                                                                            const SourcePdf& source,
                                                                            const SettingsPayload& settings) {
  const std::int64_t pageCount = document.pageCount();
  // Pages are matched by index from here on, so both sides need the same count.
  if (source.pageCount() != pageCount) return std::nullopt;
  if (document.textEditedPages) {
    if (static_cast<std::int64_t>(document.textEditedPages->size()) != pageCount) return std::nullopt;
    for (const bool edited : *document.textEditedPages) {
      // One edited page is enough to leave the whole document to another road.
      if (edited) return std::nullopt;
    }
  }
  std::vector<std::optional<std::string>> visualTexts;
  for (std::int64_t j = 0; j < pageCount; ++j) {
    // Loading every page of a large source takes a while: a cancel must not wait for all of them.
    throwIfExportTerminationRequested();
    const auto page = source.page(j);
    if (!page || page->page.rotationAngle() != 0) return std::nullopt;
    // Lines are later placed by multiplying their boxes with the page's width and height alone,
    // with no offset or turn. A rotated page or a box away from the origin would put the text in
    // the wrong place.
    const base::Rect box = page->page.mediaBox();
    if (box.x != 0 || box.y != 0 || !std::isfinite(box.width) || !std::isfinite(box.height) || !(box.width > 0) ||
        !(box.height > 0)) {
      return std::nullopt;
    }
    const std::vector<ObservationPayload> observations = document.observationsForPage(j);
    // Without edit flags, a page text that no longer matches its recognised lines is the only sign
    // that the two have parted, and it refuses the document as well.
    if (!document.textEditedPages &&
        normalizedSearchableText(exportPageText(document, j, settings)) !=
            normalizedSearchableText(textFromObservations(observations, settings))) {
      return std::nullopt;
    }
    std::optional<std::string> visual;
    if (document.isVisualOcrPage(j)) {
      // Set even when there are no lines: an empty string means recognition saw the page and read
      // nothing, no value means the page is not flagged.
      visual.emplace();
      for (std::size_t i = 0; i < observations.size(); ++i) visual->append((i > 0 ? "\n" : "") + observations[i].text);
    }
    visualTexts.push_back(std::move(visual));
  }
  return visualTexts;
}

// What the update changes.
struct Changes {
  // Ascending indexes of the pages that receive an overlay page; verify checks exactly these.
  std::vector<std::size_t> overlayPages;
  // Holds an entry for each page that was not skipped, possibly an empty one.
  std::map<std::int64_t, std::vector<ObservationPayload>> pageLines;
  // Pages whose content is blanked and drawn again in the overlay. Each is also a key of
  // contentReplacements, which the count logged at the end relies on.
  std::set<std::int64_t> rebuiltPages;
  // New page content by page index, standing in for the content that held the old text.
  std::map<std::size_t, std::string> contentReplacements;
};

// The lines a page gets, as the page text and the settings give them.
std::vector<ObservationPayload> pageLinesOf(const ExportDocumentPayload& document, std::int64_t j,
                                            const SettingsPayload& settings, std::string& text) {
  const std::vector<ObservationPayload> observations = document.observationsForPage(j);
  // The text goes back to the caller unflattened. A page beyond the end of `texts` takes the text
  // of its own lines.
  text = j < static_cast<std::int64_t>(document.texts.size()) ? document.texts[static_cast<std::size_t>(j)]
                                                              : textFromObservations(observations, settings);
  std::vector<ObservationPayload> lines =
      resolveExportObservations(observations, text, document.trustsObservationTextSubsequence(j), settings);
  if (!settings.shouldEmbedMarkdownTablesInPdf()) lines = observationsFlatteningTableFormatting(lines, text);
  return lines;
}

// Decides every page; false when a page refuses the road.
bool choosePages(const ExportDocumentPayload& document, const SettingsPayload& settings, Mode mode,
                 const SourcePdf& working, const SourcePdf& source,
                 const std::vector<std::optional<std::string>>& visualTexts, Changes& changes) {
  for (std::int64_t j = 0; j < document.pageCount(); ++j) {
    throwIfExportTerminationRequested();
    // In fontRepair mode the working document is the probe file, so lines are judged missing
    // against the probe's text and not the source's.
    const auto page = working.page(j);
    if (!page) return false;
    std::string text;
    std::vector<ObservationPayload> lines = pageLinesOf(document, j, settings, text);
    const std::string ownText = ownTextOf(page->page);
    const std::optional<std::string>& visual = visualTexts[static_cast<std::size_t>(j)];

    bool strip = false;
    if (mode == Mode::flatten) {
      // All or nothing: a single page with annotations or an unsuitable structure refuses
      // flattening for the whole document.
      if (page->objects.annotationCount() > 0 || !pageAllowsIncrementalTextReplacement(*page)) return false;
      strip = true;
    } else if (mode == Mode::fontRepair) {
      if (!document.isVisualOcrPage(j)) continue;
    } else if (!normalizedSearchableText(ownText).empty()) {
      // A page with text of its own is left alone unless recognition saw it. If its text is held
      // in the recognised text, it goes on to gain the missing lines; if not, it is either left
      // alone or, when a repair is required, stripped.
      if (!visual) continue;
      if (!coverage::contains(ownText, *visual)) {
        if (!coverage::requiresRepair(ownText, *visual)) continue;
        // The page's text layer is wrong: it is dropped, and only when the new lines hold all of
        // the page's searchable text.
        if (!pageAllowsIncrementalTextReplacement(*page)) return false;
        // The lines were flattened in pageLinesOf, so the text must be too before the two are
        // compared.
        if (!settings.shouldEmbedMarkdownTablesInPdf()) text = textFlatteningTableFormatting(text);
        if (!exportObservationsFullyCoverSearchableText(searchableOverlayCoverageText(text), lines)) return false;
        strip = true;
      }
    }
    const auto index = static_cast<std::size_t>(j);
    if (strip) {
      if (auto content = preservedScanSourceContent(*page)) {
        changes.contentReplacements[index] = std::move(*content);
      } else {
        // Saves and restores the graphics state and draws nothing, leaving the page blank until
        // the overlay supplies its flattened drawing.
        changes.contentReplacements[index] = "q\nQ\n";
        changes.rebuiltPages.insert(j);
      }
    }

    // A replaced page keeps all its lines. Comparing them with the old text, which is about to go,
    // would drop lines that nothing else then carries.
    if (!changes.contentReplacements.contains(index)) lines = observationsMissingFromSource(lines, page->page, 0);
    const bool empty = lines.empty();
    changes.pageLines[j] = std::move(lines);
    // A rebuilt page needs its overlay even without lines, or it would come out blank.
    if (empty && !changes.rebuiltPages.contains(j)) continue;
    const auto sourcePage = source.page(j);
    // Graphics state left open by the page's own content would carry over into whatever is drawn
    // after it.
    if (!sourcePage || !ZyvOCRPdfContentBalance::allowsOverlay(sourcePage->objects.dictionary())) return false;
    changes.overlayPages.push_back(index);
  }
  return true;
}

// The overlay PDF: one page per source page, the source's box, the lines as invisible text, and
// rebuilt pages drawn flattened beneath them.
void drawOverlay(const fs::path& overlayURL, const SourcePdf& source, const ExportDocumentPayload& document, const SettingsPayload& settings, const Changes& changes) {
  base::Rect first = source.page(0)->page.mediaBox();
  const auto context = createContext(overlayURL, first);
  // Pages that get no overlay are still written, empty, so that an overlay page has the same index
  // as its source page.
  for (std::int64_t i = 0; i < document.pageCount(); ++i) {
    throwIfExportTerminationRequested();
    const base::Rect box = source.page(i)->page.mediaBox();
    // Either branch leaves a page open for the text, which is drawn after any flattened content
    // and closed by endPage below.
    if (changes.rebuiltPages.contains(i)) {
      drawFlattenedPdfPage(*context, &source, source.path(), i, 0, settings);
    } else {
      beginExportPage(*context, box);
    }
    if (const auto lines = changes.pageLines.find(i); lines != changes.pageLines.end()) {
      for (const ObservationPayload& row : observationsWithNonOverlappingTextRows(lines->second)) {
        drawHiddenText(row, box, *context);
      }
    }
    context->endPage();
  }
  // Closed explicitly because the incremental writer takes this file as input next.
  context->close();
}

// Every added line is found again in the written file, where it was put.
void verify(const fs::path& staged, std::int64_t pageCount, const Changes& changes, const PageTextInRect& textInRect) {
  std::optional<SourcePdf> written;
  try {
    written = SourcePdf::open(staged);
  } catch (const std::exception&) {
    throw HelperError(kNotVerified);
  }
  if (written->pageCount() != pageCount) throw HelperError(kNotVerified);
  for (const std::size_t index : changes.overlayPages) {
    throwIfExportTerminationRequested();
    const auto page = written->page(static_cast<std::int64_t>(index));
    if (!page) throw HelperError(kNotVerified);
    const base::Rect box = page->page.mediaBox();
    // The lookup cannot miss: choosePages stores a page's lines before it lists the page for an
    // overlay.
    for (const ObservationPayload& line : changes.pageLines.at(static_cast<std::int64_t>(index))) {
      // A line with no characters to compare could never be found, and would fail a good file.
      if (coverage::characters(line.text).empty()) continue;
      // The same scaling as the boxes were drawn with, plus 2 points on each side. On a 500 by
      // 1000 page, a box at 0.2, 0.3 sized 0.4 by 0.01 gives 98, 298, 204, 14.
      const base::Rect rect{line.box.x * box.width - 2, line.box.y * box.height - 2, line.box.width * box.width + 4,
                            line.box.height * box.height + 4};
      const std::string found = (textInRect ? textInRect(page->page, rect) : page->page.boundedText(rect)).value_or("");
      // Throws instead of returning nothing, so the export stops here and the staged file is never
      // installed.
      if (!coverage::containsExportedObservation(line.text, found)) {
        helperLog("pdf-font-map-repair-verification-failed", {{"pageIndex", index}});
        throw HelperError("Could not verify searchable text while preserving the original PDF quality.");
      }
    }
  }
}

}  // namespace

std::optional<fs::path> exportPdfWithPreservedContent(const ExportDocumentPayload& document, const SourceFile& sourceFile,
                                   const ExportOutput& output, std::int64_t documentIndex,
                                   const SettingsPayload& settings, const fs::path& spoolDirectory,
                                   const PageExportedCallback& onPageExported, const PageTextInRect& textInRect) {
  if (document.rotations) {
    for (const double rotation : *document.rotations) {
      // Written as a negated equality so that a NaN rotation is refused too.
      if (!(rotation == 0)) return std::nullopt;
    }
  }
  if (settings.usePostProcessing) return std::nullopt;
  const Mode flattenOrNot = settings.flattenPdfContent ? Mode::flatten : Mode::plain;
  const std::int64_t pageCount = document.pageCount();
  // Without lines there is nothing to add, except when flattening, where removing the text layers
  // is work in itself.
  if (flattenOrNot != Mode::flatten) {
    bool anyLine = false;
    for (std::int64_t j = 0; j < pageCount && !anyLine; ++j) anyLine = !document.observationsForPage(j).empty();
    if (!anyLine) return std::nullopt;
  }
  // A source changed in place fails the export here, as on every other road.
  sourceFile.requireUnchanged();
  const fs::path& sourceURL = sourceFile.path();
  std::optional<SourcePdf> source;
  try {
    source = SourcePdf::open(sourceFile);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const auto visualTexts = applicableVisualTexts(document, *source, settings);
  if (!visualTexts) return std::nullopt;

  // The repair and the writer read the file the source has open, never its path again; the bytes
  // they copied are those the pages were read from once the file still is as it was opened.
  std::optional<ZyvOCRPdfFontRepair::Preparation> repair;
  // Flattening drops the text layers anyway, so their font maps are not worth repairing.
  if (flattenOrNot != Mode::flatten) {
    repair = ZyvOCRPdfFontRepair::prepare(sourceURL, source->descriptor(), spoolDirectory / "font-repair-probe.pdf",
                                          *visualTexts, throwIfExportTerminationRequested,
                                          ZyvOCRPdfFontRepair::openPlatformTextDocument);
  }
  const Mode mode = repair ? Mode::fontRepair : flattenOrNot;
  std::unique_ptr<ZyvOCRPdfIncrementalDocument> incremental;
  std::optional<SourcePdf> probe;
  if (repair) {
    // Only the document is moved out; the replacements stay in `repair` for the write and the log
    // below.
    incremental = std::move(repair->source);
    probe = SourcePdf::open(spoolDirectory / "font-repair-probe.pdf");
  } else {
    incremental = ZyvOCRPdfIncrementalDocument::openOverlaying(sourceURL, source->descriptor());
  }
  source->requireUnchanged();
  if (!incremental) return std::nullopt;
  const SourcePdf& working = probe ? *probe : *source;

  Changes changes;
  if (!choosePages(document, settings, mode, working, *source, *visualTexts, changes)) return std::nullopt;
  // A font repair goes on without any overlay, since the new maps are a change of their own.
  if (changes.overlayPages.empty() && mode != Mode::fontRepair && changes.contentReplacements.empty()) return std::nullopt;

  std::optional<fs::path> overlay;
  if (!changes.overlayPages.empty()) {
    overlay = spoolDirectory / "preserved-content-overlay.pdf";
    drawOverlay(*overlay, *source, document, settings, changes);
  }
  const ExportStagingLocation staging = createExportStagingLocation(output.url);
  const ExportStagingCleanup cleanup(staging.cleanupDirectoryURL);
  // Only the writer's own Failure is caught, so a cancel raised during the write still ends the
  // export.
  try {
    if (mode == Mode::fontRepair) {
      incremental->writeReplacingUnicodeMaps(repair->replacements, staging.fileURL, overlay, changes.overlayPages,
                                             throwIfExportTerminationRequested);
    } else {
      incremental->writeAppendingOverlays(overlay, changes.overlayPages, staging.fileURL, changes.contentReplacements,
                                          throwIfExportTerminationRequested);
    }
  } catch (const ZyvOCRPdfSyntax::Failure&) {
    // The source or the change lies outside what the writer keeps exactly: another road takes it.
    return std::nullopt;
  }

  // The bytes the writer copied are those of the file as it was opened.
  source->requireUnchanged();
  // Runs before the installation, so a file that fails the check never replaces an existing
  // output.
  verify(staging.fileURL, pageCount, changes, textInRect);
  const fs::path installed = installExportOutput(staging.fileURL, output, pageCount);
  helperLog("pdf-preserved-content-completed",
            {{"fontMapCount", repair ? repair->replacements.size() : 0},
             {"pageCount", pageCount},
             {"overlayPageCount", changes.overlayPages.size()},
             {"rebuiltPageCount", changes.rebuiltPages.size()},
             {"preservedScanReplacementCount", changes.contentReplacements.size() - changes.rebuiltPages.size()}});
  // Pages are reported together at the end because none is finished until the whole file is
  // installed.
  if (onPageExported) {
    // Progress names the file the export planned, as every other road does.
    for (std::int64_t j = 0; j < pageCount; ++j) onPageExported(document, documentIndex, j, output.url.string());
  }
  return installed;
}

}  // namespace zyvocr
