// TeX formulas between dollar signs inside ordinary text, and lines that hold a display formula.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::inline_md {

struct MathRun {
  bool math = false;      // a formula with its dollar signs
  std::string_view text;  // a slice of the text given
  bool operator==(const MathRun&) const = default;
};

// The text cut into plain runs and formulas, in order, covering it without gaps; nothing for an
// empty text. A display formula runs from "$$" to the next "$$" around a content that is not
// blank. Otherwise a formula opens at a "$" not escaped by a backslash and not followed by ASCII
// white space or another "$", and closes at the next "$" unless its content ends in ASCII white
// space or a backslash. Amounts such as "$5,$6" stay plain: a content without "\", "^", "{" or "_"
// whose closing sign is followed by a digit is no formula. Bytes are scanned, so any UTF-8 is safe.
std::vector<MathRun> math_runs(std::string_view text);

// A line that holds formulas set on their own, as TeX sets a display, perhaps with its equation
// number in parentheses beside it ("(3)", "(2.1a)").
struct DisplayFormula {
  std::string tex;       // without dollar signs; formulas set apart on one line joined by \qquad
  std::string_view tag;  // the number without its parentheses; empty when there is none
};
// The display formula of a line whose only text is formula items (and a number); none for any
// other line. The tag points into the line.
std::optional<DisplayFormula> display_formula(const types::ProjectedLine& line);

// The Markdown of a display formula: "$$", the TeX, the number as "\tag{...}", "$$".
std::string render_display_formula(const DisplayFormula& formula);

}  // namespace quorrel::markdown_layout::inline_md
