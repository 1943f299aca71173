// Projected items built in code for the projection tests.
#pragma once

#include <cstddef>
#include <numeric>
#include <string>
#include <vector>

#include "quorrel/types/projected_text_item.h"
#include "quorrel/types/tests/text_item_fixture.h"

namespace quorrel::projection::testing {

using types::testing::text_item;

inline types::ProjectedTextItem item(std::string text, float x, float y, float width, float height, float rotation = 0) {
  return types::ProjectedTextItem::from_text_item(text_item(std::move(text), x, y, width, height, rotation));
}

inline std::vector<std::string> texts(const std::vector<types::ProjectedTextItem>& items) {
  std::vector<std::string> out;
  for (const auto& projected : items) out.push_back(projected.item.text);
  return out;
}

// Two columns of text lines 10 high and 14 apart from y 100: "left column words" from x 72 to 292
// and "right column words" from 330 to 550.
inline std::vector<types::ProjectedTextItem> two_columns(std::size_t rows) {
  std::vector<types::ProjectedTextItem> items;
  for (std::size_t r = 0; r < rows; ++r) {
    const float y = 100 + 14 * static_cast<float>(r);
    items.push_back(item("left column words", 72, y, 220, 10));
    items.push_back(item("right column words", 330, y, 220, 10));
  }
  return items;
}

// 0, 1, ... for every item: all of a page's items as a node of the reading-order tree.
inline std::vector<std::size_t> all_indices(const std::vector<types::ProjectedTextItem>& items) {
  std::vector<std::size_t> indices(items.size());
  std::iota(indices.begin(), indices.end(), std::size_t{0});
  return indices;
}

}  // namespace quorrel::projection::testing
