// The Markdown blocks of a page whose text is all recognised text (OCR words merged into the page,
// or the invisible text layer a recogniser laid over a scan): paragraphs, since the sizes and
// fonts of recognised text say nothing about headings, tables or code.
#pragma once

#include <span>
#include <vector>

#include "quorrel/markdown_layout/blocks/blocks.h"
#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::blocks {

// Every item of every line carries a recognition confidence or is set in the invisible font of a
// recogniser's text layer; false for no lines.
bool is_recognised_text(std::span<const types::ProjectedLine> lines);

// The lines in reading order as paragraphs: a line joins the one above it (a word broken by a hyphen
// rejoined) unless it lies in another region, the gap above it is wide, or the line above ends a
// sentence well short of the usual line width.
std::vector<PositionedBlock> recognised_text_paragraphs(std::span<const types::ProjectedLine> lines);

}  // namespace quorrel::markdown_layout::blocks
