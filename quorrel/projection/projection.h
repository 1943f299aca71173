// projection: a page's text items laid out on a character grid, and the steps that get them
// there. Offers:
//   records.h        lines, blocks and the per-item placement facts (`BoxMeta`, `SnapKind`)
//   page_steps.h     dot leaders, sizes, page medians, page numbers, blocks, width metrics, traces
//   rotation.h       re-laying rotated text as horizontal reading
//   form_lines.h     line formation: the items become lines with blank lines between distant ones
//   anchor_groups.h  left, right and centre edges shared by the lines of a block
//   snapping.h       the edge each item follows, its spacing, and the columns of edges and items
//   text_measure.h   character counts and end trims of texts and grid rows
//   grid_render.h    a block's lines written on the grid: flowing prose, the placement sweep
//   grid_text.h      the page text and returned items assembled from the written rows
//   project_to_grid.h the whole projection of one page
//   reading_order.h  joining text pieces in reading order (right-to-left aware)
//   xy_cut.h         the reading-order tree of a page's regions (the X-Y cut)
//   column_cut.h     columns found from where text starts in rows, and the gutter between them
//   projected_lines.h the page's lines in reading order with their style; the item style tests
//   project_page.h   one extracted page projected into its page result (grid text, items, lines,
//                    reading-order tree, figure rectangles), figures and ruled tables kept whole
// The working record of one item, `quorrel::types::ProjectedTextItem`, and the records
// `ProjectedLine` and `Region` are in quorrel/types.
#pragma once

#include "quorrel/projection/anchor_groups.h"
#include "quorrel/projection/column_cut.h"
#include "quorrel/projection/form_lines.h"
#include "quorrel/projection/grid_render.h"
#include "quorrel/projection/grid_text.h"
#include "quorrel/projection/page_steps.h"
#include "quorrel/projection/project_page.h"
#include "quorrel/projection/project_to_grid.h"
#include "quorrel/projection/projected_lines.h"
#include "quorrel/projection/reading_order.h"
#include "quorrel/projection/records.h"
#include "quorrel/projection/rotation.h"
#include "quorrel/projection/snapping.h"
#include "quorrel/projection/text_measure.h"
#include "quorrel/projection/xy_cut.h"
