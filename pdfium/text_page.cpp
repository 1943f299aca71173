#include "pdfium/text_page.h"

#include <algorithm>
#include <vector>

#include "pdfium/sys/dynamic.h"

namespace quorrel::pdfium {

using pdfium_sys::dynamic::pdfium;

void detail::CloseTextPage::operator()(FPDF_TEXTPAGE textPage) const { pdfium().FPDFText_ClosePage(textPage); }

int TextPage::char_count() const { return std::max(0, pdfium().FPDFText_CountChars(handle_.get())); }

char32_t TextPage::unicode(int index) const {
  return static_cast<char32_t>(pdfium().FPDFText_GetUnicode(handle_.get(), index));
}

namespace {

// Appends one character, joining a low surrogate to the high surrogate before it.
void appendJoined(std::u32string& text, char32_t c) {
  if (c == 0) return;
  if (c >= 0xDC00 && c <= 0xDFFF && !text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
    text.back() = 0x10000 + ((text.back() - 0xD800) << 10) + (c - 0xDC00);
    return;
  }
  text.push_back(c);
}

}  // namespace

std::u32string TextPage::text() const {
  // Read character by character: FPDFText_GetText leaves out code points above U+FFFF. A mapping
  // to such a code point may still come as two characters holding its UTF-16 surrogates; they are
  // joined here.
  std::u32string text;
  const int count = char_count();
  text.reserve(static_cast<std::size_t>(count));
  for (int index = 0; index < count; ++index) appendJoined(text, unicode(index));
  return text;
}

std::u32string TextPage::bounded_text(const PageRect& rect) const {
  const auto& api = pdfium();
  const int count = api.FPDFText_GetBoundedText(handle_.get(), rect.left, rect.top, rect.right, rect.bottom, nullptr, 0);
  if (count <= 0) return {};
  std::vector<unsigned short> units(static_cast<std::size_t>(count) + 1, 0);
  const int written =
      api.FPDFText_GetBoundedText(handle_.get(), rect.left, rect.top, rect.right, rect.bottom, units.data(), count + 1);
  units.resize(static_cast<std::size_t>(std::clamp(written, 0, count)));
  std::u32string text;
  for (const unsigned short unit : units) appendJoined(text, unit);
  return text;
}

}  // namespace quorrel::pdfium
