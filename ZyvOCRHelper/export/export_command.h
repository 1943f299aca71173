// The "export" command: searchable PDFs from recognised documents, in one file ("single" mode) or
// one file per document ("separate" mode, each named after its source with the first free
// number). It arms cancellation, numbers the progress lines across the whole request and sends
// each output down its road: a single source PDF to the roads that keep it, everything else to the
// rebuilt export, staged and installed so that a failed or cancelled export leaves no partial file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ZyvOCRHelper/export/export_progress.h"
#include "ZyvOCRHelper/export/output_staging.h"
#include "ZyvOCRHelper/protocol/export_records.h"

namespace zyvocr {

// Runs one export request. Throws HelperError: "Output path is required for single PDF export.",
// "No documents to export.", "PDF export was cancelled." and the roads' errors.
ExportResponse exportDocuments(const ExportRequest& request);

// Exports each document to its own file in `outputDirectory` (else beside its source), in order,
// and answers their paths. A failure ends the export at once: the files of earlier documents stay,
// the failing document leaves none.
std::vector<std::string> exportSeparate(const ExportRequest& request, const std::optional<std::string>& outputDirectory,
                                        const PageExportedCallback& onPageExported);

// The first name free in the folder (`location`, else the source's folder): "<name>.pdf", then
// "<name> 2.pdf", "<name> 3.pdf", ... up to "<name> 999999.pdf"; nothing when every one is taken.
// Any kind of file, a dangling link too, takes a name.
std::optional<std::filesystem::path> searchablePdfURL(const std::filesystem::path& source,
                                                      const std::optional<std::filesystem::path>& location);

// Exports all documents of the request into the one output and answers the path written: offered
// first to the single-source roads, else written by the rebuilt export. Throws "No documents to
// export." and the roads' errors; the staging folder is removed on every exit.
std::string exportSingle(const ExportRequest& request, const ExportOutput& output, std::int64_t documentIndexOffset,
                         const PageExportedCallback& onPageExported, bool allowsGenerationChild,
                         const std::optional<ExportProgressContext>& generationChildProgressContext);

}  // namespace zyvocr
