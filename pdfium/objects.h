// Facts PDFium's public interface does not give, read from the document's own objects: qpdf over
// the copy PDFium saves of an open document (its repairs included, decrypted, object numbers
// kept). A document's copy is read at its first question and dropped when the document changes or
// closes. Everything runs under the PDFium lock.
#pragma once

#include <optional>

#include "pdfium/sys/types.h"

namespace quorrel::pdfium::objects {

// The /UserUnit of page `index`, a positive number; none when the page has none or the copy
// cannot be read.
std::optional<float> user_unit(FPDF_DOCUMENT document, int index);

// The object number of entry `annotIndex` of page `pageIndex`'s /Annots: 0 for a direct
// dictionary, -1 when there is no such entry or the copy cannot be read.
int annotation_object_number(FPDF_DOCUMENT document, int pageIndex, int annotIndex);

// Drops what was read of the document.
void forget_document(FPDF_DOCUMENT document);

}  // namespace quorrel::pdfium::objects
