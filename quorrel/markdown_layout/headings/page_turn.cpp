/*
 * Judges whether text runs a quarter turn from the page's frame, first by a vote over the page's
 * characters and then line by line. The page's verdict is an input of the line test, so it has to
 * be computed first.
 */
#include "quorrel/markdown_layout/headings/page_turn.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/unicode/convert.h"
#include "quorrel/markdown_layout/headings/text_tests.h"

namespace quorrel::markdown_layout::headings {
namespace {

namespace unicode = zyvocr::base::unicode;

// Degrees an item may lie off a quarter turn and still count as set at it; the same slack the
// upright test allows.
constexpr float kQuarterTurnSlack = 5.0f;

bool is_sideways_item(const types::TextItem& item) {
  // Dropping the sign and whole turns makes -90, 90 and 450 all 90; 268 then counts as sideways, 2
  // degrees from 270.
  const float r = std::fmod(std::fabs(item.rotation), 360.0f);
  return std::fabs(r - 90.0f) <= kQuarterTurnSlack || std::fabs(r - 270.0f) <= kQuarterTurnSlack;
}

}  // namespace

bool page_reads_sideways(const types::ParsedPage& page) {
  std::uint64_t sideways = 0;
  std::uint64_t upright = 0;
  for (const types::ProjectedLine& line : page.projected_lines) {
    for (const types::TextItem& item : line.items) {
      // Counted in code points, so that multi-byte scripts do not outvote others by their byte
      // length.
      const std::uint64_t chars = unicode::codePointCount(item.text);
      if (is_sideways_item(item)) {
        sideways += chars;
      } else if (is_upright_item(item)) {
        upright += chars;
      }
    }
  }
  // A tie, or a page without text, reads upright.
  return sideways > upright;
}

bool reads_upright(const types::ProjectedLine& line, bool sideways_page) {
  // A line without items passes.
  return std::all_of(line.items.begin(), line.items.end(), [&](const types::TextItem& item) {
    return is_upright_item(item) || (sideways_page && is_sideways_item(item));
  });
}

}  // namespace quorrel::markdown_layout::headings
