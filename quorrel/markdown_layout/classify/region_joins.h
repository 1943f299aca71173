// Paragraphs that run on from the end of one region (a column) into the start of the next, joined.
#pragma once

#include <cstddef>
#include <vector>

#include "quorrel/markdown_layout/blocks/blocks.h"

namespace quorrel::markdown_layout::classify {

// At every region start but the first (positions in `blocks`, ascending), a plain paragraph that
// follows a plain paragraph joins it: without the hyphen of a word broken across them, after the
// hyphen of a compound left open, or with one space when the earlier one does not end a sentence
// (nor a clause, quote or bracket) and the later one starts with a lower-case letter. The joined
// paragraph's box covers both. Emphasis is never carried over: a bold or italic paragraph on
// either side is left as it is.
std::vector<blocks::PositionedBlock> join_across_regions(std::vector<blocks::PositionedBlock> blocks,
                                                         const std::vector<std::size_t>& region_starts);

}  // namespace quorrel::markdown_layout::classify
