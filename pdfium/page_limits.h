// The limits on what one page may make PDFium do, checked before PDFium does it: a few kilobytes of
// hostile content can decode to gigabytes, draw a form a trillion times, map each character to
// thousands, or nest Type3 glyphs without end. A page past a limit is refused with a message that
// names it and the limit; the other pages of its document stay readable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pdfium/error.h"

namespace quorrel::pdfium {

// The most a page's content streams, with the Form XObjects and Type3 glyph procedures they draw
// (each once), may decode to together; and the most the content PDFium reads for the page may come
// to with every use of a form counted (64 MiB). PDFium holds a page's whole decoded content while
// it reads it; flate-bomb-content.pdf's 1 MB inflates to gigabytes.
inline constexpr std::uint64_t kMaxPageContentBytes = 67'108'864;

// The most form invocations a page's content may make, counted through the nesting (a form drawn
// ten times by a form drawn ten times counts a hundred). PDFium makes a form object, about 6 KB,
// for every use: form-xobject-bomb.pdf's twelve levels of ten make 10^12; 100,000 uses of a small
// form took 600 MB to draw and more than a gigabyte to parse, 10,000 took 100 MB.
inline constexpr std::uint64_t kMaxPageFormUses = 50'000;

// The most Type3 glyphs and forms drawing one page may run, counted through the nesting of glyph
// procedures that show other Type3 glyphs and of forms. PDFium draws a million in about a second;
// type3-glyph-bomb.pdf nests eight levels of ten, type3-glyph-bomb-wide.pdf four of 2,000.
inline constexpr std::uint64_t kMaxPageDrawingRuns = 1'000'000;

// The most characters a page's text layer may hold: PDFium keeps a record of about 200 bytes for
// every UTF-16 unit a character maps to, and font-garbage-tounicode-bomb.pdf maps each of its
// 1,900 codes to 5,000 units. Counted before the text layer is made, as the bytes each text-showing
// operator shows times the longest string the font's ToUnicode map gives one code, so it can only
// overstate; a dense page shows some ten thousand characters.
inline constexpr std::uint64_t kMaxPageTextCharacters = 1'000'000;

enum class PageLimit {
  contentBytes,    // loading the page, or drawing it: kMaxPageContentBytes
  formUses,        // loading the page: kMaxPageFormUses
  drawingRuns,     // drawing the page: kMaxPageDrawingRuns
  textCharacters,  // making its text layer: kMaxPageTextCharacters
};

// The message of a page refused for passing `limit`; `index` is 0-based, `where` names the file
// when not empty:
//   contentBytes    "The content of page <n>[ in <where>] is larger than the limit of 64 MiB."
//   formUses        "The content of page <n>[ in <where>] draws forms more than the limit of 50000 times."
//   drawingRuns     "Drawing page <n>[ in <where>] runs Type3 glyphs and forms more than the limit of
//                    1000000 times."
//   textCharacters  "The text of page <n>[ in <where>] is longer than the limit of 1000000 characters."
std::string page_limit_message(PageLimit limit, int index, std::string_view where = {});

// The error of an operation refused because its page passes a limit: its text is the message
// above without a file; callers that know the file say it again with page_limit_message.
class PageLimitError : public PdfiumError {
 public:
  PageLimitError(Kind kind, PageLimit limit, int index)
      : PdfiumError(kind, page_limit_message(limit, index)), limit_(limit), index_(index) {}
  PageLimit limit() const { return limit_; }
  // 0-based.
  int index() const { return index_; }

 private:
  PageLimit limit_;
  int index_;
};

}  // namespace quorrel::pdfium
