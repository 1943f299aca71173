#include "ZyvOCRHelper/export/single_source_roads.h"

#include <exception>

#include "ZyvOCRHelper/export/preserved_content_export.h"
#include "ZyvOCRHelper/export/replacement_spool.h"
#include "ZyvOCRHelper/export/source_pdf.h"

namespace zyvocr {

bool isSingleSourcePdfRequest(const ExportRequest& request, const std::filesystem::path& sourceURL) {
  if (request.documents.size() != 1 || request.documents.front().kind != "pdf") return false;
  try {
    return SourcePdf::open(sourceURL).pageCount() == request.documents.front().pageCount();
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<std::filesystem::path> exportThroughSingleSourceRoads(const SingleSourceExport& call) {
  // Without flattened pages no road keeps the source yet, so it is not opened to test for one (a
  // large PDF would be read once for nothing): the rebuilt export writes the file.
  if (!call.request.settings.flattenPdfContent) return std::nullopt;
  if (!isSingleSourcePdfRequest(call.request, call.sourceURL)) return std::nullopt;
  // Flattened pages: the source's own bytes with one update, or, when that road declines, the
  // rebuilt export.
  const std::filesystem::path spool = createReplacementSpoolDirectory();
  const ExportStagingCleanup cleanup(spool);
  return exportPdfWithPreservedContent(call.request.documents.front(), call.sourceURL, call.output,
                                       call.documentIndexOffset, call.request.settings, spool, call.onPageExported);
}

}  // namespace zyvocr
