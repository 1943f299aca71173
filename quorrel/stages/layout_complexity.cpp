/*
 * Passes the projected page to the layout calculation in ocr_merge and returns its record
 * unchanged.
 */
#include "quorrel/stages/layout_complexity.h"

namespace quorrel::stages {

ocr_merge::LayoutComplexityStats layout_complexity(const types::ParsedPage& page) {
  return ocr_merge::calculate_layout_complexity(page);
}

}  // namespace quorrel::stages
