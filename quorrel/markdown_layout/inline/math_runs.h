// TeX formulas between dollar signs inside ordinary text.
#pragma once

#include <string_view>
#include <vector>

namespace quorrel::markdown_layout::inline_md {

struct MathRun {
  bool math = false;      // a formula with its two dollar signs
  std::string_view text;  // a slice of the text given
  bool operator==(const MathRun&) const = default;
};

// The text cut into plain runs and formulas, in order, covering it without gaps; nothing for an
// empty text. A formula opens at a "$" not escaped by a backslash and not followed by ASCII white
// space or another "$", and closes at the next "$" unless its content ends in ASCII white space or a
// backslash. Amounts such as "$5,$6" stay plain: a content without "\", "^", "{" or "_" whose
// closing sign is followed by a digit is no formula. Bytes are scanned, so any UTF-8 is safe.
std::vector<MathRun> math_runs(std::string_view text);

}  // namespace quorrel::markdown_layout::inline_md
