#include "quorrel/bidi/bidi.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include <unicode/ubidi.h>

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
std::string logical_from_visual(std::string_view visual) {
  if (!uni::isValidUTF8(visual)) return std::string(visual);
  const std::u16string text = uni::toUTF16(visual);
  const std::unique_ptr<UBiDi, decltype(&ubidi_close)> bidi(ubidi_open(), &ubidi_close);
  if (!bidi) return std::string(visual);
  // The inverse algorithm reads the text as displayed on a right-to-left line and gives the order
  // that displays that way. Brackets are not mirrored: a font maps a mirrored glyph to the
  // character it stands for in reading order already.
  ubidi_setReorderingMode(bidi.get(), UBIDI_REORDER_INVERSE_LIKE_DIRECT);
  UErrorCode status = U_ZERO_ERROR;
  ubidi_setPara(bidi.get(), reinterpret_cast<const UChar*>(text.data()), static_cast<int32_t>(text.size()), UBIDI_RTL,
                nullptr, &status);
  if (U_FAILURE(status)) return std::string(visual);
  std::u16string logical(text.size() * 2 + 1, u'\0');
  const int32_t length = ubidi_writeReordered(bidi.get(), reinterpret_cast<UChar*>(logical.data()),
                                              static_cast<int32_t>(logical.size()), 0, &status);
  if (U_FAILURE(status) || length < 0) return std::string(visual);
  logical.resize(static_cast<std::size_t>(length));
  return uni::toUTF8(logical);
}

}  // namespace quorrel::bidi
