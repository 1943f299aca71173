// A page's share of the document's logical structure (tagged PDF), read two ways: flattened into
// nodes with their marked-content ids and boxes, and as the full tree of elements with their
// attributes, texts and referenced objects. Page reads both (page.h: struct_tree, structure_tree).
//
// Structure trees come from the file, so they may be nested arbitrarily deep or lead back into
// themselves: both reads walk with an explicit stack, leave out elements deeper than
// kMaxStructureDepth (so the records, which nest, stay shallow enough to convert and release), and
// leave out an element reached a second time (a cycle, or an element shared by two parents).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "pdfium/page.h"
#include "pdfium/sys/types.h"

namespace quorrel::pdfium {

// Roots are at depth 1; their descendants below this depth are read, deeper ones left out.
inline constexpr int kMaxStructureDepth = 1000;

// One structure element of the page, flattened: pre-order, a node before its descendants.
struct StructNode {
  std::string role;                // the element type; empty when PDFium reports none
  std::vector<std::int32_t> mcids;  // each 0 or more
  std::optional<std::string> alt_text;
  // The union of the boxes of the top-level page objects its ids mark (x0, y0, x1, y1 in viewport
  // space); none when none of them marks one.
  std::optional<std::array<float, 4>> bbox;
};

// An attribute value: Boolean, Number or String, in that order.
using StructureAttributeValue = std::variant<bool, float, std::string>;

struct StructureElement {
  std::string element_type;  // empty when none
  std::map<std::string, StructureAttributeValue> attributes;  // by name, byte order; the last value read wins
  std::vector<std::int32_t> marked_content_ids;
  std::vector<StructureElement> children;  // in PDFium's kid order
  // Object numbers of kids that are object references rather than elements (link annotations...).
  std::vector<std::int32_t> object_numbers;
  std::optional<std::string> id;
  std::optional<std::string> actual_text;
  std::optional<std::string> alt_text;
  std::optional<std::string> title;
};

// The box of each marked-content id over the page's top-level objects (objects inside form objects
// are not visited), the union where several objects share an id; x0, y0, x1, y1 in viewport space.
using McidBoxes = std::unordered_map<std::int32_t, std::array<float, 4>>;
McidBoxes collect_mcid_bboxes(const Page& page, const Edges& viewBox);

// An element's type (empty when none) and alternate text (none when absent or empty).
std::string read_element_type(FPDF_STRUCTELEMENT element);
std::optional<std::string> read_alt_text(FPDF_STRUCTELEMENT element);

}  // namespace quorrel::pdfium
