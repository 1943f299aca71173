/*
 * Works out which fields the widgets belong to and builds the update that lists them in a new
 * form. add_form_for_orphans opens the bytes with qpdf and turns away unsuitable files,
 * collect_orphaned_fields walks the pages, and with_update writes the copied catalog and the form
 * dictionary through append_update. qpdf only reads here: the output is the caller's bytes plus
 * text, so the original part stays as it was.
 */
#include "quorrel/acroform_repair/orphaned_fields.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <exception>
#include <limits>
#include <utility>

#include "pdfium/page_tree_depth.h"
#include "quorrel/acroform_repair/incremental_update.h"

namespace quorrel::acroform_repair {

namespace {

std::optional<ObjectRef> ref_of(QPDFObjectHandle object) {
  if (!object.isIndirect()) return std::nullopt;
  const int number = object.getObjectID();
  const int generation = object.getGeneration();
  // Object 0 never names a real object, and the generation has to fit the 16 bits of ObjectRef.
  if (number <= 0 || generation < 0 || generation > std::numeric_limits<std::uint16_t>::max()) return std::nullopt;
  return ObjectRef{static_cast<std::uint32_t>(number), static_cast<std::uint16_t>(generation)};
}

std::string reference_text(const ObjectRef& ref) {
  return std::to_string(ref.number) + " " + std::to_string(ref.generation) + " R";
}

// The catalog's dictionary with /AcroForm referring to `form`.
std::optional<std::string> catalog_with_form(QPDFObjectHandle catalog, const ObjectRef& form) {
  // unparseResolved writes the dictionary itself rather than its "N G R" reference. The closing
  // ">>" is cut off and put back after the new entry, so the other entries are kept: "<< /Pages 2
  // 0 R >>" gains /AcroForm before its end.
  std::string text = catalog.unparseResolved();
  if (text.size() < 4 || text.compare(text.size() - 2, 2, ">>") != 0) return std::nullopt;
  text.resize(text.size() - 2);
  return text + " /AcroForm " + reference_text(form) + " >>";
}

std::optional<std::string> with_update(QPDF& pdf, std::string_view bytes, const OrphanedFields& orphans) {
  QPDFObjectHandle trailer = pdf.getTrailer();
  QPDFObjectHandle root = trailer.getKey("/Root");
  const auto catalog = ref_of(root);
  const auto last = last_xref_section(bytes);
  QPDFObjectHandle size = trailer.getKey("/Size");
  // Up to two numbers are taken from /Size on, the form's and a stream section's, and the new
  // /Size is one above them. The limit keeps all of these within a signed 32-bit integer.
  if (!catalog || !last || !size.isInteger() || size.getIntValue() <= 0 ||
      size.getIntValue() >= std::numeric_limits<std::int32_t>::max() - 2) {
    return std::nullopt;
  }
  // /Size is one above the highest object number, so it is free. With /Size 12 the form is object
  // 12 and the update's size 13; a stream section then takes 13 and writes /Size 14.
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

}  // namespace

std::optional<OrphanedFields> collect_orphaned_fields(QPDF& pdf) {
  const std::vector<QPDFObjectHandle>* pages = pdfium::pages_within_depth(pdf);
  if (pages == nullptr) return std::nullopt;
  OrphanedFields found;
  bool any = false;
  std::uint32_t page_number = 0;
  for (QPDFObjectHandle page : *pages) {
    ++page_number;
    if (!page.isDictionary()) return std::nullopt;
    QPDFObjectHandle annots = page.getKey("/Annots");
    // A page without an /Annots array is passed over, while a page that is no dictionary ends the
    // whole collection.
    if (!annots.isArray()) continue;
    for (QPDFObjectHandle widget : annots.aitems()) {
      // /Fields is written as references, so a widget placed directly in the array has no number
      // to list.
      if (!widget.isIndirect() || !widget.isDictionary()) continue;
      QPDFObjectHandle subtype = widget.getKey("/Subtype");
      if (!subtype.isName() || subtype.getName() != "/Widget") continue;
      QPDFObjectHandle parent = widget.getKey("/Parent");
      // An indirect parent wins even when the widget has its own /FT. Two radio buttons with
      // /Parent 10 0 R both give object 10.
      const auto field = parent.isIndirect() ? ref_of(parent) : widget.hasKey("/FT") ? ref_of(widget) : std::nullopt;
      if (!field) continue;
      if (!any) found.first_page_index = page_number - 1;
      any = true;
      // The linear search drops repeats while keeping the order in which fields were met.
      if (std::find(found.fields.begin(), found.fields.end(), *field) == found.fields.end()) found.fields.push_back(*field);
    }
  }
  if (!any) return std::nullopt;
  return found;
}

std::optional<FormUpdate> add_form_for_orphans(std::string_view bytes, const std::optional<std::string>& password) {
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    // qpdf reads objects from this memory as they are needed and does not copy it, so `bytes` has
    // to stay valid as long as `pdf` is in use.
    pdf.processMemoryFile("document", bytes.data(), bytes.size(), password ? password->c_str() : nullptr);
    // Encrypted files are never repaired: the update would have to be encrypted too.
    if (pdf.getTrailer().hasKey("/Encrypt")) return std::nullopt;
    QPDFObjectHandle root = pdf.getTrailer().getKey("/Root");
    if (!root.isIndirect() || !root.isDictionary() || root.hasKey("/AcroForm")) return std::nullopt;
    const auto orphans = collect_orphaned_fields(pdf);
    if (!orphans) return std::nullopt;
    auto updated = with_update(pdf, bytes, *orphans);
    if (!updated) return std::nullopt;
    return FormUpdate{std::move(*updated), orphans->first_page_index};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace quorrel::acroform_repair
