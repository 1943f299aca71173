#include "ZyvOCRHelper/export/export_command.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "ZyvOCRHelper/export/export_cancellation.h"
#include "ZyvOCRHelper/export/output_staging.h"
#include "ZyvOCRHelper/export/rebuilt_export.h"
#include "ZyvOCRHelper/export/single_source_roads.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "base/fs/files.h"
#include "base/fs/path.h"
#include "base/fs/system_path.h"
#include "pdfium/page_limits.h"
#include "platform/pdfkit/document.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;

// Request paths as the export uses them: tilde expanded, absolute, standardised.
fs::path standardizedURL(const std::string& path) { return base::fs::normalizedFilePath(path); }

bool nameTaken(const fs::path& path) {
  struct stat info {};
  return base::fs::statPath(path, info, false) == 0;
}

std::int64_t totalPageCount(const ExportRequest& request) {
  std::int64_t total = 0;
  for (const ExportDocumentPayload& document : request.documents) total += document.pageCount();
  return total;
}

// The first candidate name of a source's searchable PDF: "<name>.pdf" in the folder.
fs::path firstSearchablePdfName(const fs::path& source, const std::optional<fs::path>& location) {
  const std::string folder = location ? location->string() : base::fs::deletingLastPathComponent(source.string());
  return base::fs::appendingPathComponent(folder, base::fs::stemOfLastComponent(source.string()) + ".pdf");
}

// A PDF page turns only by quarter turns: a page's /Rotate holds nothing else, and a request that
// asks for another angle would be written as some other turn. Checked before anything is written.
void requireQuarterTurnsOfPdfPages(const ExportRequest& request) {
  for (const ExportDocumentPayload& document : request.documents) {
    if (document.kind != "pdf") continue;
    for (std::int64_t page = 0; page < document.pageCount(); ++page) {
      const double rotation = document.rotationForPage(page);
      if (!std::isfinite(rotation) || std::fmod(rotation, 90.0) != 0 || std::fabs(rotation) > 1e9) {
        throw HelperError("Invalid rotation for page " + std::to_string(page + 1) + " in " +
                          standardizedURL(document.path).string() + ".");
      }
    }
  }
}

// A page past one of the engine's limits on loading never loads, and one past its limit on text
// gives no text, so every road would fail on it in its own words, or take it for a page without
// text; it is named before anything is written. A file that does not open is left to the roads,
// which name it.
void requireBoundedContentOfPdfPages(const ExportRequest& request) {
  for (const ExportDocumentPayload& document : request.documents) {
    if (document.kind != "pdf") continue;
    const fs::path path = standardizedURL(document.path);
    std::optional<platform::pdfkit::Document> pdf;
    try {
      pdf.emplace(platform::pdfkit::Document::open(path));
    } catch (const platform::pdfkit::OpenError&) {
      continue;
    }
    const std::int64_t pages = std::min(document.pageCount(), pdf->numberOfPages());
    for (std::int64_t page = 0; page < pages; ++page) {
      throwIfExportTerminationRequested();
      std::optional<quorrel::pdfium::PageLimit> limit = pdf->pageLoadLimit(page + 1);
      if (!limit && pdf->pageTextTooLong(page + 1)) limit = quorrel::pdfium::PageLimit::textCharacters;
      if (limit) throw HelperError(quorrel::pdfium::page_limit_message(*limit, static_cast<int>(page), path.string()));
    }
  }
}

}  // namespace

std::optional<fs::path> searchablePdfURL(const fs::path& source, const std::optional<fs::path>& location) {
  const fs::path first = firstSearchablePdfName(source, location);
  for (int number = 1; number <= kHighestOutputNameNumber; ++number) {
    fs::path candidate = base::fs::numberedAlternative(first, number);
    if (!nameTaken(candidate)) return candidate;
  }
  return std::nullopt;
}

ExportResponse exportDocuments(const ExportRequest& request) {
  armExportTermination();
  const PageExportedCallback onPageExported =
      request.progressUpdates.value_or(false) ? progressLineWriter(request) : PageExportedCallback();
  if (request.mode == "separate") return {exportSeparate(request, request.outputDirectory, onPageExported)};

  if (!request.outputPath) throw HelperError("Output path is required for single PDF export.");
  std::optional<ExportProgressContext> context;
  if (request.progressUpdates.value_or(false)) {
    context = ExportProgressContext{totalPageCount(request), static_cast<std::int64_t>(request.documents.size()), 0};
  }
  return {{exportSingle(request, ExportOutput{standardizedURL(*request.outputPath), std::nullopt}, 0, onPageExported,
                        true, context)}};
}

std::vector<std::string> exportSeparate(const ExportRequest& request, const std::optional<std::string>& outputDirectory,
                                        const PageExportedCallback& onPageExported) {
  std::optional<fs::path> location;
  if (outputDirectory) location = standardizedURL(*outputDirectory);
  const std::int64_t total = totalPageCount(request);
  std::vector<std::string> outputs;
  std::int64_t offset = 0;
  for (std::size_t i = 0; i < request.documents.size(); ++i) {
    const ExportDocumentPayload& document = request.documents[i];
    const fs::path source = standardizedURL(document.path);
    // Named only now, after the earlier documents' files are in place, so it avoids them too.
    const auto output = searchablePdfURL(source, location);
    if (!output) {
      const fs::path first = firstSearchablePdfName(source, location);
      throw HelperError("Could not name the searchable PDF of " + source.string() + ": every name from " +
                        first.filename().string() + " to " +
                        base::fs::numberedAlternative(first, kHighestOutputNameNumber).filename().string() +
                        " is taken.");
    }
    ExportRequest single{"single", output->string(), std::nullopt, {document}, request.progressUpdates,
                         request.settings};
    std::optional<ExportProgressContext> context;
    if (request.progressUpdates.value_or(false)) {
      context = ExportProgressContext{total, static_cast<std::int64_t>(request.documents.size()), offset};
    }
    outputs.push_back(exportSingle(single, ExportOutput{*output, firstSearchablePdfName(source, location)},
                                   static_cast<std::int64_t>(i), onPageExported, true, context));
    offset += document.pageCount();
  }
  return outputs;
}

std::string exportSingle(const ExportRequest& request, const ExportOutput& output, std::int64_t documentIndexOffset,
                         const PageExportedCallback& onPageExported, bool allowsGenerationChild,
                         const std::optional<ExportProgressContext>& generationChildProgressContext) {
  if (request.documents.empty()) throw HelperError("No documents to export.");
  requireReplaceableOutput(output.url);
  requireQuarterTurnsOfPdfPages(request);
  requireBoundedContentOfPdfPages(request);
  requireWritableOutputFolder(output.url);
  return namingStorageFailures(output.url, [&] {
    // A single PDF is opened once: every road, the rebuilt export too, reads that file.
    const std::optional<SourceFile> source =
        openSingleSourcePdf(request, standardizedURL(request.documents.front().path));
    if (source) {
      if (const auto written = exportThroughSingleSourceRoads({request, output, *source, documentIndexOffset,
                                                               onPageExported, allowsGenerationChild,
                                                               generationChildProgressContext})) {
        return written->string();
      }
    }
    // Every PDF of the request is opened once, and drawn and annotated from that file.
    const OpenedSources sources = openRequestSources(request, source);

    const ExportStagingLocation staging = createExportStagingLocation(output.url);
    const ExportStagingCleanup cleanup(staging.cleanupDirectoryURL);
    renderExportPdf(request, staging.fileURL, output.url, documentIndexOffset, onPageExported, sources);
    carryCombinedExportAnnotations(request, staging.fileURL, sources);
    // What was drawn is the files as they were opened.
    requireSourcesUnchanged(sources);
    throwIfExportTerminationRequested();
    return installExportOutput(staging.fileURL, output, totalPageCount(request)).string();
  });
}

}  // namespace zyvocr
