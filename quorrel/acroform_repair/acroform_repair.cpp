/*
 * Tries to give a document the form it lacks and checks the outcome before handing it on. PDFium
 * opens the input first and must report no form; add_form_for_orphans then works on the same bytes
 * and password, and PDFium opens what it returns. The caller gets the new bytes only when that
 * second look holds up, and an empty result after a refusal or a std::exception at any step.
 */
#include "quorrel/acroform_repair/acroform_repair.h"

#include <cstdint>
#include <exception>
#include <limits>
#include <string_view>
#include <utility>
#include <variant>

#include "base/fs/files.h"
#include "pdfium/annotations.h"
#include "pdfium/document.h"

namespace quorrel::acroform_repair {

namespace {

std::string raw_bytes(const types::PdfInput& input) {
  if (const auto* bytes = std::get_if<types::PdfBytes>(&input)) return bytes->bytes;
  return zyvocr::base::fs::readFile(std::get<types::PdfPath>(input).path, std::numeric_limits<std::size_t>::max());
}

// Whether PDFium, through the document's form environment, finds form fields on the page at
// `page_index`.
bool has_form_fields(const pdfium::FormEnvironment& form, std::uint32_t page_index, const pdfium::Page& page) {
  // `page_index` counts from 0 and the argument from 1, so page 0 is passed as 1.
  return !page.form_fields(form, page.view_box_or_size(), page_index + 1).empty();
}

// PDFium's view of the repaired bytes: the same pages, a form, and fields on the first page that
// has orphans.
bool repair_holds(const pdfium::Library& library, std::string_view repaired, const std::optional<std::string>& password,
                  int page_count, std::uint32_t first_page_index) {
  const pdfium::Document document = library.load_document_from_bytes(repaired, password);
  // The copied catalog must still lead to as many pages as before, and the form type must have
  // left 0, the value repair_acroform takes for no form.
  if (document.page_count() != page_count || document.form_type() == 0) return false;
  const auto form = document.form_environment();
  if (!form) return false;
  const pdfium::Page page = document.page(static_cast<int>(first_page_index));
  return has_form_fields(*form, first_page_index, page);
}

}  // namespace

std::optional<types::PdfInput> repair_acroform(const pdfium::Library& library, const types::PdfInput& input,
                                               const std::optional<std::string>& password) {
  try {
    const std::string bytes = raw_bytes(input);
    // A plain text scan spares files without the name both parsers. A match inside a content
    // stream passes too and is left to the later steps.
    if (bytes.find("/Widget") == std::string::npos) return std::nullopt;
    int page_count = 0;
    {
      // The inner scope closes this document before the updated bytes are opened; only the page
      // count is carried over.
      const pdfium::Document document = library.load_document_from_bytes(std::string_view(bytes), password);
      if (document.form_type() != 0) return std::nullopt;
      page_count = document.page_count();
    }
    std::optional<FormUpdate> update = add_form_for_orphans(bytes, password);
    if (!update || !repair_holds(library, update->bytes, password, page_count, update->first_page_index)) {
      return std::nullopt;
    }
    return types::PdfBytes{std::move(update->bytes)};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace quorrel::acroform_repair
