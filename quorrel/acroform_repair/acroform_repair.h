// Repair of orphaned form widgets: a PDF whose pages carry form widgets but whose catalog has no
// /AcroForm shows PDFium no form. The repair appends an incremental update with an /AcroForm that
// lists those fields, and keeps it only when PDFium then sees them. The input is never written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdfium/document.h"
#include "pdfium/library.h"
#include "quorrel/types/pdf_input.h"

class QPDF;

namespace quorrel::acroform_repair {

struct ObjectRef {
  std::uint32_t number = 0;
  std::uint16_t generation = 0;
  bool operator==(const ObjectRef&) const = default;
};

struct OrphanedFields {
  std::vector<ObjectRef> fields;  // in the order met, each once
  std::uint32_t first_page_index = 0;  // 0-based page of the first field
};

// The fields of the widget annotations on the pages of `pdf`: a widget's /Parent when it refers to
// one, else the widget itself when it has /FT. Nothing when no page has one, or a page cannot be
// read. Throws what qpdf throws.
std::optional<OrphanedFields> collect_orphaned_fields(QPDF& pdf);

// Whether PDFium, through the repaired document's form environment, finds form fields on the page
// at `page_index`.
bool repair_orphaned_widgets(const pdfium::FormEnvironment& form, std::uint32_t page_index, const pdfium::Page& page);

// The input with an /AcroForm added for its orphaned widgets, as bytes; nothing when there is
// nothing to repair, the file is encrypted or already has a form, or any step fails (the parse
// then goes on with the input). Opens documents under `library`.
std::optional<types::PdfInput> repair_acroform(const pdfium::Library& library, const types::PdfInput& input,
                                               const std::optional<std::string>& password);

}  // namespace quorrel::acroform_repair
