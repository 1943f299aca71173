// Ruled grids: the rules drawn in a page's graphics (rule_segments.h) and their connected grids with
// the rectangles they span (grids.h).
// Ruled tables: detection over a page's or region's lines and the page rectangles their text
// covers (ruled_detect.h), grids cut into bands (ruled_bands.h), the builder of one table per band
// (ruled_builder.h) with its boundaries (ruled_boundaries.h), the stop at running prose
// (prose_stop.h), its last shaping steps (ruled_shape.h) and their "[ruled]" traces
// (ruled_trace.h).
// Table detection's row-level building blocks: the records stages pass on (records.h), value and
// label tests (value_label.h), the ruled grid (cell_grid.h) and the placement of a line's text into
// it (cell_placement.h), the pieces of a line cut at its gutters (line_pieces.h), cells of a line
// and label tests (cells.h), and column tracks with the line adjacency test (column_tracks.h).
// Text-table runs: a stretch of aligned rows finalised into a run with its absorbed header
// (run_finalize.h), left edges binned into columns (edge_bins.h), headers united from the lines above a table (header_union.h), the boxes of
// runs (run_geometry.h) and their debug traces (run_trace.h); tables inferred from the left edges
// below a line (inferred.h) and two-column label tables (label_tables.h).
// Text-table detection: the scan and the growth of a table from its header line (text_detect.h),
// runs joined where they continue one another (run_join.h) and clustered on common column anchors
// (run_cluster.h), the entry points with the bands between horizontal rules (text_entry.h), and the
// reconciliation of ruled and text runs (run_merge.h).
// Cell text escaped for pipe and HTML tables (escape.h).
// What a run did with its lines: the share of their text it kept and the lines it left out
// (line_accounting.h), over the words of a text (words.h).
#pragma once

#include "quorrel/markdown_layout/tables/cell_grid.h"
#include "quorrel/markdown_layout/tables/cell_placement.h"
#include "quorrel/markdown_layout/tables/cells.h"
#include "quorrel/markdown_layout/tables/column_tracks.h"
#include "quorrel/markdown_layout/tables/edge_bins.h"
#include "quorrel/markdown_layout/tables/escape.h"
#include "quorrel/markdown_layout/tables/grids.h"
#include "quorrel/markdown_layout/tables/header_union.h"
#include "quorrel/markdown_layout/tables/inferred.h"
#include "quorrel/markdown_layout/tables/label_tables.h"
#include "quorrel/markdown_layout/tables/line_accounting.h"
#include "quorrel/markdown_layout/tables/line_pieces.h"
#include "quorrel/markdown_layout/tables/prose_stop.h"
#include "quorrel/markdown_layout/tables/records.h"
#include "quorrel/markdown_layout/tables/rule_segments.h"
#include "quorrel/markdown_layout/tables/ruled_bands.h"
#include "quorrel/markdown_layout/tables/ruled_boundaries.h"
#include "quorrel/markdown_layout/tables/ruled_builder.h"
#include "quorrel/markdown_layout/tables/ruled_detect.h"
#include "quorrel/markdown_layout/tables/ruled_shape.h"
#include "quorrel/markdown_layout/tables/ruled_trace.h"
#include "quorrel/markdown_layout/tables/run_finalize.h"
#include "quorrel/markdown_layout/tables/run_cluster.h"
#include "quorrel/markdown_layout/tables/run_geometry.h"
#include "quorrel/markdown_layout/tables/run_join.h"
#include "quorrel/markdown_layout/tables/run_merge.h"
#include "quorrel/markdown_layout/tables/run_trace.h"
#include "quorrel/markdown_layout/tables/text_detect.h"
#include "quorrel/markdown_layout/tables/text_entry.h"
#include "quorrel/markdown_layout/tables/value_label.h"
#include "quorrel/markdown_layout/tables/words.h"
