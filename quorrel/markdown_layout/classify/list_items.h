// The text and the nesting depth of a list item as a region's walk writes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::classify {

// The item's Markdown after its marker: the body in the line's uniform style when it has one;
// otherwise the line's inline Markdown without the marker, whether the marker stands inside an
// emphasis run of its own ('**1.** Intro') or plainly before the text; failing both, the body
// escaped.
std::string list_item_text(const types::ProjectedLine& line, std::string_view marker, std::string_view body);

// The nesting depth of an item whose marker stands at `indent`, given `levels`, the marker indents
// of the list's open levels from the outermost in (updated): an item within 8 points of an open
// level is at that level and closes the levels below it; one further in opens a level below the
// deepest, however far in it stands (Markdown nests one level at a time); one further out than the
// outermost level is at depth 0. A NaN indent is at the deepest open level.
std::uint8_t nest_list_item(std::vector<float>& levels, float indent);

}  // namespace quorrel::markdown_layout::classify
