// Rules that border a table: drawn along a table's top or bottom edge, they belong to the table and
// are no thematic break.
#pragma once

#include <vector>

#include "quorrel/markdown_layout/blocks/blocks.h"

namespace quorrel::markdown_layout::hr {

// Removes the rule blocks whose line lies along the top or bottom edge of a table block of the
// same blocks (within 4 points of it, or inside it) and that span at least half of that table's
// width or half of their own length over it.
void drop_table_border_rules(std::vector<blocks::PositionedBlock>& blocks);

}  // namespace quorrel::markdown_layout::hr
