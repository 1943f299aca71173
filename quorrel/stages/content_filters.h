// The parse's text filters after OCR: a crop frame and the removal of diagonal text.
#pragma once

#include <optional>
#include <vector>

#include "quorrel/config/quorrel_config.h"
#include "quorrel/types/page.h"

namespace quorrel::stages {

struct ContentFilters {
  std::optional<config::CropBox> crop_box;
  bool skip_diagonal_text = false;
};

// Per page: with skip_diagonal_text, keeps an item only when its rotation r is within 2 degrees of
// a multiple of 90 (|r - 90*round(r/90)| <= 2, halves rounded away from zero); with a crop box,
// keeps an item only when its box lies wholly inside the frame (edges included; y downward).
void apply_content_filters(std::vector<types::Page>& pages, const ContentFilters& filters);

}  // namespace quorrel::stages
