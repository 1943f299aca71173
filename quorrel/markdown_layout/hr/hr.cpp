/*
 * Strokes of a page are filtered by length, width and slant, and those that hug the bottom of a
 * projected line are set aside. What is left is sorted by height, so that near duplicates can be
 * merged in one pass. The page is only read, and nothing is kept between calls.
 */
#include "quorrel/markdown_layout/hr/hr.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "base/numeric/numeric.h"

namespace quorrel::markdown_layout::hr {

namespace numeric = zyvocr::base::numeric;

namespace {

// The stroke runs along the bottom edge of a line and no more than 2 points past its ends.
bool underlines_a_line(const types::ParsedPage& page, float y, float left, float right) {
  for (const types::ProjectedLine& line : page.projected_lines) {
    if (std::fabs(y - (line.y + line.height)) < 3 && left >= line.x - 2 && right <= line.x + line.width + 2) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<HorizontalRule> detect_horizontal_rules(const types::ParsedPage& page) {
  std::vector<HorizontalRule> rules;
  const float page_width = page.width;
  // Written as a negation so that a NaN width also returns here; a width of zero would make the
  // least length zero and admit any short stroke.
  if (page.graphics.empty() || !(page_width > 0)) return rules;

  for (const types::GraphicPrimitive& primitive : page.graphics) {
    const auto* stroke = std::get_if<types::StrokePrimitive>(&primitive);
    if (stroke == nullptr) continue;
    if (std::fabs(stroke->x1 - stroke->x2) < 0.3f * page_width) continue;
    if (stroke->lineWidth > 2) continue;
    const float slant = std::fabs(stroke->y1 - stroke->y2);
    if (slant > 2) continue;
    const float y = (stroke->y1 + stroke->y2) / 2;
    const float left = std::fmin(stroke->x1, stroke->x2);
    const float right = std::fmax(stroke->x1, stroke->x2);
    if (underlines_a_line(page, y, left, right)) continue;
    rules.push_back({left, y, right - left, std::fmax(stroke->lineWidth, slant)});
  }

  std::stable_sort(rules.begin(), rules.end(),
                   [](const HorizontalRule& a, const HorizontalRule& b) { return numeric::totalOrderLess(a.y, b.y); });
  std::vector<HorizontalRule> kept;
  for (const HorizontalRule& rule : rules) {
    // Measured from the last rule kept, not the last one seen: of heights 300, 300.6 and 301.2 the
    // first and third remain.
    if (kept.empty() || std::fabs(rule.y - kept.back().y) >= 1) kept.push_back(rule);
  }
  return kept;
}

}  // namespace quorrel::markdown_layout::hr
