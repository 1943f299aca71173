// font_cmap: the `cmap` table of an embedded TrueType or OpenType program read backwards, from
// glyph index to the Unicode code point that best stands for the glyph. Glyph decoding uses it for
// fonts whose PDF-level Unicode map is missing or broken.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>

namespace quorrel::font_cmap {

using ReverseCmap = std::unordered_map<std::uint32_t, std::uint32_t>;

// Most (glyph, code) pairs one font may produce; a program that asks for more gives no map. It
// exceeds the whole of Unicode, so only a hostile or broken table reaches it.
inline constexpr std::uint64_t kMaxCmapPairs = 2'097'152;

// The reverse map of the font's best Unicode subtable (formats 0, 4, 6 and 12; the first font of a
// collection). Among several codes of one glyph, ordinary characters beat CJK radicals, which beat
// private-use characters, and then the lowest code wins. Glyph indices at or above the font's glyph
// count (`maxp`) are dropped. Nothing when the program is not a font, a read falls outside the
// table, the table produces more than kMaxCmapPairs pairs, or no pair is left.
std::optional<ReverseCmap> reverse_cmap(std::span<const std::uint8_t> font);

}  // namespace quorrel::font_cmap
