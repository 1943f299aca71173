// Where a paragraph ends although its next line would flow on from the last one: the tests that
// need the paragraph so far, not only the line above.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <span>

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

// The line pitch most pairs of neighbouring lines of a region keep, and their font size.
struct RegionPitch {
  float pitch = 0;
  float font_size = 0;
};

// The most frequent distance (as note_line_step measures it, to half a point) between neighbouring
// lines of the same font size, neither holding a formula nor listed in `skip` (a table's lines);
// none unless two pairs agree.
std::optional<RegionPitch> typical_pitch(std::span<const types::ProjectedLine> lines, const std::set<std::size_t>& skip);

// The pitch a paragraph opened on `first` starts with, before it has a second line: the region's,
// when the line has its font size (so that one-line paragraphs set apart by space stay apart).
std::optional<float> opening_pitch(const std::optional<RegionPitch>& region, const types::ProjectedLine& first);

}  // namespace quorrel::markdown_layout::paragraphs
