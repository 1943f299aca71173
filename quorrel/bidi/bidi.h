// bidi: the writing direction of pieces of text. Projection joins items from left to right by x;
// for Hebrew, Arabic and the other right-to-left scripts that order is the reverse of reading, so
// joiners, projected lines and table detection ask here which way a set of pieces reads.
#pragma once

#include <concepts>
#include <cstddef>
#include <initializer_list>
#include <ranges>
#include <string>
#include <string_view>

namespace quorrel::bidi {

namespace detail {

bool is_ascii(std::string_view piece);

// Strong right-to-left characters and left-to-right letters seen so far; everything else
// (digits, punctuation, white space, symbols) is neutral and not counted.
struct DirectionCount {
  std::size_t right_to_left = 0;
  std::size_t left_to_right = 0;
  void add(std::string_view piece);
};

}  // namespace detail

// True when the pieces (UTF-8) hold strictly more strong right-to-left characters than
// left-to-right letters; all-ASCII pieces answer false without decoding. A tie reads left to
// right. Any range of strings or string views will do, or a braced list of them.
template <std::ranges::input_range Pieces>
  requires std::convertible_to<std::ranges::range_reference_t<const Pieces&>, std::string_view>
bool is_rtl_pieces(const Pieces& pieces) {
  bool all_ascii = true;
  for (std::string_view piece : pieces) {
    if (!detail::is_ascii(piece)) {
      all_ascii = false;
      break;
    }
  }
  if (all_ascii) return false;
  detail::DirectionCount count;
  for (std::string_view piece : pieces) count.add(piece);
  return count.right_to_left > count.left_to_right;
}

inline bool is_rtl_pieces(std::initializer_list<std::string_view> pieces) {
  return is_rtl_pieces<std::initializer_list<std::string_view>>(pieces);
}

// Right-to-left text that a producer drew in visual order (its glyphs advancing rightwards, so the
// characters come left to right as seen) put back into reading order: the right-to-left parts
// reversed, numbers and left-to-right words inside kept as they read. Characters are not mirrored.
// Text that is not valid UTF-8 comes back unchanged.
std::string logical_from_visual(std::string_view visual);

}  // namespace quorrel::bidi
