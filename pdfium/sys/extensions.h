// Our own answers for the table's extension slots: names no public PDFium build exports. The
// loader puts these in a slot only when the loaded library lacks the name. Each has the slot's C
// signature. Codes, widths and outlines come from the probe (codes and widths mostly from its font
// sheets); font facts, object numbers and user units from the document's own objects. Glyph names
// and indices still answer "none" (0, -1).
#pragma once

#include "pdfium/sys/dynamic.h"

namespace quorrel::pdfium_sys::extensions {

#define QUORREL_PDFIUM_EXTENSION_DECL_required(name, ret, params)
#define QUORREL_PDFIUM_EXTENSION_DECL_optional(name, ret, params)
#define QUORREL_PDFIUM_EXTENSION_DECL_extension(name, ret, params) ret name params;
#define QUORREL_PDFIUM_EXTENSION_DECL(name, slot, ret, params) QUORREL_PDFIUM_EXTENSION_DECL_##slot(name, ret, params)
QUORREL_PDFIUM_ENTRY_POINTS(QUORREL_PDFIUM_EXTENSION_DECL)

// Optional slots our layer fills when the library lacks the name.
float FPDFPage_GetUserUnit(FPDF_PAGE page);

// Stand in for the library's own annotation getters while our layer serves FPDFAnnot_GetObjNum:
// they call the library's and note which page and /Annots position each handle came from.
FPDF_ANNOTATION FPDFPage_GetAnnot(FPDF_PAGE page, int index);
void FPDFPage_CloseAnnot(FPDF_ANNOTATION annot);

// Likewise for the structure tree getters while our layer serves FPDF_StructElement_GetChildObjNum:
// each element handle is noted with its page and its kid positions from the root.
FPDF_STRUCTTREE FPDF_StructTree_GetForPage(FPDF_PAGE page);
void FPDF_StructTree_Close(FPDF_STRUCTTREE struct_tree);
FPDF_STRUCTELEMENT FPDF_StructTree_GetChildAtIndex(FPDF_STRUCTTREE struct_tree, int index);
FPDF_STRUCTELEMENT FPDF_StructElement_GetChildAtIndex(FPDF_STRUCTELEMENT struct_element, int index);

// Stands in for the library's page flattening while our layer serves character codes: a page that
// was flattened tells its document's probe that the document changed.
int FPDFPage_Flatten(FPDF_PAGE page, int nFlag);

}  // namespace quorrel::pdfium_sys::extensions
