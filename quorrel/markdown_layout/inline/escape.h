// Escaping of plain text for Markdown: emphasis characters, backslashes and "<" where it would open
// an HTML tag, with formulas between dollar signs left as TeX.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorrel::markdown_layout::inline_md {

// The "<" at `at` would open an HTML tag, comment, declaration or processing instruction, or an
// autolink: it is followed by an ASCII letter, "/", "!" or "?".
bool opens_html_tag(std::string_view text, std::size_t at);

// The "<" at `at` of a formula written so that it cannot open a tag: one space after it.
inline constexpr std::string_view kMathTagGuard = "< ";

// The text with, outside formulas, a backslash before every "*" and "\", before every "_" that
// does not stand between two letters or numerals, and before every "<" that would open a tag.
// Inside formulas only such a "<" changes: it gets one space after it.
std::string escape_inline(std::string_view text);

// The text with only the "<" that would open a tag escaped, as escape_inline does it; for text
// that is otherwise written as it stands, such as a heading.
std::string escape_tag_openers(std::string_view text);

}  // namespace quorrel::markdown_layout::inline_md
