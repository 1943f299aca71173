// encodings: the fixed tables that turn single glyphs into TeX. `decode` reads the four classic
// TeX math code tables (math italic, math symbols, math extension, AMS symbols A); `greek` and
// `accent_name` name one-character Greek letters and accents; `symbol_tex` gives the token of a
// Unicode symbol; `is_operator_name` knows the operator names written as operators.
//
// Texts here may hold U+0000 (the placeholder mark below): they are string views with their own
// length, never C strings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quorrel/tex_math/tex_math.h"

namespace quorrel::tex_math {

// Placeholders stand for glyphs whose TeX depends on their neighbours: a negation slash, the bar
// of a maps-to arrow, a radical sign, and a math accent ("ACC:" followed by the accent's name).
// Each begins with U+0000. A glyph's own text never carries that character after its first
// position and no token writes it, so the clean-up of a formula can tell a placeholder from
// letters that happen to spell NOT or SQRT.
inline constexpr char kPlaceholderMark = '\0';
inline constexpr std::string_view kNotPlaceholder{"\0NOT", 4};
inline constexpr std::string_view kMapstoPlaceholder{"\0MAPSTO", 7};
inline constexpr std::string_view kSqrtPlaceholder{"\0SQRT", 5};
inline constexpr std::string_view kAccentPlaceholder{"\0ACC:", 5};

// A glyph's text, when it comes from a code table, is U+0000 followed by the table's entry, so
// that decoded TeX can be told apart from a character that stood in the PDF.
inline constexpr char kCodeTableMark = '\0';
std::string code_table_text(std::string_view entry);

// The one code point of a text, or none when the text is empty, longer or ill-formed.
std::optional<char32_t> single_char(std::string_view text);

namespace encodings {

// One code table: an entry per code below 128; a present entry may be empty (a piece of an
// extensible delimiter that writes nothing).
using CodeTable = std::array<std::optional<std::string_view>, 128>;
const CodeTable& table(GlyphEncoding encoding);

// The TeX of a glyph code in a table; none when the table has no entry, and for every code of
// 128 or more.
std::optional<std::string_view> decode(GlyphEncoding encoding, std::uint32_t code);

}  // namespace encodings

// The bare TeX name (no backslash) of a text that is exactly one Greek letter; "varepsilon" for
// U+03B5 and "epsilon" for U+03F5, as TeX draws them.
std::optional<std::string_view> greek(std::string_view text);

// The bare TeX accent name of a text that is exactly one accent character.
std::optional<std::string_view> accent_name(std::string_view text);

// One Unicode symbol and the TeX token written for it.
struct SymbolTex {
  char32_t ch;
  std::string_view tex;
};
// Every symbol with a token of its own, ascending by character.
std::span<const SymbolTex> symbol_table();
// The token of a text that is exactly one listed symbol.
std::optional<std::string_view> symbol_tex(std::string_view text);

// The operator names written as operators ("\sin ", "\operatorname{Re}"), compared exactly.
std::span<const std::string_view> operator_names();
bool is_operator_name(std::string_view word);
// The operator names LaTeX has no command for, written through \operatorname.
bool needs_operatorname(std::string_view word);

}  // namespace quorrel::tex_math
