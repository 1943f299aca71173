// Horizontal rules: long thin horizontal strokes drawn across a page, strokes that merely underline
// a line of text left out (and, in table_borders.h, rules along a table's edge handed to the table).
#pragma once

#include <vector>

#include "quorrel/types/parsed_page.h"

namespace quorrel::markdown_layout::hr {

struct HorizontalRule {
  float x = 0;          // left end
  float y = 0;          // centre line
  float width = 0;      // right end minus left end
  float thickness = 0;  // the stroke's width or its slant, whichever is larger

  bool operator==(const HorizontalRule&) const = default;
};

// The page's strokes at least 30% of the page width long, at most 2 points wide and at most 2
// points out of level, that do not lie within 3 points of a line's bottom edge without reaching
// more than 2 points past either end of it; top to bottom, each at least 1 point below the one
// kept before it.
std::vector<HorizontalRule> detect_horizontal_rules(const types::ParsedPage& page);

}  // namespace quorrel::markdown_layout::hr
