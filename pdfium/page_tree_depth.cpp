/*
 * Walks the page tree with an explicit stack of node and depth pairs, and asks qpdf for its page
 * list only after that walk passes.
 */
#include "pdfium/page_tree_depth.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <set>
#include <utility>
#include <vector>

namespace quorrel::pdfium {

namespace {

bool withinDepth(QPDF& qpdf) {
  std::vector<std::pair<QPDFObjectHandle, int>> open;
  std::set<QPDFObjGen> seen;
  open.emplace_back(qpdf.getRoot().getKey("/Pages"), 0);
  while (!open.empty()) {
    auto [node, depth] = std::move(open.back());
    open.pop_back();
    if (!node.isDictionary()) continue;
    // A node reached again (a cycle, or a kid listed twice) adds no depth.
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second) continue;
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!kids.isArray()) continue;
    const int count = kids.getArrayNItems();
    // Kids would lie one level down: a node at depth 999 may have them, one at 1000 fails with
    // even one entry of any type, though an empty array passes.
    if (count > 0 && depth >= kMaxPageTreeDepth) return false;
    for (int i = 0; i < count; ++i) open.emplace_back(kids.getArrayItem(i), depth + 1);
  }
  return true;
}

}  // namespace

const std::vector<QPDFObjectHandle>* pages_within_depth(QPDF& qpdf) {
  if (!withinDepth(qpdf)) return nullptr;
  // The list belongs to the QPDF object, so the pointer must not outlive it.
  return &qpdf.getAllPages();
}

}  // namespace quorrel::pdfium
