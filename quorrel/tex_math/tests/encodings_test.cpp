/*
 * Checks the tables that turn font codes and Unicode characters into TeX, and the word lists for
 * operator names. Codes go through encodings::decode, one table per encoding, while text goes
 * through greek, accent_name and symbol_tex. In these answers nullopt means there is no entry,
 * whereas an empty string is an entry that writes nothing. Some entries are placeholders marked by
 * a leading U+0000, which later steps resolve.
 */
#include "quorrel/tex_math/encodings.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quorrel::tex_math {
namespace {

using enum GlyphEncoding;

TEST(TexMathEncodings, TablesHoldTheirEntriesAndNothingAbove127) {
  struct Case {
    GlyphEncoding encoding;
    long present;
  };
  for (const Case c : {Case{Oml, 55}, Case{Oms, 102}, Case{Omx, 117}, Case{Msam, 9}}) {
    const encodings::CodeTable& table = encodings::table(c.encoding);
    // The exact counts catch an entry lost or added by accident; a deliberate change to a table
    // has to change its number here.
    EXPECT_EQ(std::ranges::count_if(table, [](const auto& entry) { return entry.has_value(); }), c.present);
    // Codes come from the font data and may be any 32-bit number, so decode must check the range
    // before it indexes the table.
    for (const std::uint32_t code : {128u, 200u, 0xFFFFFFFFu}) EXPECT_FALSE(encodings::decode(c.encoding, code));
  }
  EXPECT_EQ(symbol_table().size(), 126u);
  // Equal neighbours pass is_sorted, so this check does not rule out a character listed twice.
  EXPECT_TRUE(std::ranges::is_sorted(symbol_table(), {}, &SymbolTex::ch));
}

TEST(TexMathEncodings, DecodeCases) {
  struct Case {
    GlyphEncoding encoding;
    std::uint32_t code;
    std::optional<std::string_view> tex;
  };
  // Letters have no entry in Oml and Oms (code 65 gives nullopt), which leaves the choice of
  // alphabet to the caller. Code 60 of Omx does have an entry, an empty one.
  const Case cases[] = {
      {Oml, 0, "\\Gamma"},
      {Oml, 11, "\\alpha"},
      {Oml, 39, "\\varphi"},
      {Oml, 65, std::nullopt},
      {Oml, 48, std::nullopt},
      {Oml, 127, std::nullopt},
      {Oms, 0, "-"},
      {Oms, 20, "\\leq"},
      {Oms, 65, std::nullopt},
      {Oms, 112, "\\surd"},
      {Oms, 127, "\\spadesuit"},
      {Omx, 0, "("},
      {Omx, 60, ""},
      {Omx, 80, "\\sum"},
      {Omx, 88, "\\sum"},
      {Omx, 116, kSqrtPlaceholder},
      {Omx, 117, std::nullopt},
      {Msam, 0, std::nullopt},
      {Msam, 62, "\\geqslant"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encodings::decode(c.encoding, c.code), c.tex) << static_cast<int>(c.encoding) << " " << c.code;
  }
}

TEST(TexMathEncodings, PlaceholdersAreMarked) {
  using namespace std::string_view_literals;
  // The mark is part of the text: the views keep their length.
  EXPECT_EQ(encodings::decode(Oms, 54), "\0NOT"sv);
  EXPECT_EQ(encodings::decode(Oms, 55), "\0MAPSTO"sv);
  EXPECT_EQ(encodings::decode(Omx, 98), "\0ACC:widehat"sv);
  EXPECT_EQ(encodings::decode(Omx, 103), "\0ACC:widetilde"sv);
  EXPECT_EQ(encodings::decode(Oml, 126), "\0ACC:vec"sv);
  EXPECT_EQ(symbol_tex("\u0338"), kNotPlaceholder);
  // The entry already starts with a U+0000 and code_table_text adds another: four characters
  // become five.
  const std::string glyphText = code_table_text(*encodings::decode(Oms, 54));
  EXPECT_EQ(glyphText, "\0\0NOT"sv);
  EXPECT_EQ(glyphText.size(), 5u);
}

TEST(TexMathEncodings, GreekAccentsAndSymbols) {
  struct Case {
    // The three lookups share one signature, so a function pointer lets a single table cover them.
    // Each must match the whole text: two characters give nullopt, not the entry of the first.
    std::optional<std::string_view> (*lookup)(std::string_view);
    std::string_view text;
    std::optional<std::string_view> name;
  };
  const Case cases[] = {
      {greek, "\u03B5", "varepsilon"},
      {greek, "\u03F5", "epsilon"},
      {greek, "\u01EB", "epsilon"},
      {greek, "\u03C6", "phi"},
      {greek, "\u03D5", "phi"},
      {greek, "\u2126", "Omega"},
      {greek, "\u00B5", "mu"},
      {greek, "\u0391", std::nullopt},  // Alpha looks Latin
      {greek, "\u03BF", std::nullopt},
      {greek, "\u03B1\u03B2", std::nullopt},
      {greek, "", std::nullopt},
      {accent_name, "^", "hat"},
      {accent_name, "\u02C6", "hat"},
      {accent_name, "\u20D7", "vec"},
      {accent_name, "\u00AF", "bar"},
      {accent_name, "^^", std::nullopt},
      {accent_name, "a", std::nullopt},
      {symbol_tex, "\u2264", "\\leq"},
      {symbol_tex, "\u211D", "\\mathbb{R}"},
      {symbol_tex, "{", "\\{"},
      {symbol_tex, "\uF8F2", ""},
      {symbol_tex, "+", std::nullopt},
      {symbol_tex, "\u2264\u2264", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(c.lookup(c.text), c.name) << c.text;
}

TEST(TexMathEncodings, OperatorNames) {
  EXPECT_EQ(operator_names().size(), 35u);
  EXPECT_TRUE(is_operator_name("sin"));
  EXPECT_TRUE(is_operator_name("span"));
  EXPECT_FALSE(is_operator_name("Sin"));
  EXPECT_FALSE(is_operator_name("sinx"));
  // TeX has a command for "sin" but none for "Re", which therefore has to be wrapped in
  // \operatorname.
  EXPECT_TRUE(needs_operatorname("Re"));
  EXPECT_FALSE(needs_operatorname("sin"));
}

}  // namespace
}  // namespace quorrel::tex_math
