// The text layer PDFium reads on one page.
#pragma once

#include <memory>
#include <string>

#include "pdfium/page.h"
#include "pdfium/sys/types.h"

namespace quorrel::pdfium {

namespace detail {
struct CloseTextPage {
  void operator()(FPDF_TEXTPAGE textPage) const;
};
}  // namespace detail

// The characters PDFium reads on one page, in its reading order, including those it generates
// (spaces and line breaks between text runs). Released before its page.
class TextPage {
 public:
  // 0 when PDFium reports an error.
  int char_count() const;
  // The code point of one character; 0 when PDFium knows none. A character mapped above U+FFFF
  // may come as two characters holding its UTF-16 surrogates.
  char32_t unicode(int index) const;
  // Every character with a known code point, in order, surrogate pairs joined.
  std::u32string text() const;
  // The characters PDFium finds inside a rectangle of page space (edges as in PageRect), in
  // reading order, surrogate pairs joined.
  std::u32string bounded_text(const PageRect& rect) const;
  FPDF_TEXTPAGE handle() const { return handle_.get(); }

 private:
  friend class Page;
  explicit TextPage(FPDF_TEXTPAGE handle) : handle_(handle) {}
  std::unique_ptr<fpdf_textpage_t__, detail::CloseTextPage> handle_;
};

}  // namespace quorrel::pdfium
