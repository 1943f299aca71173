#include "quorrel/search/search.h"

#include <cmath>
#include <cstddef>
#include <string_view>

#include "base/unicode/case.h"
#include "base/unicode/convert.h"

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

// Whether lower-casing `text` on its own gives the bytes it gets inside a longer text. It does
// unless the text holds a capital sigma (whose small form depends on the letters around it, in
// the next item too) or ill-formed bytes (which a neighbour may complete).
bool lowers_alone(std::string_view text) {
  return text.find("\xCE\xA3") == std::string_view::npos && zyvocr::base::unicode::isValidUTF8(text);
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
  const bool caseSensitive = options.case_sensitive;
  const std::string needle = comparable(options.query, caseSensitive);
  const auto holds = [&](std::string_view text) { return text.find(needle) != std::string_view::npos; };

  // Each item's text in compared form, worked out once: a run of items that all lower-case alone
  // is compared as their forms joined, any other run as its joined text lower-cased whole.
  std::vector<std::string> forms;
  std::vector<bool> alone;
  forms.reserve(items.size());
  alone.reserve(items.size());
  for (const types::TextItem& item : items) {
    forms.push_back(comparable(item.text, caseSensitive));
    alone.push_back(caseSensitive || lowers_alone(item.text));
  }
  std::vector<std::string_view> joiners(items.size());
  for (std::size_t k = 1; k < items.size(); ++k) joiners[k] = joiner(items[k - 1], items[k]);

  std::size_t start = 0;
  while (start < items.size()) {
    // The joined text from `start`, where each item's text begins in it, and the same in compared
    // form (`formBegins` is kept while `piecewise`).
    std::string joined = items[start].text;
    std::vector<std::size_t> begins{0};
    std::string compared = forms[start];
    std::vector<std::size_t> formBegins{0};
    bool piecewise = alone[start];
    std::size_t end = start;
    bool found = holds(compared);
    // A hit is at most about the query's length, so the text grows to twice that and no further.
    while (!found && joined.size() <= 2 * needle.size() && end + 1 < items.size()) {
      ++end;
      joined += joiners[end];
      begins.push_back(joined.size());
      joined += items[end].text;
      piecewise = piecewise && alone[end];
      if (piecewise) {
        compared += joiners[end];
        formBegins.push_back(compared.size());
        compared += forms[end];
      } else {
        compared = comparable(joined, caseSensitive);
      }
      found = holds(compared);
    }
    if (!found) {
      ++start;
      continue;
    }
    // Drop leading items (and the joiner after each) that the hit does not need.
    const auto tailHolds = [&](std::size_t from) {
      if (piecewise) return holds(std::string_view(compared).substr(formBegins[from - start]));
      return holds(comparable(std::string_view(joined).substr(begins[from - start]), caseSensitive));
    };
    std::size_t first = start;
    while (first < end && tailHolds(first + 1)) ++first;
    hits.push_back(hitItem(items, first, end, options.query));
    start = end + 1;
  }
  return hits;
}

}  // namespace quorrel::search
