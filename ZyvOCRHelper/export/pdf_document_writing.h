// Writing an edited PDF document as an export output: written whole into a private staging file,
// checked, and installed over the output path in one step, or not at all.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "ZyvOCRHelper/export/output_staging.h"
#include "platform/pdfkit/editable_document.h"

namespace zyvocr {

// True when the document was written, found to open with all its pages and installed at the
// output path. False, with the output untouched, when writing failed or the written file does not
// hold the document's pages (the caller then tries another writer). Throws when no staging folder
// can be made, "PDF export was cancelled." when cancellation was asked for, and the installation's
// errors.
bool tryWritePdfDocumentAtomically(const platform::pdfkit::EditableDocument& document,
                                   const std::filesystem::path& outputURL);
// The same, installed as the export's output asks (installExportOutput): the path it now has, or
// nothing when writing failed or the written file does not hold the document's pages.
std::optional<std::filesystem::path> tryWritePdfDocumentAtomically(const platform::pdfkit::EditableDocument& document,
                                                                   const ExportOutput& output);
// The same for a document given up to it: the document, and the documents it copies from, are
// released once written, so the check of the written file does not hold them as well.
// `afterWrite`, when given, is called once the file is written and may throw to refuse it.
std::optional<std::filesystem::path> tryWritePdfDocumentAtomically(platform::pdfkit::EditableDocument&& document,
                                                                   const ExportOutput& output,
                                                                   const std::function<void()>& afterWrite = {});

}  // namespace zyvocr
