// The page-preserving export of one source PDF: the output keeps the source's pages, document
// structure and page count. In order of how much of the source they keep: an incremental update
// appended to the source, else replacement of only the pages that need a new text layer (each
// made as a one-page PDF, spooled, and assembled by the streaming or the structure-preserving
// writer), else, when no page needs anything, a byte copy of the source.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "ZyvOCRHelper/export/export_progress.h"
#include "ZyvOCRHelper/export/output_staging.h"
#include "ZyvOCRHelper/export/source_file.h"
#include "ZyvOCRHelper/protocol/export_records.h"

namespace zyvocr {

// The incremental-update export tried first, given the spool folder: the path it installed the
// output at, or nothing when it declines.
using PreservedContentExport =
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path& spoolDirectory)>;

// Exports the document and returns the path the output was installed at (the output's path, or in
// separate mode the name chosen then; no file is replaced there). The preserved-content export is
// tried first (`preservedContentExport` stands in for it when given). `useGenerationChild` asks for
// the replacement pages to be made in the generation child, with `generationChildProgressContext`
// for its progress lines (the page-exported callback is then not called: the child writes the
// lines itself). Throws HelperError "PDF file invalid: <path>." (the source does not open with the
// document's page count), "Could not spool replacement PDF page <n> in <path>.", "PDF export was
// cancelled.", the writers' failures, the child's failures, and the errors of the page decisions,
// page building, staging and installation. Every outcome removes the spool folder; a failure
// leaves the output path as it was.
std::string exportSingleSourcePdfPreservingPages(
    const ExportDocumentPayload& document, const SourceFile& source, const ExportOutput& output,
    std::int64_t documentIndex, const SettingsPayload& settings, const PageExportedCallback& onPageExported,
    bool useGenerationChild, const std::optional<ExportProgressContext>& generationChildProgressContext,
    const PreservedContentExport& preservedContentExport = {});

// Whether the page-preserving export of this document should make its pages in the generation
// child: the child is allowed, the helper protocol channel is reserved (the helper command, never
// the command line) and the document has at least replacementGenerationChildPageThreshold() pages.
bool shouldUseReplacementGenerationChild(const ExportDocumentPayload& document, bool generationChildAllowed);

}  // namespace zyvocr
