/*
 * Measures how complex a page's layout is from its region tree, its tables and its figures.
 * calculate_layout_complexity derives the table data from the projected lines and graphics, then
 * hands it to layout_complexity_from, which counts columns, works out coverage and collects the
 * reasons. A caller that already has the table data can call the latter directly. A page is
 * complex as soon as one reason holds.
 */
#include "quorrel/ocr_merge/layout_complexity.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "base/numeric/numeric.h"
#include "quorrel/markdown_layout/tables/line_accounting.h"
#include "quorrel/markdown_layout/tables/ruled_detect.h"

namespace quorrel::ocr_merge {

namespace numeric = zyvocr::base::numeric;

namespace {

// Summed areas, a negative or NaN side counting as 0.
float area_of(std::span<const types::Rect> rects) {
  float sum = 0;
  // fmax returns its other operand when one is NaN, which turns a NaN side into 0. Overlapping
  // rectangles are counted once each, so the sum can exceed the page.
  for (const types::Rect& r : rects) sum += std::fmax(r.width, 0.0f) * std::fmax(r.height, 0.0f);
  return sum;
}

// min(area / page_area, 1), or 0 when either is not positive.
float coverage(float area, float page_area) {
  // Written as negated comparisons so that NaN is caught as well.
  if (!(page_area > 0.0f) || !(area > 0.0f)) return 0;
  return std::fmin(area / page_area, 1.0f);
}

}  // namespace

std::string_view layout_reason_name(LayoutReason reason) {
  switch (reason) {
    case LayoutReason::MultiColumn:
      return "multi-column";
    case LayoutReason::TableLikely:
      return "table-likely";
    case LayoutReason::DenseGraphics:
      return "dense-graphics";
  }
  return "";
}

std::uint64_t region_item_count(const types::Region& region) {
  if (const auto* leaf = std::get_if<types::Region::Leaf>(&region.node)) return leaf->items.size();
  std::uint64_t sum = 0;
  for (const types::Region& child : std::get<types::Region::Split>(region.node).children) {
    sum += region_item_count(child);
  }
  return sum;
}

std::uint64_t count_columns(const types::Region& region, std::uint64_t total) {
  // In 32-bit floats on purpose: 0.15f x 100 lies just above 15, so the minimum is 16.
  const float fraction = std::ceil(0.15f * static_cast<float>(total));
  // The floor of 8 governs small pages: 30 items give 4.5, rounded up to 5 and raised to 8.
  const std::uint64_t minimum = std::max(numeric::saturatingCast<std::uint64_t>(fraction), std::uint64_t{8});
  // `total` stays the page's item count through the recursion, so nested regions face the same
  // minimum. A region below it adds no column, whatever its children hold.
  if (region_item_count(region) < minimum) return 0;
  const auto* split = std::get_if<types::Region::Split>(&region.node);
  if (split == nullptr) return 1;
  std::uint64_t result = 0;
  for (const types::Region& child : split->children) {
    const std::uint64_t columns = count_columns(child, total);
    // Children along axis 1 add up; otherwise the widest child decides. Of 100 items, leaves of
    // 45, 45 and 10 give 1 + 1 + 0 = 2 on axis 1, but 1 on another axis.
    result = split->axis == 1 ? result + columns : std::max(result, columns);
  }
  return result;
}

LayoutComplexityStats layout_complexity_from(const types::ParsedPage& page, std::span<const types::Rect> ruled_tables,
                                             std::uint64_t text_table_runs) {
  LayoutComplexityStats stats;
  const std::uint64_t columns = count_columns(page.region_root, page.textItems.size());
  // count_columns gives 0 for sparse pages or when all children are too small, yet a page is
  // reported with at least one column.
  stats.columnCount = std::max(columns, std::uint64_t{1});
  stats.ruledTableCount = ruled_tables.size();
  stats.textTableRunCount = text_table_runs;
  stats.figureCount = page.figure_rects.size();
  const float page_area = page.width * page.height;
  stats.ruledTableCoverage = coverage(area_of(ruled_tables), page_area);
  stats.figureCoverage = coverage(area_of(page.figure_rects), page_area);
  if (columns >= 2) stats.reasons.push_back(LayoutReason::MultiColumn);
  if (stats.textTableRunCount > 0 || stats.ruledTableCount > 0) stats.reasons.push_back(LayoutReason::TableLikely);
  // On a 600 x 800 page, a 300 x 400 figure covers 0.25 and gives this reason.
  if (stats.figureCoverage >= 0.2f) stats.reasons.push_back(LayoutReason::DenseGraphics);
  stats.isComplex = !stats.reasons.empty();
  return stats;
}

LayoutComplexityStats calculate_layout_complexity(const types::ParsedPage& page) {
  const std::vector<types::Rect> ruled = markdown_layout::tables::validated_ruled_table_rects(
      page.projected_lines, page.graphics, page.width, page.height);
  return layout_complexity_from(page, ruled, markdown_layout::tables::count_text_table_runs(page.projected_lines));
}

}  // namespace quorrel::ocr_merge
