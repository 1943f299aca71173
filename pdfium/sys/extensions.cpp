#include "pdfium/sys/extensions.h"

#include <unordered_map>

#include "pdfium/objects.h"
#include "pdfium/probe.h"

namespace quorrel::pdfium_sys::extensions {

namespace {

struct AnnotationPlace {
  FPDF_PAGE page = nullptr;
  int index = 0;
};

// Annotation handles our getter gave out and not yet closed; only touched under the PDFium lock.
std::unordered_map<FPDF_ANNOTATION, AnnotationPlace> gAnnotations;

}  // namespace

FPDF_ANNOTATION FPDFPage_GetAnnot(FPDF_PAGE page, int index) {
  FPDF_ANNOTATION annot = dynamic::pdfium().upstreamGetAnnot(page, index);
  if (annot != nullptr) gAnnotations[annot] = AnnotationPlace{page, index};
  return annot;
}

void FPDFPage_CloseAnnot(FPDF_ANNOTATION annot) {
  gAnnotations.erase(annot);
  dynamic::pdfium().upstreamCloseAnnot(annot);
}

// The /Annots entry the handle was taken from, read from the document's objects: PDFium's
// annotation index is that entry's position.
int FPDFAnnot_GetObjNum(FPDF_ANNOTATION annot) {
  const auto found = gAnnotations.find(annot);
  if (found == gAnnotations.end()) return -1;
  const auto place = pdfium::probe::page_place(found->second.page);
  if (!place) return -1;
  return pdfium::objects::annotation_object_number(place->first, place->second, found->second.index);
}

// Codes, widths and outlines by code come from the document's probe.
unsigned int FPDFText_GetCharCode(FPDF_TEXTPAGE text_page, int index) {
  return pdfium::probe::char_code(text_page, index);
}
int FPDFFont_GetType(FPDF_FONT) { return -1; }
FPDF_BOOL FPDFFont_GetGlyphWidthFromCharCode(FPDF_FONT font, uint32_t char_code, float font_size, float* width) {
  const auto found = pdfium::probe::glyph_width(font, char_code, font_size);
  if (!found || width == nullptr) return 0;
  *width = *found;
  return 1;
}
FPDF_GLYPHPATH FPDFFont_GetGlyphPathFromCharCode(FPDF_FONT font, uint32_t char_code, float font_size) {
  return pdfium::probe::glyph_path(font, char_code, font_size);
}
FPDF_BOOL FPDFFont_HasToUnicode(FPDF_FONT) { return 0; }
size_t FPDFFont_GetCharGlyphName(FPDF_FONT, uint32_t, char*, size_t) { return 0; }
size_t FPDFFont_GetEncoding(FPDF_FONT, char*, size_t) { return 0; }
int FPDFFont_GetCharGlyphIndex(FPDF_FONT, uint32_t) { return -1; }
// The page dictionary's own /UserUnit, read from the document's objects (also those inside object
// streams, which a scan of the raw file cannot see); 1 when it has none.
float FPDFPage_GetUserUnit(FPDF_PAGE page) {
  const auto place = pdfium::probe::page_place(page);
  if (!place) return 1;
  return pdfium::objects::user_unit(place->first, place->second).value_or(1.0F);
}
int FPDF_StructElement_GetChildObjNum(FPDF_STRUCTELEMENT, int) { return -1; }

}  // namespace quorrel::pdfium_sys::extensions
