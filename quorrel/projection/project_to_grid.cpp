#include "quorrel/projection/project_to_grid.h"

#include <utility>

#include "base/trace/switches.h"
#include "quorrel/projection/form_lines.h"
#include "quorrel/projection/grid_render.h"
#include "quorrel/projection/grid_text.h"
#include "quorrel/projection/page_steps.h"
#include "quorrel/projection/rotation.h"

namespace quorrel::projection {

GridProjection project_to_grid(float page_width, float page_height, std::vector<types::ProjectedTextItem> items) {
  if (items.empty()) return {};
  remove_dot_leaders(items);
  PageMedians medians;
  // A page left without items keeps its medians at 0; no line forms from it.
  if (!items.empty()) {
    round_item_sizes(items);
    relay_rotated_text(items, page_width, page_height);
    // Measured on the items as they read: a sideways item's height is the length of its text
    // until it is turned, and a turned page measured before would have lines half a column tall.
    medians = page_medians(items);
  }
  mark_page_numbers(items, page_width);
  std::vector<Line> lines = form_lines::form_lines(std::move(items), medians);
  if (lines.empty()) return {};

  const std::vector<Block> blocks = split_into_blocks(lines);
  const bool trace = zyvocr::base::trace::switchIsSet("QUORREL_DEBUG");
  if (trace) zyvocr::base::trace::writeTraceLine(page_trace_text(medians, blocks, lines.size()));
  const GridScale scale{page_width_metrics(page_width), medians.median_width, page_height};
  Grid grid = Grid::for_lines(std::move(lines));
  for (const Block& block : blocks) render_block(grid, block, scale, trace);

  realign_rotated_text(grid, blocks, medians.median_width, page_width);
  compact_sparse_blocks(grid.rows, blocks);
  GridProjection projection;
  projection.items = returned_items(std::move(grid.lines), grid.metas);
  drop_lone_page_numbers(projection.items);
  projection.text = page_text(grid.rows);
  return projection;
}

}  // namespace quorrel::projection
