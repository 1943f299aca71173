// The text and the nesting depth of a list item as a region's walk writes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::classify {

// The item's Markdown after its marker: the body in the line's uniform style when it has one;
// otherwise the line's inline Markdown without the marker, whether the marker stands inside an
// emphasis run of its own ('**1.** Intro') or plainly before the text; failing both, the body
// escaped.
std::string list_item_text(const types::ProjectedLine& line, std::string_view marker, std::string_view body);

// Levels of 12 points of indent beyond the list's first item, rounded half away from zero, from 0
// to 255 (NaN gives 0).
std::uint8_t list_depth(float indent, float list_base);

}  // namespace quorrel::markdown_layout::classify
