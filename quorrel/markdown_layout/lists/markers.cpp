/*
 * Recognises the marker that opens a list line and reads Roman numerals. Both marker parsers trim
 * the start of the line, find where the marker ends and leave it to rest_after_space to demand
 * white space there and return the body. Markers are copied into strings, but the labels and
 * bodies of the parsed results are views into the caller's text, which must outlive them; the
 * variant for emitting copies its body as well. The Roman functions work on lower-case letters,
 * with the standard-form test built on the more lenient value.
 */
#include "quorrel/markdown_layout/lists/markers.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "base/unicode/convert.h"
#include "base/unicode/properties.h"

namespace quorrel::markdown_layout::lists {
namespace {

namespace unicode = zyvocr::base::unicode;

constexpr std::array<char32_t, 14> kBullets = {U'-',      U'\u00B7', U'\u2013', U'\u2014', U'\u2022',
                                               U'\u25A0', U'\u25A1', U'\u25AA', U'\u25B6', U'\u25B8',
                                               U'\u25CB', U'\u25CF', U'\u25E6', U'\uF0B7'};

// Well below the largest 32-bit unsigned value, so a total within this limit survives the cast at
// the end of roman_value.
constexpr std::int64_t kMaxRomanValue = 1'000'000'000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string_view trim_start(std::string_view text) { return unicode::trimLeading(text, unicode::isWhiteSpace); }

// When a white-space character starts `text` at `at`: the rest after it, trimmed at the start.
std::optional<std::string_view> rest_after_space(std::string_view text, std::size_t at) {
  // decodeUTF8 moves i past the character it reads, so the rest starts after the whole white-space
  // character even when that takes several bytes.
  std::size_t i = at;
  // A marker that ends the text has no white space after it and so does not count: "1." fails,
  // while "1. " passes with an empty rest.
  if (i >= text.size()) return std::nullopt;
  const auto c = unicode::decodeUTF8(text, i);
  if (!c || !unicode::isWhiteSpace(*c)) return std::nullopt;
  return trim_start(text.substr(i));
}

}  // namespace

std::optional<ListMarker> parse_list_marker(std::string_view text) {
  const std::string_view s = trim_start(text);
  if (s.empty()) return std::nullopt;
  std::size_t after = 0;
  const auto first = unicode::decodeUTF8(s, after);
  if (first && std::find(kBullets.begin(), kBullets.end(), *first) != kBullets.end()) {
    // Without white space after it the bullet is no marker, and control falls through to the digit
    // test, which it fails: "-5" gives nothing.
    if (const auto body = rest_after_space(s, after)) return ListMarker{std::string(s.substr(0, after)), false, *body};
  }
  if (!is_digit(s.front()) || s.size() < 2) return std::nullopt;
  std::size_t n = 0;
  while (n < s.size() && is_digit(s[n])) ++n;
  // The end check comes first because s[n] is read after it. Four digits are too many, so a
  // sentence starting "2024. " is not taken for an item.
  if (n == s.size() || n > 3 || (s[n] != '.' && s[n] != ')')) return std::nullopt;
  const auto body = rest_after_space(s, n + 1);
  if (!body) return std::nullopt;
  return ListMarker{std::string(s.substr(0, n + 1)), true, *body};
}

std::optional<OrderedMarker> split_ordered_marker(std::string_view text) {
  const std::string_view s = trim_start(text);
  if (s.empty()) return std::nullopt;
  std::size_t marker_end = 0;
  std::string_view label;
  if (s.front() == '(') {
    // The first ")" closes the label: "((a)) x" gives the label "(a", and the second ")" is then
    // not white space, so the line is refused. A close at 1 means an empty label.
    const std::size_t close = s.find(')');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    label = s.substr(1, close - 1);
    marker_end = close + 1;
  } else {
    std::size_t n = 0;
    while (n < s.size() && is_ascii_letter(s[n])) ++n;
    if (n == 0 || n > 7 || n == s.size() || (s[n] != '.' && s[n] != ')')) return std::nullopt;
    label = s.substr(0, n);
    marker_end = n + 1;
  }
  const auto body = rest_after_space(s, marker_end);
  // Stricter than parse_list_marker, which accepts a number with an empty body.
  if (!body || body->empty()) return std::nullopt;
  return OrderedMarker{std::string(s.substr(0, marker_end)), label, *body};
}

std::optional<EmitMarker> split_ordered_marker_for_emit(std::string_view text) {
  auto split = split_ordered_marker(text);
  if (!split) return std::nullopt;
  return EmitMarker{std::move(split->marker), std::string(split->body)};
}

std::optional<std::uint32_t> roman_value(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::int64_t total = 0;
  std::int64_t largest = 0;
  // From the right, 'xiv' adds 5, subtracts 1 because it is smaller than 5, and adds 10, giving
  // 14.
  for (auto it = text.rbegin(); it != text.rend(); ++it) {
    std::int64_t value = 0;
    switch (*it) {
      case 'i': value = 1; break;
      case 'v': value = 5; break;
      case 'x': value = 10; break;
      case 'l': value = 50; break;
      case 'c': value = 100; break;
      case 'd': value = 500; break;
      case 'm': value = 1000; break;
      default: return std::nullopt;
    }
    // Equal digits add up, so 'iiii' is 4. Subtraction can bring the total down to 0, as in
    // 'iiiiiv', which is why the total is also tested from below.
    if (value < largest) {
      total -= value;
    } else {
      total += value;
      largest = value;
    }
  }
  // 64 bits hold the total of any text that fits in memory (at most 1000 per byte).
  if (total <= 0 || total > kMaxRomanValue) return std::nullopt;
  return static_cast<std::uint32_t>(total);
}

bool is_standard_roman(std::string_view text) {
  constexpr std::uint32_t kLargest = 3999;
  const auto value = roman_value(text);
  // The limit also keeps the loops that build the standard form short, however large the value
  // read.
  if (!value || *value > kLargest) return false;
  // The order must stay descending, with the subtractive pairs in their places, because the greedy
  // loop takes the largest entry that fits: 9 has to be tried before 5 to give 'ix' and not
  // 'viiii'.
  constexpr std::array<std::pair<std::uint32_t, std::string_view>, 13> kDigits = {{{1000, "m"},
                                                                                   {900, "cm"},
                                                                                   {500, "d"},
                                                                                   {400, "cd"},
                                                                                   {100, "c"},
                                                                                   {90, "xc"},
                                                                                   {50, "l"},
                                                                                   {40, "xl"},
                                                                                   {10, "x"},
                                                                                   {9, "ix"},
                                                                                   {5, "v"},
                                                                                   {4, "iv"},
                                                                                   {1, "i"}}};
  std::string standard;
  std::uint32_t rest = *value;
  for (const auto& [digit_value, digits] : kDigits) {
    for (; rest >= digit_value; rest -= digit_value) standard += digits;
  }
  // Writing the value back exposes loose spellings: 'ic' reads as 99, whose standard form is
  // 'xcix', so the two differ.
  return standard == text;
}

}  // namespace quorrel::markdown_layout::lists
