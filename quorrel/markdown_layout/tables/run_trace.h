// The "[tbl-...]" trace lines of text-table detection: the debug forms of boxes, cells and headers
// they print, the short label of a line, and the writing of one line when QUORREL_DEBUG_TABLE is
// on. Traces never change a result.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorrel/markdown_layout/blocks/blocks.h"
#include "quorrel/types/projected_line.h"
#include "quorrel/types/rect.h"

namespace quorrel::markdown_layout::tables {

// Rect { x: 1.0, y: 2.5, width: 3.0, height: 4.0 }
std::string debug_rect(const types::Rect& rect);

// Cell { text: "a", bbox: Some(Rect { ... }) } or Cell { text: "", bbox: None }
std::string debug_cell(const blocks::Cell& cell);

// None, or Some([Cell { ... }, Cell { ... }])
std::string debug_header(const std::optional<std::vector<blocks::Cell>>& header);

// The first `count` characters of `text`.
std::string_view first_chars(std::string_view text, std::size_t count);

// The line's item texts, each trimmed of white space, joined with "|".
std::string line_label(const types::ProjectedLine& line);

// Whether QUORREL_DEBUG_TABLE is on: callers test it before they build a trace line.
bool tracing_tables();

// Writes `text` and a line break to standard error as one line.
void trace_table(std::string_view text);

}  // namespace quorrel::markdown_layout::tables
