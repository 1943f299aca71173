// Joining the lines of one paragraph or heading without losing or doubling a hyphen, and the
// sentence tests at a line's end.
#pragma once

#include <string>
#include <string_view>

namespace quorrel::markdown_layout::paragraphs {

// The text (trailing white space aside) is at least 2 bytes and ends in "-" after a letter or digit.
bool ends_open_hyphen(std::string_view text);

// The text (trailing white space aside) ends in a word broken by a hyphen: "-" after a letter
// (not a digit).
bool ends_broken_word(std::string_view text);

// A word broken at a line end: `before` ends in a broken word (ends_broken_word) and `after`
// starts with a lower-case letter.
bool is_soft_hyphen_break(std::string_view before, std::string_view after);

// The text ends a sentence: its last character, after trailing white space and closing quotes,
// brackets and guillemets, is ".", "!" or "?".
bool ends_sentence_final(std::string_view text);

// Appends `next_piece` to `target`, deciding the join on `next_plain` (the piece's plain text):
// nothing for an empty `next_plain`; the piece alone onto an empty target; a broken word rejoined
// without its hyphen ('co-' + 'operate'); a hyphen kept when it joins a compound, a capital or a
// digit ('re-' + 'Enter', '10-' + '12'); otherwise one space between.
void dehyphenate_join(std::string& target, std::string_view next_plain, std::string_view next_piece);

}  // namespace quorrel::markdown_layout::paragraphs
