// Whether a source page's own text layer can be trusted as it stands: it holds text, and the
// parser's garble checks (broken font encodings, Unicode-map errors) find nothing wrong with the
// text a parse reads from the page, the text its form widgets show included.
// OCR of the rendered page often misreads what a born-digital page says correctly (dot leaders,
// small print), so a sound layer is kept rather than judged by the recognised lines.
#pragma once

#include "platform/pdfkit/document.h"

namespace zyvocr {

// False for a page without text items and for one whose text PDFium cannot read.
bool sourcePageTextIsSound(const platform::pdfkit::Page& page);

}  // namespace zyvocr
