// The structure-preserving writer of a page-preserving export: the source document edited in
// place. Each replaced page keeps its page object, so that everything naming it (outline entries,
// destinations, links, form fields, structure elements) still reaches it, and shows its
// replacement's content instead; its annotations stay, moved into the new page's space. Pages
// kept get their requested rotation added. Everything else of the source stays as it was,
// encryption included.
#pragma once

#include <cstdint>
#include <filesystem>

#include "ZyvOCRHelper/export/output_staging.h"
#include "ZyvOCRHelper/export/replacement_spool.h"
#include "ZyvOCRHelper/protocol/export_records.h"

namespace zyvocr {

// Writes the edited document, staged, checked and installed as the output asks
// (installExportOutput); answers the path the output now has. When that write
// fails: with `allowsStreamingFallback` false, "Could not write PDF output: <output>."; for a source
// that needs this writer, "Could not write the searchable PDF while preserving its annotations and
// document structure."; otherwise the event "pdfkit-write-failed-streaming-fallback" and the
// streaming writer. Throws HelperError "PDF file invalid: <path>." (the source does not open or has
// another page count), "Could not read replacement PDF spool for <path>." (a chunk file that does
// not open with its pages), "Could not read replacement PDF page <n> in <path>.", the annotation
// errors of replaced pages ("This PDF has internal annotation links that cannot be safely moved
// while adding searchable text. Export a flattened copy instead."), "PDF export was cancelled."
// and the staging and installation errors.
std::filesystem::path writePdfWithReplacementSpool(const ExportDocumentPayload& document,
                                                   const SourceFile& sourceFile, std::int64_t pageCount,
                                                   const ReplacementPdfSpool* replacementSpool,
                                                   const ExportOutput& output, bool allowsStreamingFallback);

}  // namespace zyvocr
