// `OutlineTarget`: one bookmark of the document's outline as the Markdown layout matches it against
// heading lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quorrel::types {

struct OutlineTarget {
  std::string title;
  std::optional<std::size_t> page_index;  // 0-based page of the destination, when it names one
  // The destination's y in PDF user space, measured upwards from the bottom of the page.
  std::optional<float> top;
  std::uint8_t level = 1;  // the bookmark's outline level, 1 for top-level bookmarks

  bool operator==(const OutlineTarget&) const = default;
};

}  // namespace quorrel::types
