// Where a paragraph ends although its next line would flow on from the last one: the tests that
// need the paragraph so far, not only the line above.
#pragma once

#include "quorrel/markdown_layout/paragraphs/para_accum.h"
#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::paragraphs {

// How far a line sits below the one above it: the smaller of the steps of their tops and of their
// bottoms, so that a raised superscript or a line without descenders does not widen it.
float line_step(const types::ProjectedLine& upper, const types::ProjectedLine& lower);

// The line, in the paragraph's region, starts a new paragraph: its line_step below the last line is
// clearly more than the paragraph's pitch (block paragraphs set apart by space; not tested next to
// a formula), or it is indented under a last line that stops short of the text's right edge (a
// first-line indent of justified text, whose first line reaches the right margin).
bool starts_new_paragraph(const ParaAccum& para, const types::ProjectedLine& line);

// Records the line's distance below the last line (the mean of the steps of their tops and of their
// bottoms) as the paragraph's pitch, unless either holds a formula; call before it becomes the last
// line.
void note_line_step(ParaAccum& para, const types::ProjectedLine& line);

}  // namespace quorrel::markdown_layout::paragraphs
