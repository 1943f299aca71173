/*
 * Copies a page's PDF structure tree out of PDFium in two shapes: nested records with attributes
 * and object numbers, and a flat list of nodes with boxes on the page. Both walks use an explicit
 * stack, a set of elements already met and a depth limit, so a cyclic or very deep tree cannot run
 * on or exhaust the call stack. The flat walk first collects a box per marked-content id from the
 * page's objects, then joins those boxes through the ids its nodes list. Element handles are used
 * only while the tree that gave them is open.
 */
#include "pdfium/struct_tree.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_set>
#include <utility>

#include "base/unicode/convert.h"
#include "pdfium/sys/dynamic.h"
#include "pdfium/wide_text.h"

namespace quorrel::pdfium {

using pdfium_sys::dynamic::pdfium;

namespace {

constexpr int kBoolean = 1;  // FPDF_OBJECT_BOOLEAN
constexpr int kNumber = 2;   // FPDF_OBJECT_NUMBER
constexpr int kString = 3;   // FPDF_OBJECT_STRING
constexpr int kName = 4;     // FPDF_OBJECT_NAME

// Closes the tree when its owner leaves scope. A unique_ptr does not run its deleter on null, so a
// page without a tree never gets here.
struct CloseTree {
  void operator()(FPDF_STRUCTTREE tree) const { pdfium().FPDF_StructTree_Close(tree); }
};
using Tree = std::unique_ptr<fpdf_structtree_t__, CloseTree>;

// An element text: none when absent or empty. Every trailing terminator unit is dropped.
template <class Getter>
std::optional<std::string> elementText(Getter getter, FPDF_STRUCTELEMENT element) {
  auto text = wide_text::read(
      [&](FPDF_WCHAR* buffer, unsigned long length) { return getter(element, buffer, length); },
      {.minimum = 2, .dropAllTerminators = true});
  if (text && text->empty()) return std::nullopt;
  return text;
}

// The ids the element lists by index, each when 0 or more, duplicates kept.
std::vector<std::int32_t> indexedIds(FPDF_STRUCTELEMENT element) {
  const auto& api = pdfium();
  std::vector<std::int32_t> ids;
  const int count = api.FPDF_StructElement_GetMarkedContentIdCount(element);
  // A negative count, PDFium's sign of failure, runs the loop zero times and leaves the list
  // empty.
  for (int index = 0; index < count; ++index) {
    if (const int id = api.FPDF_StructElement_GetMarkedContentIdAtIndex(element, index); id >= 0) ids.push_back(id);
  }
  return ids;
}

std::vector<FPDF_STRUCTELEMENT> roots(FPDF_STRUCTTREE tree, std::size_t* rootCount) {
  const int count = pdfium().FPDF_StructTree_CountChildren(tree);
  // Clamped because a negative count cast to an unsigned size would become huge. The number
  // includes roots whose handle turns out null below, so it can exceed the size of the returned
  // list.
  if (rootCount != nullptr) *rootCount = static_cast<std::size_t>(std::max(0, count));
  std::vector<FPDF_STRUCTELEMENT> elements;
  for (int index = 0; index < count; ++index) {
    if (FPDF_STRUCTELEMENT root = pdfium().FPDF_StructTree_GetChildAtIndex(tree, index)) elements.push_back(root);
  }
  return elements;
}

// The attribute key `index` of `attribute` with its value; none when either is unusable.
std::optional<std::pair<std::string, StructureAttributeValue>> readAttribute(FPDF_STRUCTELEMENT_ATTR attribute,
                                                                            int index) {
  const auto& api = pdfium();
  unsigned long length = 0;
  // Called twice: the first call, without a buffer, only reports the length to allocate, and the
  // second fills it.
  api.FPDF_StructElement_Attr_GetName(attribute, index, nullptr, 0, &length);
  if (length == 0) return std::nullopt;
  std::string name(length, '\0');
  unsigned long written = 0;
  if (api.FPDF_StructElement_Attr_GetName(attribute, index, name.data(), length, &written) == 0) return std::nullopt;
  // Cuts at the first terminator: six bytes holding "Width" and a NUL become five. Without a NUL,
  // find gives npos and min keeps the whole size. The value is looked up by this name next, so the
  // cut has to come first.
  name.resize(std::min(name.find('\0'), name.size()));
  if (!zyvocr::base::unicode::isValidUTF8(name)) return std::nullopt;
  FPDF_STRUCTELEMENT_ATTR_VALUE value = api.FPDF_StructElement_Attr_GetValue(attribute, name.c_str());
  if (value == nullptr) return std::nullopt;
  switch (api.FPDF_StructElement_Attr_GetType(value)) {
    case kString:
    case kName: {
      unsigned long bytes = 0;
      // Lengths here are in bytes while the buffer holds two-byte units: "Row" with its terminator
      // reports 8 bytes and needs 4 units. Under 2 bytes there is not even one unit to read.
      if (api.FPDF_StructElement_Attr_GetStringValue(value, nullptr, 0, &bytes) == 0 || bytes < 2) return std::nullopt;
      std::vector<FPDF_WCHAR> buffer(bytes / 2, 0);
      unsigned long got = 0;
      if (api.FPDF_StructElement_Attr_GetStringValue(value, buffer.data(), buffer.size() * 2, &got) == 0) {
        return std::nullopt;
      }
      // The in_place_index number selects the variant's alternative: 0 for a boolean, 1 for a
      // number, 2 for text. Reordering the alternatives of StructureAttributeValue means changing
      // these numbers too.
      return std::pair{std::move(name), StructureAttributeValue(std::in_place_index<2>,
                                                                wide_text::decode(buffer, got / 2, true))};
    }
    case kNumber: {
      float number = 0;
      if (api.FPDF_StructElement_Attr_GetNumberValue(value, &number) == 0) return std::nullopt;
      return std::pair{std::move(name), StructureAttributeValue(std::in_place_index<1>, number)};
    }
    case kBoolean: {
      FPDF_BOOL flag = 0;
      if (api.FPDF_StructElement_Attr_GetBooleanValue(value, &flag) == 0) return std::nullopt;
      return std::pair{std::move(name), StructureAttributeValue(std::in_place_index<0>, flag != 0)};
    }
    default: return std::nullopt;
  }
}

// One element without its children.
StructureElement readElement(FPDF_STRUCTELEMENT element) {
  const auto& api = pdfium();
  StructureElement record;
  record.element_type = read_element_type(element);
  record.id = elementText(api.FPDF_StructElement_GetID, element);
  record.actual_text = elementText(api.FPDF_StructElement_GetActualText, element);
  record.alt_text = read_alt_text(element);
  record.title = elementText(api.FPDF_StructElement_GetTitle, element);
  const int attributes = api.FPDF_StructElement_GetAttributeCount(element);
  for (int a = 0; a < attributes; ++a) {
    FPDF_STRUCTELEMENT_ATTR attribute = api.FPDF_StructElement_GetAttributeAtIndex(element, a);
    if (attribute == nullptr) continue;
    const int keys = api.FPDF_StructElement_Attr_GetCount(attribute);
    for (int key = 0; key < keys; ++key) {
      // When several attribute objects of one element carry the same key, the later one replaces
      // the earlier.
      if (auto entry = readAttribute(attribute, key)) record.attributes.insert_or_assign(std::move(entry->first), std::move(entry->second));
    }
  }
  record.marked_content_ids = indexedIds(element);
  return record;
}

// The whole subtrees of `rootElements`, walked with an explicit stack in pre-order. Each pending
// entry names the list its element goes into; that list was reserved for all its siblings, so it
// never moves while entries point into it.
std::vector<StructureElement> readSubtrees(const std::vector<FPDF_STRUCTELEMENT>& rootElements) {
  const auto& api = pdfium();
  std::vector<StructureElement> result;
  result.reserve(rootElements.size());
  struct Pending {
    FPDF_STRUCTELEMENT element;
    StructureElement* parent;  // null for a root
    int depth;                 // 1 for a root
  };
  std::vector<Pending> pending;
  // Pushed last to first so that the first root is popped first. With roots A and B, A comes off
  // the stack, its children go on above B, and B waits until A's whole subtree is done.
  for (auto it = rootElements.rbegin(); it != rootElements.rend(); ++it) pending.push_back({*it, nullptr, 1});
  std::unordered_set<FPDF_STRUCTELEMENT> seen;
  while (!pending.empty()) {
    const Pending next = pending.back();
    pending.pop_back();
    // An element reachable by several paths is recorded once, where it is popped first; this also
    // ends cycles.
    if (!seen.insert(next.element).second) continue;
    std::vector<StructureElement>& siblings = next.parent != nullptr ? next.parent->children : result;
    // The reference stays valid through the walk because an entry adds at most one record to its
    // list, which was reserved for that many.
    StructureElement& record = siblings.emplace_back(readElement(next.element));
    const int kids = api.FPDF_StructElement_CountChildren(next.element);
    std::vector<FPDF_STRUCTELEMENT> children;
    for (int kid = 0; kid < kids; ++kid) {
      if (FPDF_STRUCTELEMENT child = api.FPDF_StructElement_GetChildAtIndex(next.element, kid)) {
        // Only an early filter: a child listed twice, or reached elsewhere before its turn, still
        // gets pushed and is dropped when popped. The reservation may then be larger than needed,
        // never smaller.
        if (!seen.contains(child)) children.push_back(child);
      } else if (const int number = api.FPDF_StructElement_GetChildObjNum(next.element, kid); number >= 0) {
        record.object_numbers.push_back(number);
      }
    }
    // Placed after the kid loop so that an element at the depth limit keeps its object numbers and
    // loses only its child elements.
    if (next.depth >= kMaxStructureDepth) continue;
    record.children.reserve(children.size());
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back({*it, &record, next.depth + 1});
  }
  return result;
}

}  // namespace

std::string read_element_type(FPDF_STRUCTELEMENT element) {
  return elementText(pdfium().FPDF_StructElement_GetType, element).value_or("");
}

std::optional<std::string> read_alt_text(FPDF_STRUCTELEMENT element) {
  return elementText(pdfium().FPDF_StructElement_GetAltText, element);
}

// Joins the bounds of the page objects sharing a marked-content id into one box per id, in the
// coordinates of the viewport transform. It visits the objects the page lists directly and does
// not descend into form objects.
McidBoxes collect_mcid_bboxes(const Page& page, const Edges& viewBox) {
  const auto& api = pdfium();
  const ViewportTransform transform = page.viewport_transform(viewBox);
  McidBoxes boxes;
  const int count = api.FPDFPage_CountObjects(page.handle());
  for (int index = 0; index < count; ++index) {
    FPDF_PAGEOBJECT object = api.FPDFPage_GetObject(page.handle(), index);
    if (object == nullptr) continue;
    const int mcid = api.FPDFPageObj_GetMarkedContentID(object);
    if (mcid < 0) continue;
    float left = 0, bottom = 0, right = 0, top = 0;
    if (api.FPDFPageObj_GetBounds(object, &left, &bottom, &right, &top) == 0) continue;
    const Point a = transform.apply(left, bottom);
    const Point b = transform.apply(right, top);
    // The transform may flip an axis, so the corners are sorted again. If it maps y to 800 - y, a
    // bottom of 700 and a top of 720 become 100 and 80, stored as 80 to 100.
    const std::array<float, 4> box = {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.x, b.x),
                                      std::fmax(a.y, b.y)};
    const auto [at, inserted] = boxes.try_emplace(mcid, box);
    // The id already has a box, which grows to hold both: 10 to 50 and 40 to 90 give 10 to 90.
    if (!inserted) {
      auto& kept = at->second;
      kept = {std::fmin(kept[0], box[0]), std::fmin(kept[1], box[1]), std::fmax(kept[2], box[2]),
              std::fmax(kept[3], box[3])};
    }
  }
  return boxes;
}

std::vector<StructNode> Page::struct_tree(const Edges& viewBox) const {
  const auto& api = pdfium();
  const Tree tree(api.FPDF_StructTree_GetForPage(handle()));
  if (!tree) return {};
  // Collected once, after the check for a tree, so a page without one skips the pass over its
  // objects.
  const McidBoxes boxes = collect_mcid_bboxes(*this, viewBox);
  std::vector<StructNode> nodes;
  const std::vector<FPDF_STRUCTELEMENT> rootElements = roots(tree.get(), nullptr);
  std::vector<std::pair<FPDF_STRUCTELEMENT, int>> pending;  // element, depth
  for (auto it = rootElements.rbegin(); it != rootElements.rend(); ++it) pending.emplace_back(*it, 1);
  std::unordered_set<FPDF_STRUCTELEMENT> seen;
  while (!pending.empty()) {
    const FPDF_STRUCTELEMENT element = pending.back().first;
    const int depth = pending.back().second;
    pending.pop_back();
    if (!seen.insert(element).second) continue;
    StructNode node;
    node.role = read_element_type(element);
    node.alt_text = read_alt_text(element);
    node.mcids = indexedIds(element);
    // Checks only the ids added through it; duplicates from the indexed list stay. Indexed ids 3
    // and 3, an own id of 3 and a kid's id of 5 give 3, 3, 5.
    const auto addOnce = [&node](int id) {
      if (id >= 0 && std::find(node.mcids.begin(), node.mcids.end(), id) == node.mcids.end()) node.mcids.push_back(id);
    };
    addOnce(api.FPDF_StructElement_GetMarkedContentID(element));
    const int kids = api.FPDF_StructElement_CountChildren(element);
    for (int kid = 0; kid < kids; ++kid) addOnce(api.FPDF_StructElement_GetChildMarkedContentID(element, kid));
    for (const std::int32_t id : node.mcids) {
      const auto found = boxes.find(id);
      // An id without a box adds nothing, and a node whose ids all lack one keeps an empty bbox. A
      // repeated id does no harm, since joining a box with itself changes nothing.
      if (found == boxes.end()) continue;
      const auto& box = found->second;
      node.bbox = node.bbox ? std::array<float, 4>{std::fmin((*node.bbox)[0], box[0]), std::fmin((*node.bbox)[1], box[1]),
                                                   std::fmax((*node.bbox)[2], box[2]), std::fmax((*node.bbox)[3], box[3])}
                            : box;
    }
    nodes.push_back(std::move(node));
    // The node is already stored, so reaching the limit cuts off its descendants but not the node
    // itself.
    if (depth >= kMaxStructureDepth) continue;
    // Children after the node, in order: pushed last to first.
    for (int kid = kids; kid-- > 0;) {
      if (FPDF_STRUCTELEMENT child = api.FPDF_StructElement_GetChildAtIndex(element, kid)) {
        pending.emplace_back(child, depth + 1);
      }
    }
  }
  return nodes;
}

// Without a tree, both the list and the count come back empty and zero. Otherwise the count is the
// one PDFium reports, which may exceed the list's size when a root is null or repeated.
std::pair<std::vector<StructureElement>, std::size_t> Page::structure_tree_with_root_count() const {
  const Tree tree(pdfium().FPDF_StructTree_GetForPage(handle()));
  if (!tree) return {};
  std::size_t rootCount = 0;
  const std::vector<FPDF_STRUCTELEMENT> rootElements = roots(tree.get(), &rootCount);
  // The records are fully built before the tree's owner is destroyed on return, so the handles
  // remain usable throughout the walk.
  return {readSubtrees(rootElements), rootCount};
}

std::vector<StructureElement> Page::structure_tree() const { return structure_tree_with_root_count().first; }

}  // namespace quorrel::pdfium
