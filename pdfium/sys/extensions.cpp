#include "pdfium/sys/extensions.h"

namespace quorrel::pdfium_sys::extensions {

// PDFium's own marker for "no code".
unsigned int FPDFText_GetCharCode(FPDF_TEXTPAGE, int) { return 0xFFFFFFFFU; }
int FPDFFont_GetType(FPDF_FONT) { return -1; }
FPDF_BOOL FPDFFont_GetGlyphWidthFromCharCode(FPDF_FONT, uint32_t, float, float*) { return 0; }
FPDF_GLYPHPATH FPDFFont_GetGlyphPathFromCharCode(FPDF_FONT, uint32_t, float) { return nullptr; }
FPDF_BOOL FPDFFont_HasToUnicode(FPDF_FONT) { return 0; }
size_t FPDFFont_GetCharGlyphName(FPDF_FONT, uint32_t, char*, size_t) { return 0; }
size_t FPDFFont_GetEncoding(FPDF_FONT, char*, size_t) { return 0; }
int FPDFFont_GetCharGlyphIndex(FPDF_FONT, uint32_t) { return -1; }
int FPDFAnnot_GetObjNum(FPDF_ANNOTATION) { return -1; }
int FPDF_StructElement_GetChildObjNum(FPDF_STRUCTELEMENT, int) { return -1; }

}  // namespace quorrel::pdfium_sys::extensions
