// The searchable PDF of one command-line run: the recognised document as an export record, written
// through the helper's own export.
#pragma once

#include <string>
#include <vector>

#include "ZyvOCRHelper/protocol/export_records.h"
#include "ZyvOCRHelper/protocol/metadata_records.h"
#include "ZyvOCRHelper/protocol/ocr_records.h"
#include "ZyvOCRHelper/protocol/settings_records.h"

namespace zyvocr {

// The document with each page's rotation, lines and text, in page order.
ExportDocumentPayload cliExportDocument(const DocumentMetadataPayload& document, const std::vector<OCRPagePayload>& pages);

// Writes the searchable PDF of the document to `outputPath` (one output, the "single" mode).
// Throws the export's errors.
void cliExportSearchablePdf(const std::string& outputPath, const DocumentMetadataPayload& document,
                            const std::vector<OCRPagePayload>& pages, const SettingsPayload& settings);

}  // namespace zyvocr
