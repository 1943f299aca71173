// Paragraph blocks from the accumulated lines of region classification, the rejoining of a word
// that a page's blocks split across two paragraphs, and of a sentence that a page break cut.
#pragma once

#include <vector>

#include "quorrel/markdown_layout/blocks/blocks.h"
#include "quorrel/markdown_layout/paragraphs/para_accum.h"

namespace quorrel::markdown_layout::blocks {

// Two plain paragraphs in a row, the first ending in a word broken by a hyphen and the second
// starting with its lower-case rest, become one paragraph without the hyphen, over the union of
// their boxes; a chain of such paragraphs becomes one. Every other block keeps its place.
std::vector<PositionedBlock> splice_soft_hyphens(std::vector<PositionedBlock> blocks);

// When `earlier` (a page's blocks) ends in a plain paragraph that ends no sentence and `later` (the
// next page's blocks) starts with a plain paragraph that starts in lower case, the later paragraph
// is joined onto the earlier one (a word broken by a hyphen rejoined, otherwise one space between)
// and taken out of `later`; the earlier paragraph keeps its box, which is on its own page. Returns
// whether they were joined.
bool join_across_page_break(std::vector<PositionedBlock>& earlier, std::vector<PositionedBlock>& later);

// The paragraph of an accumulator: its inline Markdown when the lines differ in emphasis,
// otherwise its plain text escaped, with the emphasis all lines share.
Paragraph paragraph_from_accum(paragraphs::ParaAccum accum);

}  // namespace quorrel::markdown_layout::blocks
