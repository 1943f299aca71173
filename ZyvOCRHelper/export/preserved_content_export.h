// A single source PDF made searchable without being rewritten: the output is the source's own
// bytes followed by one incremental update that adds invisible text to the pages that need it, and
// where needed rebuilt ToUnicode maps or a page content that drops a wrong text layer (a scan keeps
// only its image; any other page is drawn flattened under the new text). Fonts, vector art, links,
// outline and metadata all stay as they were. The road declines (false, output untouched) whenever
// the document or a page lies outside what it can change safely, and succeeds only after every
// added line has been found again in the written file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "ZyvOCRHelper/export/export_progress.h"
#include "ZyvOCRHelper/export/output_staging.h"
#include "ZyvOCRHelper/protocol/export_records.h"
#include "base/geometry/geometry.h"
#include "platform/pdfkit/document.h"

namespace zyvocr {

// The text of a page inside a rectangle of page space, as verification asks for it; nothing when
// the page's text cannot be read. Replaceable so tests can make verification fail.
using PageTextInRect = std::function<std::optional<std::string>(const platform::pdfkit::Page&, const base::Rect&)>;

// Writes the output and answers the path it was installed at (the output's path, or in separate
// mode the next free name), or answers nothing with the output untouched. Files it makes in
// `spoolDirectory` ("font-repair-probe.pdf", "preserved-content-overlay.pdf") are left for the
// caller, who removes the folder. Throws HelperError "PDF export was cancelled.", "Could not verify
// the repaired PDF output.", "Could not verify searchable text while preserving the original PDF
// quality." (after logging "pdf-font-map-repair-verification-failed" with the page index), and the
// errors of the repair probe, the strict reader, the overlay drawing, staging and installation.
std::optional<std::filesystem::path> exportPdfWithPreservedContent(const ExportDocumentPayload& document, const SourceFile& sourceFile,
                                   const ExportOutput& output, std::int64_t documentIndex,
                                   const SettingsPayload& settings, const std::filesystem::path& spoolDirectory,
                                   const PageExportedCallback& onPageExported, const PageTextInRect& textInRect = {});

}  // namespace zyvocr
