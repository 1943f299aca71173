// Inline Markdown of styled text, links and whole lines, and the join of a continuation line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorrel/markdown_layout/inline/style.h"
#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::inline_md {

// The text in the style: code as a backquote span (fenced by one backquote more than its longest
// backquote run, padded with spaces, never escaped); otherwise escape_inline wrapped in "***",
// "**" or "*" for bold and italic, bold, or italic. Struck-through text goes between "~~" and "~~".
std::string render_span(std::string_view text, const InlineStyle& style);

// Whether a link target may be written: http, https and mailto (any letter case), or a target
// without a scheme (relative). Anything else, "javascript:" included, is refused.
bool link_target_allowed(std::string_view url);

// The rendered text as a link to `url`; the text alone when the target is refused. In the target,
// "<", ">" and control characters are percent-encoded, "\" doubled and "&" written "&amp;", so it
// reads back as given; a target with a space, tab or parenthesis goes in angle brackets.
std::string apply_link(std::string_view rendered, std::string_view url);

// The Markdown of the line's non-blank items: in x order (descending for a right-to-left line),
// cut where the link targets of their words change (links.h), grouped into runs of one style and
// link; a line of one style and no link is its own text in that style.
std::string render_line_inline(const types::ProjectedLine& line);

// The same, with the link that starts the line left open (its "[" not written): the line goes on
// a link that the line before ended with (links.h). Nothing when the line does not start with an
// allowed link that can be left open.
std::optional<std::string> render_line_inline_continuing_link(const types::ProjectedLine& line);

// The line's non-blank items in reading order: by x, descending for a right-to-left line; items
// with equal x keep their order in the line.
std::vector<const types::TextItem*> items_in_reading_order(const types::ProjectedLine& line);

// Appends a continuation line to accumulated Markdown: its plain text (white space collapsed)
// decides the join of a word broken by a hyphen, its rendered Markdown is what is appended.
void append_inline_continuation(std::string& accumulated, std::string_view plain, std::string_view rendered);

}  // namespace quorrel::markdown_layout::inline_md
