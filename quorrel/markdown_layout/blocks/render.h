// A page's blocks as Markdown: headings, paragraphs, list items, fenced code and preformatted
// regions, pipe and HTML tables, rules and figure links.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quorrel/markdown_layout/blocks/blocks.h"

namespace quorrel::markdown_layout::blocks {

// The blocks in order, a blank line between two (a single line break between two list items);
// the boxes are not read. Nothing for no blocks.
std::string render_blocks(const std::vector<PositionedBlock>& blocks);

// The text as one fenced block of preformatted text ("```text"), closed on a line of its own; the
// fence is longer than any run of backquotes in the text, so no line of it can close the block.
std::string render_fenced_text(std::string_view text);

// The text between "***", "**" or "*" for bold and italic, bold, or italic; unchanged when neither
// is set or the text is blank.
std::string wrap_emphasis(std::string_view text, bool bold, bool italic);

// Appends a pipe table: the header row, the separator row and the body rows, no line break after
// the last. Every row, the header included, is padded with empty cells to the widest row, so no
// cell is lost; nothing is written when no row has a cell.
void render_pipe_table(const std::vector<Cell>& header, const std::vector<std::vector<Cell>>& rows, std::string& out);

}  // namespace quorrel::markdown_layout::blocks
