#include "quorrel/bidi/bidi.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/unicode/convert.h"
#include "base/unicode/properties.h"

namespace quorrel::bidi {
namespace {

namespace uni = zyvocr::base::unicode;

// Hebrew, Arabic, Syriac, Thaana, N'Ko, Samaritan, Mandaic, Arabic Extended-A, the Hebrew and
// Arabic presentation forms, and the right-to-left blocks of the supplementary planes. Digits in
// these blocks (Arabic-Indic U+0660-0669) count as right-to-left too.
constexpr std::array<std::pair<char32_t, char32_t>, 7> kRightToLeftRanges = {{
    {0x0590, 0x07BF},
    {0x0800, 0x085F},
    {0x08A0, 0x08FF},
    {0xFB1D, 0xFDFF},
    {0xFE70, 0xFEFF},
    {0x10800, 0x10FFF},
    {0x1E800, 0x1EFFF},
}};

bool is_strong_right_to_left(char32_t c) {
  return std::any_of(kRightToLeftRanges.begin(), kRightToLeftRanges.end(),
                     [c](const auto& range) { return c >= range.first && c <= range.second; });
}

bool is_left_to_right_letter(char32_t c) {
  if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) return true;
  return c >= 0xAA && uni::isAlphabetic(c) && !is_strong_right_to_left(c);
}

}  // namespace

namespace detail {

bool is_ascii(std::string_view piece) {
  return std::all_of(piece.begin(), piece.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

void DirectionCount::add(std::string_view piece) {
  std::size_t at = 0;
  while (at < piece.size()) {
    const auto c = uni::decodeUTF8(piece, at);
    if (!c) continue;
    if (is_strong_right_to_left(*c)) {
      ++right_to_left;
    } else if (is_left_to_right_letter(*c)) {
      ++left_to_right;
    }
  }
}

}  // namespace detail
}  // namespace quorrel::bidi
