// A page's logical structure (tagged PDF) as the parse result reports it: the flattened nodes
// that find heading roles by marked-content id, and the tree of elements.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quorrel/types/annotation.h"
#include "quorrel/types/rect.h"

namespace quorrel::types {

// One structure element flattened: its type, marked-content ids, alternate text and the box of
// its marked content.
struct StructNode {
  std::string role;
  std::vector<std::int32_t> mcids;
  std::optional<std::string> altText;
  std::optional<Rect> bbox;

  bool operator==(const StructNode&) const = default;
};

// Boolean, Number or String, in that order.
using StructureAttributeValue = std::variant<bool, float, std::string>;

struct StructureTreeElement {
  std::string elementType;
  std::map<std::string, StructureAttributeValue> attributes;  // by name, byte order
  std::vector<std::int32_t> markedContentIds;
  std::vector<StructureTreeElement> children;
  std::vector<DocumentAnnotation> annotations;  // the link annotations it refers to
  std::optional<std::string> id;
  std::optional<std::string> actualText;
  std::optional<std::string> altText;
  std::optional<std::string> title;

  bool operator==(const StructureTreeElement&) const = default;
};

// The root elements of one page, in order.
struct StructureTree {
  std::vector<StructureTreeElement> roots;

  bool operator==(const StructureTree&) const = default;
};

}  // namespace quorrel::types
