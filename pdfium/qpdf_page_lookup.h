// One page of a qpdf document found by walking down its page tree by the nodes' /Count, as PDF
// readers look a page up: only the nodes on the way (and, where a node's kids are not all pages,
// those kids) are read, so finding a page of a long document costs the tree's depth, not the
// document's length, where qpdf's own page list reads every page first. Kept to C++17: qpdf's
// sources include it.
#pragma once

#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <map>
#include <optional>
#include <vector>

class QPDF;

namespace quorrel::pdfium {

// A page and the attributes it inherits from the nodes above it (null where no node sets one;
// the page's own entries are not looked at).
struct LocatedPage {
  QPDFObjectHandle page;
  QPDFObjectHandle resources = QPDFObjectHandle::newNull();
  QPDFObjectHandle mediaBox = QPDFObjectHandle::newNull();
  QPDFObjectHandle cropBox = QPDFObjectHandle::newNull();
  QPDFObjectHandle rotate = QPDFObjectHandle::newNull();
};

// Looks pages up in one qpdf document, remembering the kid counts it read.
class PageTreeIndex {
 public:
  explicit PageTreeIndex(QPDF& qpdf) : qpdf_(qpdf) {}

  // The page count the root node gives; none when it gives none.
  std::optional<int> count();
  // Page `index` (0-based). None when the tree does not lead to it soundly: a node whose /Count is
  // not its kids' pages added up (a page counts 1, a node its /Count), a node met twice on the way,
  // a node deeper than kMaxPageTreeDepth. Throws what qpdf throws while reading the objects.
  std::optional<LocatedPage> locate(int index);

 private:
  // The pages under each kid of `node`, which counts `count`; none when they do not add up to it.
  const std::vector<long long>* kidCounts(QPDFObjectHandle node, long long count);

  QPDF& qpdf_;
  std::map<QPDFObjGen, std::optional<std::vector<long long>>> kidCounts_;
};

}  // namespace quorrel::pdfium
