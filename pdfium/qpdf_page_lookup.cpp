#include "pdfium/qpdf_page_lookup.h"

#include <qpdf/QPDF.hh>

#include <climits>
#include <set>
#include <utility>

#include "pdfium/page_tree_depth.h"

namespace quorrel::pdfium {

namespace {

// A node of the tree, as PDFium tells one from a page: a dictionary with kids.
bool isNode(QPDFObjectHandle object) { return object.isDictionary() && object.hasKey("/Kids"); }

std::optional<long long> nodeCount(QPDFObjectHandle node) {
  QPDFObjectHandle count = node.getKey("/Count");
  if (!count.isInteger() || count.getIntValue() < 0) return std::nullopt;
  return count.getIntValue();
}

}  // namespace

std::optional<int> PageTreeIndex::count() {
  QPDFObjectHandle root = qpdf_.getRoot().getKey("/Pages");
  if (!isNode(root)) return std::nullopt;
  const std::optional<long long> count = nodeCount(root);
  if (!count || *count > INT_MAX) return std::nullopt;
  return static_cast<int>(*count);
}

const std::vector<long long>* PageTreeIndex::kidCounts(QPDFObjectHandle node, long long count) {
  // Only an indirect node has a name to be remembered by; a direct one is read each time.
  const QPDFObjGen key = node.isIndirect() ? node.getObjGen() : QPDFObjGen();
  auto known = kidCounts_.find(key);
  if (known != kidCounts_.end() && node.isIndirect()) return known->second ? &*known->second : nullptr;
  std::optional<std::vector<long long>> counts;
  QPDFObjectHandle kids = node.getKey("/Kids");
  if (kids.isArray()) {
    const int size = kids.getArrayNItems();
    // As many kids as pages: each kid is one page (checked for the kid taken on the way down), and
    // none of the others needs reading.
    counts.emplace(static_cast<std::size_t>(size), 1);
    if (size != count) {
      long long total = 0;
      for (int i = 0; i < size && counts; ++i) {
        QPDFObjectHandle kid = kids.getArrayItem(i);
        // PDFium passes over a kid that is no dictionary.
        const std::optional<long long> pages = isNode(kid) ? nodeCount(kid) : kid.isDictionary() ? 1 : 0;
        if (!pages || *pages > LLONG_MAX - total) {
          counts.reset();
          break;
        }
        (*counts)[static_cast<std::size_t>(i)] = *pages;
        total += *pages;
      }
      if (counts && total != count) counts.reset();
    }
  }
  auto& slot = kidCounts_[key];
  slot = std::move(counts);
  return slot ? &*slot : nullptr;
}

std::optional<LocatedPage> PageTreeIndex::locate(int index) {
  QPDFObjectHandle node = qpdf_.getRoot().getKey("/Pages");
  LocatedPage found;
  std::set<QPDFObjGen> onTheWay;
  long long remaining = index;
  if (index < 0) return std::nullopt;
  for (int depth = 0;; ++depth) {
    if (!isNode(node)) {
      if (!node.isDictionary() || remaining != 0) return std::nullopt;
      found.page = node;
      return found;
    }
    if (node.isIndirect() && !onTheWay.insert(node.getObjGen()).second) return std::nullopt;
    const std::optional<long long> count = nodeCount(node);
    if (!count || remaining >= *count || depth >= kMaxPageTreeDepth) return std::nullopt;
    // The nearest node that sets an attribute gives it.
    for (auto [name, slot] : {std::pair{"/Resources", &found.resources}, std::pair{"/MediaBox", &found.mediaBox},
                              std::pair{"/CropBox", &found.cropBox}, std::pair{"/Rotate", &found.rotate}}) {
      if (node.hasKey(name)) *slot = node.getKey(name);
    }
    const std::vector<long long>* counts = kidCounts(node, *count);
    if (counts == nullptr) return std::nullopt;
    std::size_t kid = 0;
    while (kid < counts->size() && remaining >= (*counts)[kid]) remaining -= (*counts)[kid++];
    if (kid == counts->size()) return std::nullopt;
    QPDFObjectHandle next = node.getKey("/Kids").getArrayItem(static_cast<int>(kid));
    // A kid taken as one page without reading it must be one.
    if ((*counts)[kid] == 1 && isNode(next) && nodeCount(next) != 1) return std::nullopt;
    node = next;
  }
}

}  // namespace quorrel::pdfium
