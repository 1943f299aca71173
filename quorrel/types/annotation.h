// An annotation of a page as the parse result reports it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quorrel/types/rect.h"

namespace quorrel::types {

struct DocumentAnnotation {
  std::string subtype;  // "link", "highlight", "widget", ...
  std::optional<Rect> rect;
  // Each present only when not empty.
  std::optional<std::string> contents;
  std::optional<std::string> created;
  std::optional<std::string> modified;
  std::optional<std::string> title;
  std::vector<Rect> quadpointRects;  // one per quadrilateral
  // The link target as read; an empty target stays an empty text.
  std::optional<std::string> uri;

  bool operator==(const DocumentAnnotation&) const = default;
};

}  // namespace quorrel::types
