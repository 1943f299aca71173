/*
 * Answers a range query by asking the loaded library about one character at a time through the
 * shared entry-point table, packing the results from infos[0] on.
 */
#include "pdfium/tests/char_info_batch.h"

#include "pdfium/sys/dynamic.h"
#include "pdfium/text_page.h"

namespace quorrel::pdfium::testing {

int batchFromSingleCalls(FPDF_TEXTPAGE textPage, int start, int count, FPDF_CHARINFO* infos) {
  const auto& api = pdfium_sys::dynamic::pdfium();
  const int total = api.FPDFText_CountChars(textPage);
  int filled = 0;
  // With 10 characters, start 8 and count 5, this fills two records and returns 2; a negative
  // start fills none.
  for (int index = start; index >= 0 && index < total && filled < count; ++index, ++filled) {
    FPDF_CHARINFO& info = infos[filled];
    info = FPDF_CHARINFO{};
    info.text_object = api.FPDFText_GetTextObject(textPage, index);
    api.FPDFText_GetCharBox(textPage, index, &info.char_left, &info.char_right, &info.char_bottom, &info.char_top);
    api.FPDFText_GetLooseCharBox(textPage, index, &info.loose_box);
    info.unicode = api.FPDFText_GetUnicode(textPage, index);
    info.char_code = api.FPDFText_GetCharCode(textPage, index);
    // Generated wins when both tests hold; comparing with 1 keeps any other answer out of both
    // kinds.
    info.char_type = api.FPDFText_IsGenerated(textPage, index) == 1            ? kCharGenerated
                     : api.FPDFText_HasUnicodeMapError(textPage, index) == 1 ? kCharUnicodeMapError
                                                                              : 0;
    info.render_mode = info.text_object != nullptr ? api.FPDFTextObj_GetTextRenderMode(info.text_object) : -1;
  }
  return filled;
}

}  // namespace quorrel::pdfium::testing
