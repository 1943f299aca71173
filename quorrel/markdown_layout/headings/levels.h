// Heading levels from the structure tree and from the outline.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quorrel/types/outline.h"
#include "quorrel/types/projected_line.h"
#include "quorrel/types/structure.h"

namespace quorrel::markdown_layout::headings {

// The level of the first structure node holding the line's marked-content id whose role, trimmed,
// is "H" or "h" and a number from 1 to 6 (an optional "+" before it, leading zeros allowed:
// 'H+5', 'H05'); nothing without an id, or when no holding node has such a role.
std::optional<std::uint8_t> struct_heading_level(const types::ProjectedLine& line,
                                                 std::span<const types::StructNode> nodes);

// Every character lower-cased on its own, white-space runs as one space, trimmed.
std::string normalize_outline_text(std::string_view text);

// The level (at most 6) of the first bookmark whose normalised title starts the normalised `text`
// or is started by it, when its destination on the page lies within 1.5 line heights (at least 12
// points) of the line, and the text is no long paragraph (at most three times the title and 120
// characters, and no second sentence).
std::optional<std::uint8_t> outline_heading_level(const types::ProjectedLine& line,
                                                  std::span<const types::OutlineTarget> targets,
                                                  std::string_view text, float page_height);

}  // namespace quorrel::markdown_layout::headings
