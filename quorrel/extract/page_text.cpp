#include "quorrel/extract/page_text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>

#include "base/numeric/numeric.h"
#include "base/unicode/properties.h"

namespace quorrel::extract {

namespace {

using zyvocr::base::unicode::trimWhiteSpace;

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
  for (types::TextItem& item : items) {
    if (item.isMath || !(item.width > 0) || !(item.height > 0) || trimWhiteSpace(item.text).empty()) continue;
    const float top = item.y + 0.2f * item.height;
    const float bottom = item.y + 0.65f * item.height;
    const bool crossed = std::any_of(rules.begin(), rules.end(), [&](const Rule& rule) {
      if (!(rule.y >= top && rule.y <= bottom)) return false;
      const float overlap = std::max(std::min(item.x + item.width, rule.right) - std::max(item.x, rule.left), 0.0f);
      return overlap >= 0.6f * item.width;
    });
    if (crossed) item.strikethrough = true;
  }
}

}  // namespace quorrel::extract
