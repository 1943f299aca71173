// Line formation: the page's projected items become lines from the top of the page down, each
// from left to right. Fragments of one run are merged, items are grouped by their vertical band,
// neighbouring pieces of one word or number are joined, lines that share a band without colliding
// are merged, and blank lines stand for vertical space between distant lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quorrel/projection/page_steps.h"
#include "quorrel/projection/records.h"
#include "quorrel/types/projected_text_item.h"

namespace quorrel::projection::form_lines {

// A text that reads as a number of a table column: optional "$", optional "-", digits and commas,
// optionally "." and more digits and commas, optionally a final "%", at least one digit, at least
// two characters once trailing white space and footnote marks (*, U+2020, U+2021) are gone.
bool looks_like_table_number(std::string_view text);

// The steps, in the order form_lines runs them.

// Sorts by row bucket round(y / line_tolerance), then by x.
void order_in_row_buckets(std::vector<types::ProjectedTextItem>& items, float line_tolerance);
// Merges each item into the one before when they share y and height (within 0.1) and it starts
// where that one ends (gap from -0.5 up to, not including, 0.1), unless a space drawn in the page
// lies between them (TextItem::drawnSpaceAfter).
std::vector<types::ProjectedTextItem> merge_baselines(std::vector<types::ProjectedTextItem> items);
// Groups the merged items into lines by vertical band, never putting colliding items, items too
// tall together, or a page number and other text, into one line.
std::vector<Line> group_lines(std::vector<types::ProjectedTextItem> items, const PageMedians& medians);
// Sorts each line by x and the lines by the y of their first item.
void sort_lines(std::vector<Line>& lines);
// Joins neighbouring items of each line that belong to one word or number; a space drawn in the
// page between two joined items stays between their texts.
void join_within_lines(std::vector<Line>& lines);
// Merges a line into the line before when their bands overlap and no items collide. Writes the
// "[form_lines:overlap-merge]" trace of each merge when `trace` is set.
std::vector<Line> merge_overlapping_lines(std::vector<Line> lines, bool trace);
// Puts 1 to 10 blank lines between lines further apart than their line height.
std::vector<Line> insert_blank_lines(std::vector<Line> lines, float median_height);

// All steps, with the "after_group" and "after_overlap_merge" traces when QUORREL_DEBUG_LINES is
// set (read at every call). Items are consumed.
std::vector<Line> form_lines(std::vector<types::ProjectedTextItem> items, const PageMedians& medians);

// The trace block of the lines under `label`: a header line, then one line per non-empty line.
std::string lines_trace_text(float median_height, std::string_view label, const std::vector<Line>& lines);
void trace_lines(bool enabled, float median_height, std::string_view label, const std::vector<Line>& lines);

}  // namespace quorrel::projection::form_lines
