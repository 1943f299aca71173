// The wording of page chrome, and the key under which a repeated text is compared.
#pragma once

#include <string>
#include <string_view>

namespace quorrel::markdown_layout::repetition {

// White space collapsed, lower-cased, every run of ASCII digits as one "#": 'Page 12 of 30' and
// 'page 3 of 30' share 'page # of #'.
std::string normalize_for_repetition(std::string_view text);

// Every maximal run of ASCII digits as one "#"; the last step of normalize_for_repetition, for a
// text already collapsed and lower-cased.
std::string fold_digit_runs(std::string_view text);

// The trimmed text reads like chrome: a web or DOI address or a download or citation notice, a
// copyright line, 'Page 4', a bare number of one to four digits, a volume line ('Vol. 3, No. 2'),
// or a short citation banner with a year and a number range ('J. Chem. 2019; 45: 112-130').
bool matches_chrome_pattern(std::string_view text);

// A year from 1900 to 2099 standing alone: four digits beginning "19" or "20", with no ASCII
// letter or digit right before or after them.
bool has_year(std::string_view text);

// Two numbers joined by "-", "–" or "—" (spaces around it allowed), other than a year span
// such as '2019-20' (a year followed by at most two digits).
bool has_digit_range(std::string_view text);

}  // namespace quorrel::markdown_layout::repetition
