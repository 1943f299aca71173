// The fuzz build has no qpdf: the document's objects are not read there, so its facts are unknown.
#include "pdfium/objects.h"

namespace quorrel::pdfium::objects {

std::optional<float> user_unit(FPDF_DOCUMENT, int) { return std::nullopt; }
int annotation_object_number(FPDF_DOCUMENT, int, int) { return -1; }
FontRecord* known_font(FPDF_FONT, bool* asked) {
  *asked = true;
  return nullptr;
}
FontRecord* tie_font(FPDF_FONT, const FontUse&, const std::string&) { return nullptr; }
int structure_kid_object_number(FPDF_DOCUMENT, const std::vector<int>&, int) { return -1; }
void register_source(FPDF_DOCUMENT, Source) {}
const Source* source_of(FPDF_DOCUMENT) { return nullptr; }
void forget_document(FPDF_DOCUMENT) {}

}  // namespace quorrel::pdfium::objects
