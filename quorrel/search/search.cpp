#include "quorrel/search/search.h"

#include <cmath>
#include <cstddef>
#include <string_view>

#include "base/unicode/case.h"

namespace quorrel::search {
namespace {

// The text between items previous and current: nothing when current continues previous's line
// without a real gap, else one space (also when a coordinate is NaN, since every test then fails).
std::string_view joiner(const types::TextItem& previous, const types::TextItem& current) {
  const float size = previous.fontSize ? *previous.fontSize : current.fontSize ? *current.fontSize : 12.0f;
  const bool sameLine = std::fabs(current.y - previous.y) < 0.5f * size;
  const bool touching = current.x - (previous.x + previous.width) <= 0.3f * size;
  return sameLine && touching ? std::string_view() : std::string_view(" ");
}

// A text in the form it is compared in.
std::string comparable(std::string_view text, bool caseSensitive) {
  return caseSensitive ? std::string(text) : zyvocr::base::unicode::toLower(text);
}

types::TextItem hitItem(const std::vector<types::TextItem>& items, std::size_t first, std::size_t last,
                        const std::string& query) {
  // fmin/fmax skip a NaN in favour of the other number.
  float left = items[first].x;
  float top = items[first].y;
  float right = items[first].x + items[first].width;
  float bottom = items[first].y + items[first].height;
  for (std::size_t k = first + 1; k <= last; ++k) {
    left = std::fmin(left, items[k].x);
    top = std::fmin(top, items[k].y);
    right = std::fmax(right, items[k].x + items[k].width);
    bottom = std::fmax(bottom, items[k].y + items[k].height);
  }
  types::TextItem hit;
  hit.text = query;
  hit.x = left;
  hit.y = top;
  hit.width = right - left;
  hit.height = bottom - top;
  hit.fontName = items[first].fontName;
  hit.fontSize = items[first].fontSize;
  return hit;
}

}  // namespace

std::vector<types::TextItem> search_items(const std::vector<types::TextItem>& items, const SearchOptions& options) {
  std::vector<types::TextItem> hits;
  if (options.query.empty() || items.empty()) return hits;
  const std::string needle = comparable(options.query, options.case_sensitive);
  const auto holds = [&](std::string_view text) {
    return comparable(text, options.case_sensitive).find(needle) != std::string::npos;
  };

  std::vector<std::string_view> joiners(items.size());
  for (std::size_t k = 1; k < items.size(); ++k) joiners[k] = joiner(items[k - 1], items[k]);

  std::size_t start = 0;
  while (start < items.size()) {
    // The joined text from `start`, and where each item's text begins in it.
    std::string joined = items[start].text;
    std::vector<std::size_t> begins{0};
    std::size_t end = start;
    bool found = holds(joined);
    // A hit is at most about the query's length, so the text grows to twice that and no further.
    while (!found && joined.size() <= 2 * needle.size() && end + 1 < items.size()) {
      ++end;
      joined += joiners[end];
      begins.push_back(joined.size());
      joined += items[end].text;
      found = holds(joined);
    }
    if (!found) {
      ++start;
      continue;
    }
    // Drop leading items (and the joiner after each) that the hit does not need.
    std::size_t first = start;
    while (first < end && holds(std::string_view(joined).substr(begins[first + 1 - start]))) ++first;
    hits.push_back(hitItem(items, first, end, options.query));
    start = end + 1;
  }
  return hits;
}

}  // namespace quorrel::search
