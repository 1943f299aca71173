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

std::optional<std::filesystem::path> exportThroughSingleSourceRoads(const SingleSourceExport& call) {
  if (!isSingleSourcePdfRequest(call.request, call.sourceURL)) return std::nullopt;
  // No road keeps a source PDF in this build: the rebuilt export writes it too.
  return std::nullopt;
}

}  // namespace zyvocr
