/*
 * Chooses between two ways of keeping a single source PDF, or declines with an empty result. The
 * request's shape is tested before its file is opened; the dispatcher tests it again, compares
 * page counts, and lets the flatten setting pick the road. Errors raised after that choice reach
 * the caller.
 */
#include "ZyvOCRHelper/export/single_source_roads.h"

#include <exception>

#include "ZyvOCRHelper/export/page_preserving_export.h"
#include "ZyvOCRHelper/export/preserved_content_export.h"
#include "ZyvOCRHelper/export/replacement_spool.h"
#include "ZyvOCRHelper/export/source_pdf.h"

namespace zyvocr {

namespace {

bool isSinglePdfRequest(const ExportRequest& request) {
  // The size test guards front(), which is undefined on an empty list.
  return request.documents.size() == 1 && request.documents.front().kind == "pdf";
}

}  // namespace

bool isSingleSourcePdfRequest(const ExportRequest& request, const SourceFile& source) {
  if (!isSinglePdfRequest(request)) return false;
  try {
    // Opens the PDF with both readers just to count, and closes them on return. A failure to open
    // means "not this road" rather than a failed export.
    return SourcePdf::open(source).pageCount() == request.documents.front().pageCount();
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<SourceFile> openSingleSourcePdf(const ExportRequest& request, const std::filesystem::path& sourceURL) {
  // Tested first, so other requests never touch the file.
  if (!isSinglePdfRequest(request)) return std::nullopt;
  try {
    return SourceFile::open(sourceURL);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::filesystem::path> exportThroughSingleSourceRoads(const SingleSourceExport& call) {
  const SourceFile& source = call.source;
  if (!isSingleSourcePdfRequest(call.request, source)) return std::nullopt;
  const ExportDocumentPayload& document = call.request.documents.front();
  const SettingsPayload& settings = call.request.settings;
  if (settings.flattenPdfContent) {
    // Flattened pages: the source's own bytes with one update, or, when that road declines, the
    // rebuilt export.
    const std::filesystem::path spool = createReplacementSpoolDirectory();
    // Declared before the road runs, so the spool folder is cleared on return and on a throw
    // alike.
    const ExportStagingCleanup cleanup(spool);
    return exportPdfWithPreservedContent(document, source, call.output, call.documentIndexOffset, settings,
                                         spool, call.onPageExported);
  }
  // The source's own pages kept; its failure is the export's, with no fall-back to the rebuilt
  // export.
  return exportSingleSourcePdfPreservingPages(
      document, source, call.output, call.documentIndexOffset, settings, call.onPageExported,
      shouldUseReplacementGenerationChild(document, call.allowsGenerationChild), call.progressContext);
}

}  // namespace zyvocr
