/*
 * Finds pages by a depth-first walk of the page tree that pauses as soon as the requested index is
 * listed. The pages found so far and a stack of open nodes, each with its next kid, are kept
 * between calls, so a later request continues where the last one stopped and an earlier index is
 * answered from the list. The same state can be saved as object numbers and given to a new walk.
 */
#include "pdfium/page_list.h"

#include <qpdf/QPDF.hh>

#include "pdfium/page_tree_depth.h"

namespace quorrel::pdfium {

PageList::PageList(QPDF& qpdf, const Position* from) : qpdf_(qpdf) {
  if (from != nullptr) {
    for (const QPDFObjGen& page : from->found) {
      // A null entry still takes up an index, so the pages after it keep their numbers.
      found_.push_back(page.isIndirect() ? qpdf_.getObject(page) : QPDFObjectHandle::newNull());
    }
    for (const auto& [node, next] : from->open) open_.push_back({qpdf_.getObject(node), next});
    done_ = from->done;
    return;
  }
  QPDFObjectHandle root = qpdf_.getRoot().getKey("/Pages");
  if (!root.isDictionary()) {
    done_ = true;
  } else if (!root.getKey("/Kids").isArray()) {
    // A tree of one node without kids is its own one page.
    found_.push_back(root);
    done_ = true;
  } else {
    open_.push_back({root, 0});
  }
}

QPDFObjectHandle PageList::at(int index) {
  if (index < 0) return QPDFObjectHandle::newNull();
  while (static_cast<std::size_t>(index) >= found_.size() && !done_) {
    if (open_.empty()) {
      done_ = true;
      break;
    }
    Level& level = open_.back();
    QPDFObjectHandle kids = level.node.getKey("/Kids");
    if (!kids.isArray() || level.next >= kids.getArrayNItems()) {
      open_.pop_back();
      continue;
    }
    // The kid counter moves on before anything is pushed: pushing onto open_ may reallocate it and
    // leave `level` dangling, and on return the walk must resume at the following kid.
    QPDFObjectHandle kid = kids.getArrayItem(level.next++);
    if (!kid.isDictionary()) {
      found_.push_back(QPDFObjectHandle::newNull());
    } else if (kid.isIndirect() && level.node.isIndirect() && kid.getObjGen() == level.node.getObjGen()) {
      // Unlike a kid that is no dictionary, this one takes no index.
      continue;
    } else if (!kid.hasKey("/Kids")) {
      found_.push_back(kid);
    } else if (static_cast<int>(open_.size()) > kMaxPageTreeDepth) {
      // PDFium stops reading the tree altogether at its depth bound.
      done_ = true;
    } else {
      open_.push_back({kid, 0});
    }
  }
  if (static_cast<std::size_t>(index) >= found_.size()) return QPDFObjectHandle::newNull();
  return found_[static_cast<std::size_t>(index)];
}

bool PageList::position(Position& out) const {
  out = Position{};
  for (QPDFObjectHandle page : found_) {
    // A direct page has no object number to find it by again, so the whole position is refused; a
    // null place is saved as (0, 0), which the constructor turns back into null.
    if (!page.isNull() && !page.isIndirect()) return false;
    out.found.push_back(page.isNull() ? QPDFObjGen() : page.getObjGen());
  }
  for (const Level& level : open_) {
    QPDFObjectHandle node = level.node;
    if (!node.isIndirect()) return false;
    out.open.emplace_back(node.getObjGen(), level.next);
  }
  out.done = done_;
  return true;
}

}  // namespace quorrel::pdfium
