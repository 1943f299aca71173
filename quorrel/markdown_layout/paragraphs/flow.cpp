#include "quorrel/markdown_layout/paragraphs/flow.h"

#include <cmath>
#include <optional>

#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/inline/math_runs.h"
#include "quorrel/markdown_layout/inline/style.h"
#include "quorrel/markdown_layout/paragraphs/letters.h"

namespace quorrel::markdown_layout::paragraphs {
namespace {

namespace unicode = zyvocr::base::unicode;
using types::Anchor;
using types::ProjectedLine;

// Centring, size, style and boldness agree.
bool same_kind_of_text(const ProjectedLine& upper, const ProjectedLine& lower) {
  if ((upper.anchor == Anchor::Center) != (lower.anchor == Anchor::Center)) return false;
  const float tolerance = upper.size_estimated || lower.size_estimated ? 1.5f : 0.5f;
  if (std::fabs(upper.font_size - lower.font_size) > tolerance) return false;
  const auto upper_style = inline_md::line_uniform_style(upper.items);
  const auto lower_style = inline_md::line_uniform_style(lower.items);
  if (upper_style && lower_style && !(*upper_style == *lower_style)) return false;
  return inline_md::line_all_bold(upper) == inline_md::line_all_bold(lower);
}

// The gap between the lines is at most 1.5 line heights (at least 1.5 points); fmax lets a NaN
// upper height count as the lower one, and a NaN gap fails the comparison.
bool close_enough(const ProjectedLine& upper, const ProjectedLine& lower) {
  const float gap = lower.y - (upper.y + upper.height);
  const float limit = 1.5f * std::fmax(std::fmax(upper.height, lower.height), 1.0f);
  return gap <= limit;
}

// A bold line, shorter and centred under a bold line above, goes on with a title set over two
// lines (camelot's twotables_2: "Table 7 : ... STATUS OF" / "ADULT WOMEN"); its left edge is no
// first-line indent. Centred within a third of a line height.
bool continues_centred_title(const ProjectedLine& upper, const ProjectedLine& lower) {
  constexpr float kCentreSlack = 0.3f;
  if (!inline_md::line_all_bold(upper) || !inline_md::line_all_bold(lower) || !(lower.width < upper.width)) {
    return false;
  }
  const float slack = kCentreSlack * std::fmax(std::fmax(upper.height, lower.height), 1.0f);
  return std::fabs((upper.x + 0.5f * upper.width) - (lower.x + 0.5f * lower.width)) <= slack;
}

bool ends_open_sentence(std::string_view text) {
  const auto c = last_char(unicode::trimTrailing(text, unicode::isWhiteSpace));
  if (!c) return true;
  switch (*c) {
    case U'!': case U'"': case U')': case U'.': case U':': case U';': case U'?': case U']':
    case U'\u3002': case U'\u300D': case U'\u300F': case U'\u201D':
      return false;
    default:
      return true;
  }
}

}  // namespace

bool paragraph_flow(const ProjectedLine& upper, const ProjectedLine& lower, bool in_list) {
  // A display formula stands apart from the text above and below it.
  if (inline_md::display_formula(upper) || inline_md::display_formula(lower)) return false;
  if (!same_kind_of_text(upper, lower)) return false;
  if (upper.region_path == lower.region_path) {
    const bool indented =
        lower.indent - upper.indent > 6.0f && lower.anchor == Anchor::Left && !continues_centred_title(upper, lower);
    if (!in_list && indented) return false;  // a first-line indent starts a new paragraph
    return close_enough(upper, lower);
  }
  if (!ends_open_sentence(upper.text)) return false;
  const auto start = first_char(unicode::trimLeading(lower.text, unicode::isWhiteSpace));
  return start && is_lowercase_start(*start);
}

bool continues_heading(const ProjectedLine& upper, const ProjectedLine& lower) {
  return same_kind_of_text(upper, lower) && upper.region_path == lower.region_path && close_enough(upper, lower);
}

}  // namespace quorrel::markdown_layout::paragraphs
