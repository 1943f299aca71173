// A depth bound on page trees, checked before qpdf lists a document's pages: qpdf walks the tree
// by recursion, so a tree a million levels deep (a file of one Kids entry per level) overflows the
// stack, or takes minutes, in its page listing. PDFium reads no deeper than about a thousand
// levels either. Kept to C++17: qpdf's sources include it.
#pragma once

#include <vector>

class QPDF;
class QPDFObjectHandle;

namespace quorrel::pdfium {

// The deepest node the page tree may have; the catalog's /Pages node has depth 0.
inline constexpr int kMaxPageTreeDepth = 1000;

// The document's pages as qpdf lists them, once no node of its page tree lies deeper than
// kMaxPageTreeDepth; null for a deeper tree, whose pages are never listed. The tree is walked from
// the catalog's /Pages without recursion, each node once (a tree qpdf cannot reach at all is left
// to qpdf's own reading); qpdf keeps its list, so asking again copies nothing. Every reader that
// lists a document's pages through qpdf asks here. Throws what qpdf throws while reading the
// objects.
const std::vector<QPDFObjectHandle>* pages_within_depth(QPDF& qpdf);

}  // namespace quorrel::pdfium
