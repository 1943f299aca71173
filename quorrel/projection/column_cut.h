// The column cut: columns found from where text starts inside rows. Text that starts after a wide
// horizontal gap marks a column start; starts that pile up at one x form a peak; the columns
// between peaks must be filled with text row after row; narrow columns of labels (equation numbers
// beside a column) are dropped; then a vertical cut goes into the gutter between the first pair
// of well-separated columns. The X-Y cut asks for it at every node it tries to split.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "quorrel/projection/xy_common.h"

namespace quorrel::projection {

// A pile of column starts at one x.
struct ColumnPeak {
  float position = 0;
  std::uint64_t count = 0;  // the column starts it gathers
  // The x range of its histogram bins, [start, end): the starts that make it.
  float start = 0;
  float end = 0;

  bool operator==(const ColumnPeak&) const = default;
};

// The vertical cut (x, kColumnCutScore, axis 1) between the first two well-separated columns of
// the items `indices` of a node `box_width` wide, or none. Sets `weak_columns` (never clears it)
// when the items look like columns too poorly filled to cut between. Reads
// QUORREL_DISABLE_PHANTOM_COL_DROP when it would drop narrow label columns: set, it keeps them.
std::optional<CutCandidate> xy_find_column_cut(const Items& items, std::span<const std::size_t> indices,
                                               float box_width, float median_height, bool& weak_columns);

struct ColumnFill {
  float min_fill = 0;   // the smallest average fill of a column with rows; +infinity when none
  float mean_fill = 0;  // summed fill over summed rows; +infinity when there are no rows
};

// The fill of the columns that start at `peaks` (sorted by position) over the rows of `sorted`
// (indices sorted by y then x, grouped with `row_tolerance`); the last column ends at
// `content_right`. A column's fill in a row is the part of its width that its items cover.
ColumnFill xy_peak_fill_stats(const Items& items, std::span<const std::size_t> sorted, std::span<const ColumnPeak> peaks,
                              float row_tolerance, float content_right);

}  // namespace quorrel::projection
