// Page boxes read from the PDF's objects: the media box a page inherits from its page tree, with
// its numbers as written in the file. PDFium sees only a page's own /MediaBox and hands boxes out
// as 32-bit floats; this reader supplies what it cannot.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "base/geometry/geometry.h"

class QPDF;
class QPDFObjGen;

namespace zyvocr::platform::pdfkit {

// Corners in any order, standardised; an empty box (no width or no height) or a missing one is
// the US Letter page 0 0 612 792, the rule PDFium draws pages by.
inline base::Rect normalizedMediaBox(const std::optional<base::Rect>& box) {
  if (box) {
    const base::Rect r{box->minX(), box->minY(), box->maxX() - box->minX(), box->maxY() - box->minY()};
    if (r.width > 0 && r.height > 0) return r;
  }
  return {0, 0, 612, 792};
}

// Reads the file's objects with a reader of its own, opened on first use and kept open, or through
// a reader of the same file its owner already holds. Not thread-safe: its owner serialises calls.
class PageBoxReader {
 public:
  explicit PageBoxReader(std::filesystem::path path);
  // Reads through `reader`, open on the same file and not changed while boxes are read: a second
  // reader would hold every page's objects a second time. With `pages`, the reader finds the pages
  // there rather than through its page tree (see EditableDocument::pageObjects).
  explicit PageBoxReader(std::shared_ptr<QPDF> reader, std::shared_ptr<const std::vector<QPDFObjGen>> pages = nullptr);
  ~PageBoxReader();
  PageBoxReader(const PageBoxReader&) = delete;
  PageBoxReader& operator=(const PageBoxReader&) = delete;

  // The /MediaBox of the page at `index` (from 0), its own or inherited through /Parent, as
  // written (corners not yet standardised). Nothing when the file cannot be read this way, its
  // page count is not `expectedPageCount`, or the page has no /MediaBox.
  std::optional<base::Rect> mediaBox(int index, int expectedPageCount);

 private:
  struct State;
  std::filesystem::path path_;
  std::unique_ptr<State> state_;
  [[maybe_unused]] bool failed_ = false;  // unused where PDFium alone gives the boxes
};

}  // namespace zyvocr::platform::pdfkit
