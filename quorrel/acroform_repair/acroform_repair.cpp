#include "quorrel/acroform_repair/acroform_repair.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <exception>
#include <limits>
#include <string_view>
#include <utility>
#include <variant>

#include "base/fs/files.h"
#include "base/numeric/numeric.h"
#include "pdfium/annotations.h"
#include "pdfium/page_tree_depth.h"
#include "quorrel/acroform_repair/incremental_update.h"

namespace quorrel::acroform_repair {

namespace {

using zyvocr::base::numeric::checkedCast;

std::optional<ObjectRef> ref_of(QPDFObjectHandle object) {
  if (!object.isIndirect()) return std::nullopt;
  const auto number = checkedCast<std::uint32_t>(object.getObjectID());
  const auto generation = checkedCast<std::uint16_t>(object.getGeneration());
  if (!number || !generation) return std::nullopt;
  return ObjectRef{*number, *generation};
}

std::string reference_text(const ObjectRef& ref) {
  return std::to_string(ref.number) + " " + std::to_string(ref.generation) + " R";
}

std::string raw_bytes(const types::PdfInput& input) {
  if (const auto* bytes = std::get_if<types::PdfBytes>(&input)) return bytes->bytes;
  return zyvocr::base::fs::readFile(std::get<types::PdfPath>(input).path, std::numeric_limits<std::size_t>::max());
}

// The catalog's dictionary with /AcroForm referring to `form`.
std::optional<std::string> catalog_with_form(QPDFObjectHandle catalog, const ObjectRef& form) {
  std::string text = catalog.unparseResolved();
  if (text.size() < 4 || text.compare(text.size() - 2, 2, ">>") != 0) return std::nullopt;
  text.resize(text.size() - 2);
  return text + " /AcroForm " + reference_text(form) + " >>";
}

// The update that gives the loaded document its /AcroForm, after the input's bytes.
std::optional<std::string> repaired_bytes(QPDF& pdf, std::string_view bytes, const OrphanedFields& orphans) {
  QPDFObjectHandle trailer = pdf.getTrailer();
  QPDFObjectHandle root = trailer.getKey("/Root");
  const auto catalog = ref_of(root);
  const auto last = last_xref_section(bytes);
  QPDFObjectHandle size = trailer.getKey("/Size");
  if (!catalog || !last || !size.isInteger() || size.getIntValue() <= 0 ||
      size.getIntValue() >= std::numeric_limits<std::int32_t>::max() - 2) {
    return std::nullopt;
  }
  const ObjectRef form{static_cast<std::uint32_t>(size.getIntValue()), 0};
  const auto cloned = catalog_with_form(root, form);
  if (!cloned) return std::nullopt;

  std::string fields;
  for (const ObjectRef& field : orphans.fields) fields += (fields.empty() ? "" : " ") + reference_text(field);
  std::vector<UpdatedObject> objects{
      {catalog->number, catalog->generation, *cloned},
      {form.number, 0, "<< /Fields [" + fields + "] /NeedAppearances true /DA (/Helv 0 Tf 0 g) >>"},
  };
  UpdateTrailer update;
  update.size = form.number + 1ULL;
  update.root = reference_text(*catalog);
  if (trailer.hasKey("/Info")) update.info = trailer.getKey("/Info").unparse();
  if (trailer.hasKey("/ID")) update.id = trailer.getKey("/ID").unparse();
  return append_update(bytes, *last, std::move(objects), update);
}

// PDFium's view of the repaired bytes: the same pages, a form, and fields on the first page that
// has orphans.
bool repair_holds(const pdfium::Library& library, std::string_view repaired, const std::optional<std::string>& password,
                  int page_count, std::uint32_t first_page_index) {
  const pdfium::Document document = library.load_document_from_bytes(repaired, password);
  if (document.page_count() != page_count || document.form_type() == 0) return false;
  const auto form = document.form_environment();
  if (!form) return false;
  const pdfium::Page page = document.page(static_cast<int>(first_page_index));
  return repair_orphaned_widgets(*form, first_page_index, page);
}

}  // namespace

std::optional<OrphanedFields> collect_orphaned_fields(QPDF& pdf) {
  if (!pdfium::page_tree_within_depth(pdf)) return std::nullopt;
  OrphanedFields found;
  bool any = false;
  std::uint32_t page_number = 0;
  for (QPDFObjectHandle page : pdf.getAllPages()) {
    ++page_number;
    if (!page.isDictionary()) return std::nullopt;
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray()) continue;
    for (QPDFObjectHandle widget : annots.aitems()) {
      if (!widget.isIndirect() || !widget.isDictionary()) continue;
      QPDFObjectHandle subtype = widget.getKey("/Subtype");
      if (!subtype.isName() || subtype.getName() != "/Widget") continue;
      QPDFObjectHandle parent = widget.getKey("/Parent");
      const auto field = parent.isIndirect() ? ref_of(parent) : widget.hasKey("/FT") ? ref_of(widget) : std::nullopt;
      if (!field) continue;
      if (!any) found.first_page_index = page_number == 0 ? 0 : page_number - 1;
      any = true;
      if (std::find(found.fields.begin(), found.fields.end(), *field) == found.fields.end()) found.fields.push_back(*field);
    }
  }
  if (!any) return std::nullopt;
  return found;
}

bool repair_orphaned_widgets(const pdfium::FormEnvironment& form, std::uint32_t page_index, const pdfium::Page& page) {
  return !page.form_fields(form, page.view_box_or_size(), page_index + 1).empty();
}

std::optional<types::PdfInput> repair_acroform(const pdfium::Library& library, const types::PdfInput& input,
                                               const std::optional<std::string>& password) {
  try {
    const std::string bytes = raw_bytes(input);
    if (bytes.find("/Widget") == std::string::npos) return std::nullopt;

    int page_count = 0;
    {
      const pdfium::Document document = library.load_document_from_bytes(std::string_view(bytes), password);
      if (document.form_type() != 0) return std::nullopt;
      page_count = document.page_count();
    }

    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processMemoryFile("document", bytes.data(), bytes.size(), password ? password->c_str() : nullptr);
    if (pdf.getTrailer().hasKey("/Encrypt")) return std::nullopt;
    QPDFObjectHandle root = pdf.getTrailer().getKey("/Root");
    if (!root.isIndirect() || !root.isDictionary() || root.hasKey("/AcroForm")) return std::nullopt;
    const auto orphans = collect_orphaned_fields(pdf);
    if (!orphans) return std::nullopt;

    std::optional<std::string> repaired = repaired_bytes(pdf, bytes, *orphans);
    if (!repaired || !repair_holds(library, *repaired, password, page_count, orphans->first_page_index)) {
      return std::nullopt;
    }
    return types::PdfBytes{std::move(*repaired)};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace quorrel::acroform_repair
