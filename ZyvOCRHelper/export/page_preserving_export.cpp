/*
 * Exports one source PDF through a chain of attempts, each started only when the one before
 * declined or failed. The preserved-content export comes first, then replacement pages are made
 * into a spool folder; if none changed, the source is copied. Otherwise the pages are assembled by
 * the streaming writer when it is suited, by a second streaming pass over consolidated pages if
 * that fails, and finally by the structure-preserving writer. Between attempts the code checks for
 * cancellation and for a changed source, since neither can be cured by another writer.
 */
#include "ZyvOCRHelper/export/page_preserving_export.h"

#include <exception>
#include <optional>

#include "ZyvOCRHelper/export/export_cancellation.h"
#include "ZyvOCRHelper/export/export_page_thresholds.h"
#include "ZyvOCRHelper/export/output_staging.h"
#include "ZyvOCRHelper/export/preserved_content_export.h"
#include "ZyvOCRHelper/export/replacement_child.h"
#include "ZyvOCRHelper/export/replacement_spool.h"
#include "ZyvOCRHelper/export/source_pdf.h"
#include "ZyvOCRHelper/export/streaming_pdf_writer.h"
#include "ZyvOCRHelper/export/structure_preserving_writer.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/protocol/helper_log.h"
#include "ZyvOCRHelper/protocol/protocol_channel.h"

namespace zyvocr {

namespace fs = std::filesystem;

namespace {

// Share of replaced pages from which a long document gets a log line when streaming is passed
// over: 95 of 100 pages qualifies, 89 does not. It affects logging alone; the choice of writer is
// made by shouldStreamLargeReplacementPdf.
constexpr double kStreamingReplacedShare = 0.9;

// Read after a writer has thrown, to tell a cancelled export from a failed writer; only the latter
// may go on to a fallback.
bool cancellationRequested() { return exportTerminationRequested.load() != 0; }

// Decides every page and spools the new ones, one page at a time: here, calling the page-exported
// callback after each page, or in the generation child, which writes its own progress lines.
ReplacementPdfGenerationResult makeReplacementPages(const ExportDocumentPayload& document, const SourceFile& source,
                                                    const fs::path& outputURL, std::int64_t documentIndex,
                                                    const SettingsPayload& settings,
                                                    const PageExportedCallback& onPageExported,
                                                    const fs::path& spoolDirectory, bool useGenerationChild,
                                                    const std::optional<ExportProgressContext>& progressContext) {
  const std::int64_t pageCount = document.pageCount();
  if (!useGenerationChild) {
    return makeReplacementPdfPages(document, source, pageCount, spoolDirectory, settings,
                                   [&](std::int64_t pageIndex) {
                                     // The callback may be empty, and calling an empty
                                     // std::function throws, hence the test.
                                     if (onPageExported) onPageExported(document, documentIndex, pageIndex, outputURL.string());
                                   });
  }
  helperLog("replacement-generation-child-started", {{"pageCount", pageCount}});
  // The child reads the file this process has open, through this process's descriptor.
  const ReplacementPdfGenerationTask task{document,       source.openedFileForOtherProcesses(),
                                          pageCount,      spoolDirectory,
                                          outputURL,      documentIndex,
                                          settings,       progressContext};
  // The result file lies in the spool folder and is removed along with it.
  ReplacementPdfGenerationResult pages =
      generateReplacementPdfPagesInChild(task, replacementGenerationResultFile(spoolDirectory));
  // What the child read is the file as it was opened.
  source.requireUnchanged();
  helperLog("replacement-generation-child-completed",
            {{"pageCount", pageCount}, {"replacementCount", pages.replacementURLs.size()}});
  return pages;
}

}  // namespace

// Each successful attempt returns at once, so reaching a later step means the earlier ones gave no
// output. Only failures of the two streaming passes are caught here; exceptions from the other
// steps go to the caller.
std::string exportSingleSourcePdfPreservingPages(const ExportDocumentPayload& document, const SourceFile& source,
                                                 const ExportOutput& output, std::int64_t documentIndex,
                                                 const SettingsPayload& settings,
                                                 const PageExportedCallback& onPageExported, bool useGenerationChild,
                                                 const std::optional<ExportProgressContext>& generationChildProgressContext,
                                                 const PreservedContentExport& preservedContentExport) {
  const fs::path& outputURL = output.url;
  const std::int64_t pageCount = document.pageCount();
  const fs::path spoolDirectory = createReplacementSpoolDirectory();
  // Created straight after the folder, so each later return or throw removes it. It is also
  // declared before the values that refer to spooled files, and is therefore destroyed after them.
  const ExportStagingCleanup cleanup(spoolDirectory);

  // An empty path means the attempt declined, and the replacement route follows. A given function
  // takes the place of the default export entirely; the two are not tried in turn.
  const std::optional<fs::path> preserved =
      preservedContentExport ? preservedContentExport(spoolDirectory)
                             : exportPdfWithPreservedContent(document, source, output, documentIndex, settings,
                                                             spoolDirectory, onPageExported);
  if (preserved) return preserved->string();

  const ReplacementPdfGenerationResult pages =
      makeReplacementPages(document, source, outputURL, documentIndex, settings, onPageExported, spoolDirectory,
                           useGenerationChild, generationChildProgressContext);
  // No page needs a new text layer, so no writer runs.
  if (!pages.changed) return copyPdfPreservingSource(source, output).string();

  const auto replacementCount = static_cast<std::int64_t>(pages.replacementURLs.size());
  const std::int64_t threshold = replacementPdfStreamingPageThreshold();
  const LogDetails counts{{"pageCount", pageCount}, {"replacementCount", replacementCount}};
  bool streamingFailed = false;
  if (shouldStreamLargeReplacementPdf(source, pageCount, replacementCount)) {
    helperLog("large-pdf-streaming-write-started", counts);
    StreamingReplacementLocations locations;
    // Each replacement is still a PDF file of its own with a single page, so the page to take from
    // it is index 0.
    for (const auto& [pageIndex, url] : pages.replacementURLs) locations[pageIndex] = {url, 0};
    try {
      // Thrown inside the try block so that the forced failure takes the same recovery path as a
      // real one.
      if (shouldForceInitialStreamingFailureForTests()) {
        throw HelperError("Forced initial streaming failure for PDF export regression testing.");
      }
      const fs::path written = writePdfStreaming(document, source, pageCount, locations, output);
      helperLog("large-pdf-streaming-write-completed", counts);
      return written.string();
    } catch (const std::exception& error) {
      // Cancellation is tested first: a writer stopped by it also throws, and must not set off
      // another attempt.
      if (cancellationRequested()) throw HelperError("PDF export was cancelled.");
      // A source changed in place fails every writer alike.
      source.requireUnchanged();
      LogDetails details = counts;
      details.emplace_back("error", error);
      helperLog("large-pdf-streaming-write-failed-falling-back", details);
      // Remembered for two later choices: whether the recovery pass runs, and which flag the last
      // writer receives.
      streamingFailed = true;
    }
  } else if (pageCount >= threshold &&
             static_cast<double>(replacementCount) / static_cast<double>(pageCount) >= kStreamingReplacedShare) {
    // The division above is done on doubles; with integers, 95 of 100 would give 0 and the share
    // would not be reached.
    helperLog("large-pdf-streaming-skipped-structure-preservation", counts);
  }

  // Reached when streaming was passed over or has failed. Both remaining writers read the
  // consolidated pages and not the single files.
  const std::optional<ReplacementPdfSpool> spool =
      consolidateReplacementPdfPages(pages.replacementURLs, spoolDirectory, document.path);
  // Points into the optional above, which must stay alive and unchanged until the writers are
  // done. Null stands for no consolidated pages.
  const ReplacementPdfSpool* consolidated = spool ? &*spool : nullptr;

  // A second streaming pass runs only after a first one failed; a document that was not suited to
  // streaming goes straight to the last writer.
  if (streamingFailed) {
    const LogDetails recovery{
        {"pageCount", pageCount},
        {"replacementCount", spool ? static_cast<std::int64_t>(spool->pageLocations.size()) : 0},
        {"chunkCount", spool ? static_cast<std::int64_t>(spool->chunks.size()) : 0}};
    helperLog("large-pdf-chunked-streaming-recovery-started", recovery);
    try {
      const fs::path written = writePdfStreamingWithReplacementSpool(document, source, pageCount, consolidated, output);
      helperLog("large-pdf-chunked-streaming-recovery-completed", recovery);
      return written.string();
    } catch (const std::exception& error) {
      if (cancellationRequested()) throw HelperError("PDF export was cancelled.");
      // A changed source ends the export here too, before the last writer reads it.
      source.requireUnchanged();
      LogDetails details = recovery;
      details.emplace_back("error", error);
      helperLog("large-pdf-chunked-streaming-recovery-failed-falling-back-to-pdfkit", details);
    }
  }

  // The last resort, with no catch around it. The final argument is true when streaming was not
  // attempted and false once both passes have failed.
  return writePdfWithReplacementSpool(document, source, pageCount, consolidated, output, !streamingFailed).string();
}

// A document with exactly the threshold number of pages already uses the child.
bool shouldUseReplacementGenerationChild(const ExportDocumentPayload& document, bool generationChildAllowed) {
  return generationChildAllowed && helperProtocolOutput().has_value() &&
         document.pageCount() >= replacementGenerationChildPageThreshold();
}

}  // namespace zyvocr
