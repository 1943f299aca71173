#include "quorrel/extract/page_text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>

#include "base/numeric/numeric.h"
#include "base/unicode/properties.h"
#include "quorrel/extract/item_split.h"

namespace quorrel::extract {

namespace {

using zyvocr::base::unicode::trimWhiteSpace;

// LaTeX's rule underscore is 0.3 em long (`\vbox{\hrule width.3em}`) and sits on the baseline
// (bf.pdf: 3.1 points under 10-point CMTT, 71 % down a 8.3-point item box); a rule of this length
// range, lying below the strike-through band, is taken for one.
constexpr float kUnderscoreMinEm = 0.15f;
constexpr float kUnderscoreMaxEm = 0.7f;
constexpr float kUnderscoreTop = 0.65f;     // share of the item's height from its top
constexpr float kUnderscoreBottom = 1.15f;  // ... down to a little under its box
// How far the rule may reach into the words on either side of the gap, in em.
constexpr float kUnderscoreSlackEm = 0.1f;

struct Centre {
  float x = 0;
  float y = 0;
};

Centre centre(const types::TextItem& item) { return {item.x + item.width / 2, item.y + item.height / 2}; }

bool inside(const Centre& c, const pdfium::ViewportRect& r) {
  return c.x >= r.x0 && c.x <= r.x1 && c.y >= r.y0 && c.y <= r.y1;
}

// A thin horizontal rule: its x range and its height on the page.
struct Rule {
  float left = 0;
  float right = 0;
  float y = 0;
};

std::vector<Rule> thin_rules(const std::vector<types::GraphicPrimitive>& graphics) {
  std::vector<Rule> rules;
  for (const types::GraphicPrimitive& primitive : graphics) {
    if (const auto* stroke = std::get_if<types::StrokePrimitive>(&primitive)) {
      const float dy = std::fabs(stroke->y1 - stroke->y2);
      const float dx = std::fabs(stroke->x1 - stroke->x2);
      if (dy <= 2 && dx > dy && stroke->lineWidth <= 2) {
        rules.push_back({std::min(stroke->x1, stroke->x2), std::max(stroke->x1, stroke->x2), (stroke->y1 + stroke->y2) / 2});
      }
    } else {
      const auto& box = std::get<types::RectPrimitive>(primitive);
      if (box.height <= 2 && box.width > box.height) rules.push_back({box.x, box.x + box.width, box.y + box.height / 2});
    }
  }
  return rules;
}

// The byte offset of the `index`-th space of a text (from 0), or npos.
std::size_t nth_space(std::string_view text, std::size_t index) {
  std::size_t at = text.find(' ');
  for (std::size_t k = 0; k < index && at != std::string_view::npos; ++k) at = text.find(' ', at + 1);
  return at;
}

// The word break of `item` whose gap holds `rule`, as the index of the space before the next
// word: the rule must fit the gap between two word boxes. Nothing without word boxes, where a
// rule under a short word could not be told from one between two words.
std::optional<std::size_t> underscore_break(const types::TextItem& item, const Rule& rule, float em) {
  const std::vector<types::WordBox>& words = item.words;
  if (words.size() < 2 ||
      static_cast<std::size_t>(std::count(item.text.begin(), item.text.end(), ' ')) + 1 != words.size()) {
    return std::nullopt;
  }
  const float slack = kUnderscoreSlackEm * em;
  for (std::size_t k = 0; k + 1 < words.size(); ++k) {
    const float gapLeft = words[k].x + words[k].width;
    const float gapRight = words[k + 1].x;
    if (rule.left >= gapLeft - slack && rule.right <= gapRight + slack) return k;
  }
  return std::nullopt;
}

}  // namespace

void restore_flattened_over_text(std::vector<types::TextItem>& items, std::vector<types::TextItem> earlier,
                                 const std::vector<pdfium::ViewportRect>& widgetRects) {
  std::unordered_set<std::string_view> present;
  for (const types::TextItem& item : items) {
    const std::string_view text = trimWhiteSpace(item.text);
    if (!text.empty()) present.insert(text);
  }
  std::vector<types::TextItem> restored;
  for (types::TextItem& item : earlier) {
    const std::string_view text = trimWhiteSpace(item.text);
    if (text.empty() || present.contains(text)) continue;
    const Centre c = centre(item);
    if (std::any_of(widgetRects.begin(), widgetRects.end(), [&](const auto& r) { return inside(c, r); })) {
      restored.push_back(std::move(item));
    }
  }
  // Appended only now: `present` views the texts of `items`.
  present.clear();
  for (types::TextItem& item : restored) items.push_back(std::move(item));
}

void mark_strikethrough(std::vector<types::TextItem>& items, const std::vector<types::GraphicPrimitive>& graphics) {
  const std::vector<Rule> rules = thin_rules(graphics);
  if (rules.empty()) return;
  std::vector<types::TextItem> marked;
  marked.reserve(items.size());
  for (types::TextItem& item : items) {
    if (item.isMath || !(item.width > 0) || !(item.height > 0) || trimWhiteSpace(item.text).empty()) {
      marked.push_back(std::move(item));
      continue;
    }
    const float top = item.y + 0.2f * item.height;
    const float bottom = item.y + 0.65f * item.height;
    const auto crosses = [&](float left, float width) {
      return std::any_of(rules.begin(), rules.end(), [&](const Rule& rule) {
        if (!(rule.y >= top && rule.y <= bottom)) return false;
        const float overlap = std::max(std::min(left + width, rule.right) - std::max(left, rule.left), 0.0f);
        return overlap >= 0.6f * width;
      });
    };
    if (crosses(item.x, item.width)) {
      item.strikethrough = true;
      marked.push_back(std::move(item));
      continue;
    }
    // A rule through some words of the item: those words become an item of their own.
    std::vector<bool> struck;
    for (const types::WordBox& word : item.words) struck.push_back(word.width > 0 && crosses(word.x, word.width));
    std::vector<std::size_t> starts;
    for (std::size_t k = 1; k < struck.size(); ++k) {
      if (struck[k] != struck[k - 1]) starts.push_back(k);
    }
    const bool some = std::find(struck.begin(), struck.end(), true) != struck.end();
    auto pieces = some ? split_at_words(item, starts) : std::nullopt;
    if (!pieces) {
      marked.push_back(std::move(item));
      continue;
    }
    std::size_t word = 0;
    for (types::TextItem& piece : *pieces) {
      piece.strikethrough = struck[word];
      word += piece.words.size();
      marked.push_back(std::move(piece));
    }
  }
  items = std::move(marked);
}

void restore_rule_underscores(std::vector<types::TextItem>& items,
                              const std::vector<types::GraphicPrimitive>& graphics) {
  const std::vector<Rule> rules = thin_rules(graphics);
  if (rules.empty()) return;
  for (types::TextItem& item : items) {
    if (item.isMath || types::is_recognised(item) || !(item.height > 0) || item.text.find(' ') == std::string::npos) {
      continue;
    }
    const float em = item.fontSize && *item.fontSize > 0 ? *item.fontSize : item.height;
    for (const Rule& rule : rules) {
      const float length = rule.right - rule.left;
      if (!(length >= kUnderscoreMinEm * em && length <= kUnderscoreMaxEm * em)) continue;
      if (!(rule.y > item.y + kUnderscoreTop * item.height && rule.y <= item.y + kUnderscoreBottom * item.height)) {
        continue;
      }
      if (!(rule.left > item.x && rule.right < item.x + item.width)) continue;
      const auto gap = underscore_break(item, rule, em);
      if (!gap) continue;
      const std::size_t at = nth_space(item.text, *gap);
      if (at == std::string::npos) continue;
      item.text[at] = '_';
      if (*gap + 1 < item.words.size()) {
        auto& words = item.words;
        types::WordBox& left = words[*gap];
        const types::WordBox& right = words[*gap + 1];
        const float x1 = std::max(left.x + left.width, right.x + right.width);
        const float y1 = std::max(left.y + left.height, right.y + right.height);
        left.text += "_" + right.text;
        left.x = std::min(left.x, right.x);
        left.y = std::min(left.y, right.y);
        left.width = x1 - left.x;
        left.height = y1 - left.y;
        words.erase(words.begin() + static_cast<std::ptrdiff_t>(*gap) + 1);
      }
    }
  }
}

}  // namespace quorrel::extract
