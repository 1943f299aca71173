// Escaping of table cell text for pipe tables and HTML tables. A line break inside a cell (LF, CR,
// CRLF, U+2028 or U+2029) becomes one space in both, so a row stays one line and an HTML table
// is never cut by a blank line.
#pragma once

#include <string>
#include <string_view>

namespace quorrel::markdown_layout::tables {

// A pipe-table cell: the text escaped as inline page text is (inline/escape.h), then every "|",
// in formulas too, escaped with a backslash.
std::string escape_table_cell(std::string_view text);

// An HTML table cell: "&", "<" and ">" as entities, control characters as inline text has them,
// everything else, quotes included, as it stands.
std::string escape_html_cell(std::string_view text);

}  // namespace quorrel::markdown_layout::tables
