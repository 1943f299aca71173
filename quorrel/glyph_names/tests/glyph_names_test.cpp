/*
 * Checks glyph name resolution, ligature expansion and the TeX bitmap rule against literal
 * results. The name cases go through resolve_glyph_name as a whole, so suffix cutting, splitting,
 * the hex forms and the table are tested together. A separate pass over the table checks that its
 * names survive those earlier steps.
 */
#include "quorrel/glyph_names/glyph_names.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/glyph_names/glyph_name_table.h"

namespace quorrel::glyph_names {
namespace {

TEST(ResolveGlyphName, FormsOfNames) {
  struct Case {
    std::string_view name;
    std::optional<std::string> text;
  };
  // uni00410042 is two groups of four, 0x41 and 0x42, while u0041A is a single five-digit value,
  // 0x41A. uniFB03_uniFB06 joins "ffi" and "st" with nothing between them.
  const std::vector<Case> cases = {
      {"uni00410042", "AB"},
      {"uni00E9", "\u00E9"},
      {"uni00e9", std::nullopt},  // lower-case digits fall to the table, which lacks the name
      {"uniD800", std::nullopt},
      {"uni0041DFFF", std::nullopt},  // one surrogate group spoils the whole name
      {"uni", std::nullopt},
      {"uni004", std::nullopt},  // three digits: neither a group of four nor a table name
      {"u1F600", "\U0001F600"},
      {"u110000", std::nullopt},
      {"uD800", std::nullopt},
      {"u00E9", "\u00E9"},
      {"u0041A", "\u041A"},
      {"f_f_i", "ffi"},
      {"Aacute.sc", "\u00C1"},
      {".notdef", std::nullopt},
      {"a__b", std::nullopt},
      {"_a", std::nullopt},
      {"a_", std::nullopt},
      {"uniFB01", "fi"},
      {"fi", "fi"},
      {"uniFB03_uniFB06", "ffist"},
      {"Delta", "\u0394"},
      {"mu", "\u03BC"},
      {"Omega", "\u03A9"},
      {"A", "A"},
      {"z", "z"},
      {"nine", "9"},
      {"quotedbl", "\""},
      {"delta", "\u03B4"},
      {"DELTA", std::nullopt},
      {"", std::nullopt},
      {"A_uni00E9_one.alt", "A\u00E91"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_glyph_name(c.name), c.text) << c.name;
  }
}

// Catches rows that the steps before the lookup would spoil: a name with a dot or underscore, a
// name that reads as a hex form, or a row with empty text.
TEST(ResolveGlyphName, EveryTableNameResolvesToItsRow) {
  for (const auto& [name, text] : detail::kGlyphNameTable) {
    EXPECT_EQ(resolve_glyph_name(name), std::string(text)) << name;
  }
}

TEST(LigatureExpansion, CoversTheSevenLatinLigatures) {
  EXPECT_EQ(ligature_expansion(0xFB00), "ff");
  EXPECT_EQ(ligature_expansion(0xFB04), "ffl");
  EXPECT_EQ(ligature_expansion(0xFB05), "st");
  EXPECT_EQ(ligature_expansion(0xFB06), "st");
  // 0xFB07 and 0xFAFF are the neighbours just outside the range, where an index into the ligature
  // array would be out of bounds.
  EXPECT_EQ(ligature_expansion(0xFB07), std::nullopt);
  EXPECT_EQ(ligature_expansion(0xFAFF), std::nullopt);
}

TEST(TexBitmapGlyphText, LigaturesAndTheCodesBothTexEncodingsShareWithAscii) {
  // Names carry the code in decimal: a27 goes with 0x1B, the first of five consecutive ligature
  // codes.
  EXPECT_EQ(tex_bitmap_glyph_text("a27", 0x1B), "ff");
  EXPECT_EQ(tex_bitmap_glyph_text("a28", 0x1C), "fi");
  EXPECT_EQ(tex_bitmap_glyph_text("a29", 0x1D), "fl");
  EXPECT_EQ(tex_bitmap_glyph_text("a30", 0x1E), "ffi");
  EXPECT_EQ(tex_bitmap_glyph_text("a31", 0x1F), "ffl");
  EXPECT_EQ(tex_bitmap_glyph_text("a67", 0x43), "C");
  EXPECT_EQ(tex_bitmap_glyph_text("a122", 0x7A), "z");
  EXPECT_EQ(tex_bitmap_glyph_text("a48", 0x30), "0");
  EXPECT_EQ(tex_bitmap_glyph_text("a46", 0x2E), ".");
  EXPECT_EQ(tex_bitmap_glyph_text("a93", 0x5D), "]");
  // Where the encodings part: a visible space or a Polish slash, quotes, $ or a pound sign,
  // dashes, accented letters or Cyrillic.
  for (const std::uint32_t code : {0x1Au, 0x20u, 0x22u, 0x24u, 0x27u, 0x3Cu, 0x5Cu, 0x60u, 0x7Bu, 0x7Fu, 0xC9u}) {
    // The name agrees with the code here, so the empty result comes from the code and not from the
    // name check.
    EXPECT_EQ(tex_bitmap_glyph_text("a" + std::to_string(code), code), std::nullopt) << code;
  }
  EXPECT_EQ(tex_bitmap_glyph_text("a28", 0x1B), std::nullopt);  // the name must be the code's
  EXPECT_EQ(tex_bitmap_glyph_text("ff", 0x1B), std::nullopt);
  // The value is right, but the name is compared as text with "a27", so the leading zero fails.
  EXPECT_EQ(tex_bitmap_glyph_text("a027", 0x1B), std::nullopt);
  EXPECT_EQ(tex_bitmap_glyph_text("C", 0x43), std::nullopt);
}

}  // namespace
}  // namespace quorrel::glyph_names
