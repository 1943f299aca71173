// The plumbing module's seams into the parsing members: its own copy of the class `Quorrel` (the
// add-on's code, linked into this module), a page-complexity failure planted on one of its
// instances, and a trace of the PDFium lock as this module's parses take it.
#pragma once

#include <vector>

#include "quorrel-napi/tests/plumbing/result_samples.h"

namespace quorrel_napi::testing {

std::vector<PlumbingExport> parse_seam_exports();

}  // namespace quorrel_napi::testing
