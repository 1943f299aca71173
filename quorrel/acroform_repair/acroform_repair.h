// Repair of orphaned form widgets: a PDF whose pages carry form widgets but whose catalog has no
// /AcroForm shows PDFium no form. The repair appends an incremental update with an /AcroForm that
// lists those fields (orphaned_fields.h), and keeps it only when PDFium then sees them. The input
// is never written.
#pragma once

#include <optional>
#include <string>

#include "pdfium/library.h"
#include "quorrel/acroform_repair/orphaned_fields.h"
#include "quorrel/types/pdf_input.h"

namespace quorrel::acroform_repair {

// The input with an /AcroForm added for its orphaned widgets, as bytes; nothing when there is
// nothing to repair, the file is encrypted or already has a form, or any step fails (the parse
// then goes on with the input). Opens documents under `library`.
std::optional<types::PdfInput> repair_acroform(const pdfium::Library& library, const types::PdfInput& input,
                                               const std::optional<std::string>& password);

}  // namespace quorrel::acroform_repair
