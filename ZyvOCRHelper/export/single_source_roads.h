// The roads that keep a single source PDF instead of redrawing it: a request of exactly one PDF
// whose file has as many pages as the document has recognised pages may keep the PDF's own bytes
// (with flattened pages) or its own pages (otherwise). Every other request, and a flattened one
// whose source cannot keep its bytes, is written by the rebuilt export.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "ZyvOCRHelper/export/export_progress.h"
#include "ZyvOCRHelper/export/output_staging.h"
#include "ZyvOCRHelper/export/source_file.h"
#include "ZyvOCRHelper/protocol/export_records.h"

namespace zyvocr {

// One call of exportSingle, as the single-source roads receive it.
struct SingleSourceExport {
  const ExportRequest& request;
  ExportOutput output;
  // The first document's file, opened (see openSingleSourcePdf).
  const SourceFile& source;
  // The index of the request's first document within the whole export.
  std::int64_t documentIndexOffset = 0;
  PageExportedCallback onPageExported;
  bool allowsGenerationChild = true;
  // The whole export's numbering, present when progress lines are written.
  std::optional<ExportProgressContext> progressContext;
};

// Exactly one document, of kind "pdf", whose file opens as a PDF with as many pages as the
// document's page count.
bool isSingleSourcePdfRequest(const ExportRequest& request, const SourceFile& source);

// The file of a request of exactly one document, of kind "pdf", opened at its standardised path
// `sourceURL`; nothing for any other request or a file that does not open. Every stage of the
// export, the rebuilt export too, reads this one file.
std::optional<SourceFile> openSingleSourcePdf(const ExportRequest& request, const std::filesystem::path& sourceURL);

// The path a single-source road wrote; nothing when the rebuilt export is to write the file. Every
// stage reads the source opened (see SourceFile): one that changes in place meanwhile fails the
// export with "PDF file invalid: <path>.". Throws the roads' errors unchanged.
std::optional<std::filesystem::path> exportThroughSingleSourceRoads(const SingleSourceExport& call);

}  // namespace zyvocr
