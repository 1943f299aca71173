#include "quorrel/markdown_layout/repetition/table_rows.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "quorrel/markdown_layout/tables/cells.h"

namespace quorrel::markdown_layout::repetition {
namespace {

// Cells of two rows of one table line up within this share of the smaller font size: producers
// place a column's cells at one x (f11-longtable, camelot/population_growth: to a hundredth of a
// point), scans within a few points.
constexpr float kAlignmentShare = 0.5f;
constexpr float kMinAlignment = 1.0f;  // points
constexpr std::size_t kMinAlignedCells = 2;

bool aligned(const tables::TableCell& a, const tables::TableCell& b, float tolerance) {
  return std::fabs(a.x0 - b.x0) <= tolerance || std::fabs(a.x1 - b.x1) <= tolerance ||
         std::fabs((a.x0 + a.x1) - (b.x0 + b.x1)) <= 2.0f * tolerance;
}

}  // namespace

bool rows_of_one_table(const types::ProjectedLine& line, const types::ProjectedLine& other) {
  const std::vector<tables::TableCell> cells = tables::split_cells(line);
  const std::vector<tables::TableCell> others = tables::split_cells(other);
  if (cells.size() < kMinAlignedCells || others.size() < kMinAlignedCells) return false;
  const float tolerance = std::fmax(kMinAlignment, kAlignmentShare * std::fmin(line.font_size, other.font_size));
  const auto matched = std::count_if(cells.begin(), cells.end(), [&](const tables::TableCell& cell) {
    return std::any_of(others.begin(), others.end(),
                       [&](const tables::TableCell& o) { return aligned(cell, o, tolerance); });
  });
  return static_cast<std::size_t>(matched) >= kMinAlignedCells;
}

}  // namespace quorrel::markdown_layout::repetition
