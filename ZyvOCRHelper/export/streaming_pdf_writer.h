// The streaming writer of a page-preserving export: every output page drawn, one at a time, into a
// new PDF, either the source page (turned by its requested rotation) or a replacement page from the
// spool. It carries the source's document information texts and XMP metadata and nothing else of
// its structure (outline, forms, names, structure tree, annotations), so it is used only for
// documents without any; in return it holds one source page and one replacement file at a time.
// Every page comes out upright with its own media box and no rotation attribute.
#pragma once

#include <cstdint>
#include <filesystem>

#include "ZyvOCRHelper/export/output_staging.h"
#include "ZyvOCRHelper/export/replacement_spool.h"
#include "ZyvOCRHelper/protocol/export_records.h"

namespace zyvocr {

// Writes `pageCount` pages, staged, checked and installed as the output asks (installExportOutput);
// answers the path the output now has. Throws HelperError:
// "PDF file invalid: <path>." (the source does not open, has another page count or no page 1),
// "Could not create PDF output: <output>.", "No PDF page <n> in <path>.", "Could not read replacement
// PDF page <n> in <path>.", "Could not write PDF output: <output>." (the written file is not a PDF
// of pageCount pages, after the event "streaming-pdf-validation-failed"), "PDF export was
// cancelled.", and the staging and installation errors. A failure leaves the output path as it was.
std::filesystem::path writePdfStreaming(const ExportDocumentPayload& document, const SourceFile& sourceFile,
                                        std::int64_t pageCount,
                                        const StreamingReplacementLocations& replacementLocations,
                                        const ExportOutput& output);

// The streaming writer fed from a consolidated spool (or with no replacements without one).
// Throws as writePdfStreaming, and "Could not read replacement PDF page <n> in <path>." for a
// location outside the spool's chunks.
std::filesystem::path writePdfStreamingWithReplacementSpool(const ExportDocumentPayload& document,
                                                            const SourceFile& sourceFile,
                                                            std::int64_t pageCount,
                                                            const ReplacementPdfSpool* replacementSpool,
                                                            const ExportOutput& output);

}  // namespace zyvocr
