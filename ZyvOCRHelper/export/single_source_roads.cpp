#include "ZyvOCRHelper/export/single_source_roads.h"

#include <exception>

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

std::optional<std::filesystem::path> exportThroughSingleSourceRoads(const SingleSourceExport& /*call*/) {
  // No road keeps a source PDF in this build, so the source is not opened to test for one (a large
  // PDF would be read once for nothing): the rebuilt export writes every request. The first road
  // to land starts with isSingleSourcePdfRequest.
  return std::nullopt;
}

}  // namespace zyvocr
