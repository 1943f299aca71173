// What reading, drawing and taking the text of one page makes PDFium do, counted from the page's
// objects through qpdf, every use of a form and every Type3 glyph shown counted as often as it is
// drawn: the page limits (page_limits.h) are checked against it. Kept to C++17 and free of qpdf's
// headers: the wrapper's headers include it.
#pragma once

#include <cstdint>
#include <memory>

class QPDFObjectHandle;
class QPDFObjGen;

namespace quorrel::pdfium {

// Every count saturates at the largest value.
struct PageCost {
  // Form invocations of the page's content, through the forms they draw (not through glyphs).
  std::uint64_t formUses = 0;
  // Decoded content PDFium reads to load the page: its content streams and the forms they draw,
  // each as often as it is drawn.
  std::uint64_t loadBytes = 0;
  // Forms and Type3 glyphs drawing the page runs, through forms and glyph procedures alike.
  std::uint64_t drawingRuns = 0;
  // Decoded content drawing the page runs: loadBytes and the glyph procedures, as often as drawn.
  std::uint64_t drawnBytes = 0;
  // Characters the page's text layer may hold at most: the bytes each text-showing operator of
  // the page and its forms shows, times the longest ToUnicode string its font gives one code.
  std::uint64_t textCharacters = 0;
};

// Counts the pages of one document, each distinct stream, font and form read once for all of them.
// Objects are read as qpdf reads them; any error of qpdf's is thrown.
class PageCostCounter {
 public:
  PageCostCounter();
  ~PageCostCounter();
  PageCostCounter(const PageCostCounter&) = delete;
  PageCostCounter& operator=(const PageCostCounter&) = delete;

  // The cost of a page dictionary drawn with `resources` (its own, or those it inherits from the
  // page tree node `resourcesHolder`).
  PageCost count(QPDFObjectHandle page, QPDFObjectHandle resources, QPDFObjGen resourcesHolder);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quorrel::pdfium
