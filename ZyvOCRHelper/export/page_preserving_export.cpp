#include "ZyvOCRHelper/export/page_preserving_export.h"

#include <exception>
#include <optional>

#include "ZyvOCRHelper/export/export_cancellation.h"
#include "ZyvOCRHelper/export/export_page_thresholds.h"
#include "ZyvOCRHelper/export/output_staging.h"
#include "ZyvOCRHelper/export/page_replacement.h"
#include "ZyvOCRHelper/export/preserved_content_export.h"
#include "ZyvOCRHelper/export/replacement_page.h"
#include "ZyvOCRHelper/export/replacement_spool.h"
#include "ZyvOCRHelper/export/source_pdf.h"
#include "ZyvOCRHelper/export/streaming_pdf_writer.h"
#include "ZyvOCRHelper/export/structure_preserving_writer.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/protocol/helper_log.h"
#include "ZyvOCRHelper/protocol/protocol_channel.h"
#include "base/numeric/numeric.h"
#include "platform/pdfkit/drawing_transform.h"

namespace zyvocr {

namespace fs = std::filesystem;

namespace {

constexpr double kStreamingReplacedShare = 0.9;

bool cancellationRequested() { return exportTerminationRequested.load() != 0; }

// The replaced pages and whether the output differs from the source at all.
struct ReplacementPages {
  ReplacementPdfMap map;
  bool changed = false;
};

// Decides every page and spools the new ones, one page at a time, from one open source.
ReplacementPages makeReplacementPagesInProcess(const ExportDocumentPayload& document, const fs::path& sourceURL,
                                               const fs::path& outputURL, std::int64_t documentIndex,
                                               const SettingsPayload& settings,
                                               const PageExportedCallback& onPageExported,
                                               const fs::path& spoolDirectory) {
  const std::int64_t pageCount = document.pageCount();
  std::optional<SourcePdf> source;
  try {
    source.emplace(SourcePdf::open(sourceURL));
  } catch (const std::exception&) {
  }
  if (!source || source->pageCount() != pageCount) throw HelperError("PDF file invalid: " + document.path + ".");

  ReplacementPages pages;
  for (std::int64_t index = 0; index < pageCount; ++index) {
    throwIfExportTerminationRequested();
    if (const auto decision = replacementForPage(document, *source, index, settings)) {
      const fs::path url = replacementPageSpoolFile(spoolDirectory, index);
      pages.map[index] = url;
      const auto page = replacementPdfPage(document, *source, index, decision->kind, decision->observations, settings);
      try {
        page.write(url);
      } catch (const std::exception&) {
        throw HelperError("Could not spool replacement PDF page " + std::to_string(index + 1) + " in " +
                          document.path + ".");
      }
      pages.changed = true;
    } else {
      const double rotation = document.rotationForPage(index);
      if (platform::pdfkit::normalizedRotation(base::numeric::saturatingCast<long long>(rotation)) != 0) {
        pages.changed = true;
      }
    }
    throwIfExportTerminationRequested();
    if (onPageExported) onPageExported(document, documentIndex, index, outputURL.string());
  }
  return pages;
}

}  // namespace

std::string exportSingleSourcePdfPreservingPages(const ExportDocumentPayload& document, const fs::path& sourceURL,
                                                 const ExportOutput& output, std::int64_t documentIndex,
                                                 const SettingsPayload& settings,
                                                 const PageExportedCallback& onPageExported, bool useGenerationChild,
                                                 const std::optional<ExportProgressContext>& generationChildProgressContext,
                                                 const PreservedContentExport& preservedContentExport) {
  const fs::path& outputURL = output.url;
  const std::int64_t pageCount = document.pageCount();
  const fs::path spoolDirectory = createReplacementSpoolDirectory();
  const ExportStagingCleanup cleanup(spoolDirectory);

  const std::optional<fs::path> preserved =
      preservedContentExport ? preservedContentExport(spoolDirectory)
                             : exportPdfWithPreservedContent(document, sourceURL, output, documentIndex, settings,
                                                             spoolDirectory, onPageExported);
  if (preserved) return preserved->string();

  // The generation child makes the pages of large documents in a process of its own; until it is
  // built, every document's pages are made here, and its arguments are not needed yet.
  static_cast<void>(useGenerationChild);
  static_cast<void>(generationChildProgressContext);
  const ReplacementPages pages = makeReplacementPagesInProcess(document, sourceURL, outputURL, documentIndex, settings,
                                                               onPageExported, spoolDirectory);
  if (!pages.changed) return copyPdfPreservingSource(sourceURL, output).string();

  const auto replacementCount = static_cast<std::int64_t>(pages.map.size());
  const std::int64_t threshold = replacementPdfStreamingPageThreshold();
  const LogDetails counts{{"pageCount", pageCount}, {"replacementCount", replacementCount}};
  bool streamingFailed = false;
  if (shouldStreamLargeReplacementPdf(sourceURL, pageCount, replacementCount)) {
    helperLog("large-pdf-streaming-write-started", counts);
    StreamingReplacementLocations locations;
    for (const auto& [pageIndex, url] : pages.map) locations[pageIndex] = {url, 0};
    try {
      if (shouldForceInitialStreamingFailureForTests()) {
        throw HelperError("Forced initial streaming failure for PDF export regression testing.");
      }
      const fs::path written = writePdfStreaming(document, sourceURL, pageCount, locations, output);
      helperLog("large-pdf-streaming-write-completed", counts);
      return written.string();
    } catch (const std::exception& error) {
      if (cancellationRequested()) throw HelperError("PDF export was cancelled.");
      LogDetails details = counts;
      details.emplace_back("error", error);
      helperLog("large-pdf-streaming-write-failed-falling-back", details);
      streamingFailed = true;
    }
  } else if (pageCount >= threshold &&
             static_cast<double>(replacementCount) / static_cast<double>(pageCount) >= kStreamingReplacedShare) {
    helperLog("large-pdf-streaming-skipped-structure-preservation", counts);
  }

  const std::optional<ReplacementPdfSpool> spool =
      consolidateReplacementPdfPages(pages.map, spoolDirectory, document.path);
  const ReplacementPdfSpool* consolidated = spool ? &*spool : nullptr;

  if (streamingFailed) {
    const LogDetails recovery{
        {"pageCount", pageCount},
        {"replacementCount", spool ? static_cast<std::int64_t>(spool->pageLocations.size()) : 0},
        {"chunkCount", spool ? static_cast<std::int64_t>(spool->chunks.size()) : 0}};
    helperLog("large-pdf-chunked-streaming-recovery-started", recovery);
    try {
      const fs::path written = writePdfStreamingWithReplacementSpool(document, sourceURL, pageCount, consolidated, output);
      helperLog("large-pdf-chunked-streaming-recovery-completed", recovery);
      return written.string();
    } catch (const std::exception& error) {
      if (cancellationRequested()) throw HelperError("PDF export was cancelled.");
      LogDetails details = recovery;
      details.emplace_back("error", error);
      helperLog("large-pdf-chunked-streaming-recovery-failed-falling-back-to-pdfkit", details);
    }
  }

  return writePdfWithReplacementSpool(document, sourceURL, pageCount, consolidated, output, !streamingFailed).string();
}

bool shouldUseReplacementGenerationChild(const ExportDocumentPayload& document, bool generationChildAllowed) {
  return generationChildAllowed && helperProtocolOutput().has_value() &&
         document.pageCount() >= replacementGenerationChildPageThreshold();
}

}  // namespace zyvocr
