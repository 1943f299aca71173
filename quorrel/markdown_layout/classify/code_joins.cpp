#include "quorrel/markdown_layout/classify/code_joins.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "base/numeric/numeric.h"
#include "base/unicode/convert.h"
#include "base/unicode/lines.h"
#include "quorrel/markdown_layout/classify/flow_state.h"
#include "quorrel/markdown_layout/tables/run_geometry.h"

namespace quorrel::markdown_layout::classify {
namespace {

namespace numeric = zyvocr::base::numeric;
namespace unicode = zyvocr::base::unicode;

// Line heights between the end of one piece of a listing and the start of the next: the pieces of
// a verbatim block that the region split cut apart lie a quarter of a line apart (a pdflatex book
// of our own making), separate listings at least a paragraph's gap.
constexpr float kMostGapLines = 1.5f;
// As for the lines of one block (flow_state.cpp): a wider shift is no indentation.
constexpr std::size_t kMostIndentSpaces = 40;

// The width of one character of a monospaced block: its width over its longest line.
std::optional<float> advance_of(const blocks::Code& code, const types::Rect& box) {
  std::size_t longest = 0;
  for (const std::string& line : code.lines) longest = std::max(longest, unicode::codePointCount(line));
  if (longest == 0 || !(box.width > 0.0f)) return std::nullopt;
  return box.width / static_cast<float>(longest);
}

void indent(blocks::Code& code, float by, float advance) {
  const auto spaces = std::min(numeric::roundedSaturatingCast<std::size_t>(by / advance), kMostIndentSpaces);
  if (spaces == 0) return;
  for (std::string& line : code.lines) line.insert(0, spaces, ' ');
}

// The later block joined to the earlier one when it continues it; false when it does not.
bool try_join(blocks::PositionedBlock& earlier, blocks::PositionedBlock& later) {
  auto* first = std::get_if<blocks::Code>(&earlier.block);
  auto* second = std::get_if<blocks::Code>(&later.block);
  if (first == nullptr || second == nullptr || !earlier.bbox || !later.bbox) return false;
  if (first->lines.empty() || second->lines.empty()) return false;
  const types::Rect& a = *earlier.bbox;
  const types::Rect& b = *later.bbox;
  const float line_height = a.height / static_cast<float>(first->lines.size());
  const float gap = b.y - (a.y + a.height);
  if (!(gap <= kMostGapLines * line_height) || !(gap >= -line_height)) return false;
  if (!(b.x < a.x + a.width) || !(a.x < b.x + b.width)) return false;
  const auto advance = advance_of(*first, a);
  if (!advance || !(*advance > 0.0f)) return false;
  if (b.x > a.x) {
    indent(*second, b.x - a.x, *advance);
  } else {
    indent(*first, a.x - b.x, *advance);
  }
  std::move(second->lines.begin(), second->lines.end(), std::back_inserter(first->lines));
  first->lang = guess_code_language(unicode::joined(first->lines, "\n"));
  earlier.bbox = tables::unite_boxes(earlier.bbox, b);
  return true;
}

}  // namespace

void join_code_across_regions(std::vector<blocks::PositionedBlock>& blocks, std::vector<std::size_t>& region_starts) {
  std::vector<blocks::PositionedBlock> out;
  std::vector<std::size_t> starts;
  out.reserve(blocks.size());
  auto start = region_starts.begin();
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    while (start != region_starts.end() && *start < i) ++start;
    const bool at_start = start != region_starts.end() && *start == i;
    if (at_start && !out.empty() && !starts.empty() && try_join(out.back(), blocks[i])) continue;
    if (at_start) starts.push_back(out.size());
    out.push_back(std::move(blocks[i]));
  }
  blocks = std::move(out);
  region_starts = std::move(starts);
}

}  // namespace quorrel::markdown_layout::classify
