// The marker at the start of a list line and the body after it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorrel::markdown_layout::lists {

struct ListMarker {
  std::string marker;     // the bullet character, or the digits with their "." or ")"
  bool ordered = false;   // a number, not a bullet
  std::string_view body;  // the rest after the marker and one white-space character, trimmed at the start
  bool operator==(const ListMarker&) const = default;
};

// A bullet ("-", "•", "▪", the Symbol-font bullet U+F0B7 and the like; not "*" or "+") or a
// number of one to three digits with "." or ")", followed by white space. The text is trimmed at
// the start first.
std::optional<ListMarker> parse_list_marker(std::string_view text);

struct OrderedMarker {
  std::string marker;      // "(" label ")", or the label with its "." or ")"
  std::string_view label;  // what stands between the parentheses, or the letters
  std::string_view body;
  bool operator==(const OrderedMarker&) const = default;
};

// A parenthesised label ("(b)", "(iv)", any characters), or one to seven ASCII letters with "." or
// ")" ("b.", "iv)"), followed by white space and a body that is not empty.
std::optional<OrderedMarker> split_ordered_marker(std::string_view text);

struct EmitMarker {
  std::string marker;
  std::string body;
  bool operator==(const EmitMarker&) const = default;
};

// split_ordered_marker without the label, the body copied.
std::optional<EmitMarker> split_ordered_marker_for_emit(std::string_view text);

// The value of lower-case Roman digits read from the right, a smaller digit than the largest seen
// so far subtracted ('iiii' is 4, 'ic' is 99); nothing for an empty text, any other character, a
// total of 0 or less, or a total beyond 10^9 (long parenthesised labels cannot overflow).
std::optional<std::uint32_t> roman_value(std::string_view text);

// The text is a lower-case Roman numeral in its standard form, 1 ('i') to 3999 ('mmmcmxcix'): 'xiv'
// is, while 'iiii', 'ic' and the word 'civil' are not.
bool is_standard_roman(std::string_view text);

}  // namespace quorrel::markdown_layout::lists
