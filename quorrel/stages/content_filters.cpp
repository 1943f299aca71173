/*
 * Removes text items from each page in place, by rotation first and then by position against the
 * crop frame.
 */
#include "quorrel/stages/content_filters.h"

#include <cmath>
#include <vector>

namespace quorrel::stages {

namespace {

bool is_diagonal(float rotation) {
  // Measures the distance to the nearest quarter turn: 91.5 rounds to 90 and is 1.5 away, so not
  // diagonal, while 45 is 45 away.
  return std::fabs(rotation - 90.0f * std::round(rotation / 90.0f)) > 2.0f;
}

bool inside(const types::TextItem& item, const config::CropBox& box, float width, float height) {
  // The frame's sides are fractions of the page measured inward from each edge: right 0.1 on a
  // width of 600 puts the limit at 540. A NaN coordinate fails the test, so that item is dropped.
  return item.x >= box.left * width && item.x + item.width <= (1.0f - box.right) * width &&
         item.y >= box.top * height && item.y + item.height <= (1.0f - box.bottom) * height;
}

}  // namespace

void apply_content_filters(std::vector<types::Page>& pages, const ContentFilters& filters) {
  if (!filters.crop_box && !filters.skip_diagonal_text) return;
  for (types::Page& page : pages) {
    if (filters.skip_diagonal_text) {
      std::erase_if(page.textItems, [](const types::TextItem& item) { return is_diagonal(item.rotation); });
    }
    if (filters.crop_box) {
      const config::CropBox& box = *filters.crop_box;
      std::erase_if(page.textItems, [&](const types::TextItem& item) {
        return !inside(item, box, page.width, page.height);
      });
    }
  }
}

}  // namespace quorrel::stages
