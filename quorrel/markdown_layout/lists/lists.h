// List markers: bullets and short numbers recognised on one line (markers.h), and letter and Roman
// markers that count only inside a run of lines numbering up one by one (ordered.h).
#pragma once

#include "quorrel/markdown_layout/lists/markers.h"
#include "quorrel/markdown_layout/lists/ordered.h"
