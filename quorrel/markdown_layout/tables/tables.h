// Table detection's row-level building blocks: the records stages pass on (records.h), value and
// label tests (value_label.h).
#pragma once

#include "quorrel/markdown_layout/tables/records.h"
#include "quorrel/markdown_layout/tables/value_label.h"
