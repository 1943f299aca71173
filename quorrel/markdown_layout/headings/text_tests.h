// Text-shape tests of lines: captions, source and credit lines, contents titles, entries and
// pages, section numbers, the share of letters, and a short bold line, numbered or not, standing as
// a heading.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "quorrel/types/parsed_page.h"
#include "quorrel/types/projected_line.h"
#include "quorrel/types/text_item.h"

namespace quorrel::markdown_layout::headings {

// The item's rotation, absolute and modulo 360, lies in [0, 5), [175, 185] or [355, 360]; NaN is
// not upright. A line is upright when all its items are.
bool is_upright_item(const types::TextItem& item);
bool is_upright_line(const types::ProjectedLine& line);

// A caption word ("Figure", "Fig.", "Table", "Tab", "Eq", ...; any letter case) followed by a
// digit, a capital C, I, L, V or X, or "(" and a digit: 'Table 3. Results', 'TABLE IV', 'Eq (4)'.
bool is_caption_line(std::string_view text);

// Starts (any letter case) with "Source:", "Note:", "Adapted from", "Photo credit:" or the like.
bool is_attribution_line(std::string_view text);

// "Contents", "Table of contents", "Index", "List of figures" and the like, with any letter case
// and any number of trailing colons.
bool is_toc_title(std::string_view text);

// The page number of a contents entry: one to four trailing digits after white space (and
// leader dots) that follow a title of at least 8 letters not ending in a digit.
std::optional<std::int32_t> toc_entry_arabic_number(std::string_view text);

// At least 4 lines reading upright on the page (page_turn.h) are contents entries (an arabic page number, or a Roman one of 2 to 6
// letters after a title of at least 5 letters), at least 3 of them with arabic numbers, which
// mostly (70% of successive pairs) do not decrease.
bool page_is_toc(const types::ParsedPage& page);

// A section number, after at most one label ("§", "Sec.", "Chapter", "Part", ...): components of
// digits, or of one capital letter at a component's start, joined by full stops, with a digit
// somewhere ('3.2.1', 'A.1', 'Sec. 4', '§12'); a label alone counts.
bool is_section_number_prefix(std::string_view text);

// Alphabetic characters over characters that are not white space; 0 without any.
float alpha_ratio(std::string_view text);

// A short bold line standing as a heading: at most 80 characters, at least half letters, not
// starting in lower case or ending in ".", no caption or credit line, every item with text bold
// and none monospaced, at most two cells (by the gaps between items and by runs of two spaces), no
// run-in sentence after a label ('Methods. We sampled three sites across two seasons'), and not
// continuing the previous line; when it flows into the next line, that line must be all bold too.
// A run-in rejection writes an "[MD bold-heading REJECT run-in]" line when QUORREL_DEBUG_MD is on.
bool looks_like_bold_heading(const types::ProjectedLine& line, const types::ProjectedLine* previous,
                             const types::ProjectedLine* next);

// A short bold line read as a numbered heading: `text` (the line's text without its number) has at
// most 80 characters and at least half letters, is no sentence run, the line is no caption, its
// items (numbers and parentheses aside) are all bold and none monospaced, and it does not
// continue the previous line.
bool looks_like_numbered_bold_heading(const types::ProjectedLine& line, std::string_view text,
                                      const types::ProjectedLine* previous);

}  // namespace quorrel::markdown_layout::headings
