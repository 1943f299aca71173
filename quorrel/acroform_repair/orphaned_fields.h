// The object side of the widget repair, over qpdf: the fields of widgets no form lists, and the
// input with an update that adds an /AcroForm listing them. Kept to C++17: qpdf's headers are
// compiled that way in the fuzz build.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPDF;

namespace quorrel::acroform_repair {

struct ObjectRef {
  std::uint32_t number = 0;
  std::uint16_t generation = 0;
  bool operator==(const ObjectRef& other) const { return number == other.number && generation == other.generation; }
};

struct OrphanedFields {
  std::vector<ObjectRef> fields;  // in the order met, each once
  std::uint32_t first_page_index = 0;  // 0-based page of the first field
};

// The fields of the widget annotations on the pages of `pdf`: a widget's /Parent when it refers to
// one, else the widget itself when it has /FT. Nothing when no page has one, or a page cannot be
// read. Throws what qpdf throws.
std::optional<OrphanedFields> collect_orphaned_fields(QPDF& pdf);

struct FormUpdate {
  std::string bytes;  // the input followed by the update
  std::uint32_t first_page_index = 0;
};

// `pdf` (read with `password`) followed by an incremental update holding a copy of the catalog
// whose /AcroForm refers to a new dictionary of /Fields (the orphaned fields), /NeedAppearances
// true and /DA "/Helv 0 Tf 0 g", numbered from the trailer's /Size. Nothing for a file qpdf cannot
// read, an encrypted one, one whose catalog has an /AcroForm, or one without orphaned fields.
std::optional<FormUpdate> add_form_for_orphans(std::string_view pdf, const std::optional<std::string>& password);

}  // namespace quorrel::acroform_repair
