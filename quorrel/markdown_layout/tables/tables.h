// Table detection's row-level building blocks: the records stages pass on (records.h), value and
// label tests (value_label.h), the ruled grid (cell_grid.h) and the placement of a line's text into
// it (cell_placement.h).
#pragma once

#include "quorrel/markdown_layout/tables/cell_grid.h"
#include "quorrel/markdown_layout/tables/cell_placement.h"
#include "quorrel/markdown_layout/tables/records.h"
#include "quorrel/markdown_layout/tables/value_label.h"
