// Escaping of page text for Markdown, so that every character of it reads back as the same text and
// none of it becomes Markdown or HTML: inline syntax everywhere, block markers where a block starts,
// a heading's closing hashes, with formulas between dollar signs left as TeX. Control characters
// never reach the Markdown: the bullets some fonts encode as controls become "-", the other
// controls are dropped (white-space controls become a space).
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

// The text with, outside formulas, a backslash before every "\", "*", "`", "[", "&" and "~", before
// every "_" that does not stand between two letters or numerals, and before every "<" that would
// open a tag; control characters as the header says. Inside a formula only such a "<" changes (one
// space after it); a formula that would spell a Markdown link or image ("](" or "![") is no formula
// and is escaped as plain text.
std::string escape_inline(std::string_view text);

// Appends one plain run (no formulas looked for) escaped as escape_inline escapes plain text.
void append_escaped_plain(std::string& out, std::string_view run);

// Inline Markdown that starts a block (a paragraph, a list item's body) without leading spaces or
// tabs, and with a backslash before a
// first character that would make it a heading, quote, list, thematic break, setext underline or
// table row ("#", ">", "+", "-", "=", "|"), and before the "." or ")" of a leading number of up to
// nine digits that is followed by white space or ends the text (an ordered-list marker).
std::string escape_block_start(std::string_view markdown);

// A heading's text as its Markdown: escape_inline, with a closing run of "#" guarded so that it is
// not read as the heading's optional closing sequence.
std::string escape_heading(std::string_view text);

// Whether `c` is a C0 or C1 control character or DEL.
bool is_control(char32_t c);

// The text with control characters replaced as the header says; line breaks and tabs stay when
// `keep_line_breaks` (preformatted text), otherwise they become spaces too.
std::string without_controls(std::string_view text, bool keep_line_breaks);

}  // namespace quorrel::markdown_layout::inline_md
