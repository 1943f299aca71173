// A document's pages as PDFium finds them, walked through qpdf from the catalog's /Pages node only
// as far as the page asked for: a page near the start of a long document costs a few nodes, not
// the whole tree. PDFium counts every kid without /Kids as a page (a kid that is no dictionary holds
// a place without one), skips a node listed as its own kid, and reads no deeper than
// kMaxPageTreeDepth; this walk does the same, so the page it gives at an index is the page PDFium
// loads there. Kept to C++17: qpdf's sources include it.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

class QPDF;

namespace quorrel::pdfium {

class PageList {
 public:
  // Where a walk stands, by object numbers, so that a later read of the same unchanged file takes
  // it up instead of walking again from the start.
  struct Position {
    std::vector<QPDFObjGen> found;                // (0, 0) where a kid held no page
    std::vector<std::pair<QPDFObjGen, int>> open;  // nodes being walked and their next kid
    bool done = false;
  };

  // Starts at `qpdf`'s catalog, or, with `from`, where an earlier walk of the same file stood.
  // Throws what qpdf throws.
  explicit PageList(QPDF& qpdf, const Position* from = nullptr);

  // The dictionary of page `index` (from 0); null when PDFium finds no page there. Throws what qpdf
  // throws while it reads the tree.
  QPDFObjectHandle at(int index);
  // Where the walk stands now; false when a node on its way is a direct object (not numbered).
  bool position(Position& out) const;
  // How many places the walk has listed so far.
  std::size_t listed() const { return found_.size(); }

 private:
  struct Level {
    QPDFObjectHandle node;
    int next = 0;
  };
  QPDF& qpdf_;
  std::vector<QPDFObjectHandle> found_;
  std::vector<Level> open_;
  bool done_ = false;
};

}  // namespace quorrel::pdfium
