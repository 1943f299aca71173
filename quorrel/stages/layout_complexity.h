// The pipeline's layout triage of one projected page: columns, tables and figures.
#pragma once

#include "quorrel/ocr_merge/layout_complexity.h"
#include "quorrel/types/parsed_page.h"

namespace quorrel::stages {

// The page's layout record, which becomes the `layout` of its complexity. Never fails.
ocr_merge::LayoutComplexityStats layout_complexity(const types::ParsedPage& page);

}  // namespace quorrel::stages
