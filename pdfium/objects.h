// Facts PDFium's public interface does not give, read from the document's own objects: qpdf over
// the copy PDFium saves of an open document (its repairs included, decrypted, object numbers
// kept). A document's copy is read at its first question and dropped when the document changes or
// closes. Everything runs under the PDFium lock.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pdfium/sys/types.h"

namespace quorrel::pdfium::objects {

// The /UserUnit of page `index`, a positive number; none when the page has none or the copy
// cannot be read.
std::optional<float> user_unit(FPDF_DOCUMENT document, int index);

// The object number of entry `annotIndex` of page `pageIndex`'s /Annots: 0 for a direct
// dictionary, -1 when there is no such entry or the copy cannot be read.
int annotation_object_number(FPDF_DOCUMENT document, int pageIndex, int annotIndex);

// What a font dictionary says of itself. `type`: 0 unknown, 1 Type1, 2 TrueType, 3 Type3, 4 Type0
// over CIDFontType0, 5 Type0 over CIDFontType2, 6 MMType1. `encoding`: the /Encoding name, else
// an encoding dictionary's /BaseEncoding, else a Type0 font's CMap name; empty when implicit.
struct FontFacts {
  int type = 0;
  std::string encoding;
  bool hasToUnicode = false;
};

// The facts of the font named `baseFont` (as PDFium reports it: no subset tag) among the fonts page `pageIndex`
// draws with (its resources and those of its forms); none when no font matches or matching fonts
// disagree.
std::optional<FontFacts> font_facts(FPDF_DOCUMENT document, int pageIndex, const std::string& baseFont);

// For the structure element reached from the structure tree root by the kid positions `path`:
// the object number kid `kid` refers to when it is an object reference, else -1.
int structure_kid_object_number(FPDF_DOCUMENT document, const std::vector<int>& path, int kid);

// Drops what was read of the document.
void forget_document(FPDF_DOCUMENT document);

}  // namespace quorrel::pdfium::objects
