// A one-page PDF whose text layer extracts as nonsense: DejaVu Sans embedded as a Type0 font whose
// ToUnicode map sends each letter's glyph to the next letter, while the font's own cmap still
// knows the right characters. The ToUnicode repair heals it; the export tests use it too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "ZyvOCRHelper/pdf-writer/pdf_syntax.h"
#include "ZyvOCRHelper/pdf-writer/truetype_cmap.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/testdata.h"

namespace zyvocr::pdf_writer::testing {

namespace garbled_detail {

using zyvocr::ZyvOCRPdfSyntax::serialize;
using zyvocr::ZyvOCRPdfSyntax::Value;
using zyvocr::testing::PdfFixtureBuilder;

// The tests read this installed font at run time, so it has to exist on the machine that runs
// them.
inline const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline Value name(const char* text) { return Value::makeName(text); }
// Generation 0 is fixed here, so the fixture's objects must all be written with that generation.
inline Value ref(std::int64_t number) { return Value::makeReference({number, 0}); }
inline Value integer(std::int64_t number) { return Value::makeInteger(number); }

// Four digits are the minimum width, so callers pass 16-bit glyph numbers and characters up to
// U+FFFF. A wider value would print more digits and no longer match the two-byte codes of the
// font.
inline std::string hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value);
  return text;
}

// The glyph DejaVu Sans draws for each character of `text`.
inline std::map<char32_t, unsigned> glyphsFor(const std::string& fontData, const std::u32string& text) {
  const auto candidates = zyvocr::ZyvOCRTrueTypeUnicodeMap::unicodeCandidates(fontData);
  std::map<char32_t, unsigned> glyphs;
  // The table goes from glyph to characters and is turned round here. If several glyphs claim one
  // character, the last one visited wins. A character without a glyph gets no entry.
  for (const auto& [glyph, scalars] : *candidates) {
    for (const char32_t c : text) {
      if (scalars.contains(c)) glyphs[c] = glyph;
    }
  }
  return glyphs;
}

// One page showing `shown` in DejaVu Sans (Type0, Identity-H, CIDFontType2 without CIDToGIDMap);
// the ToUnicode map sends each glyph of a letter to the next letter of the alphabet.
inline std::string garbledDocument(const std::u32string& shown) {
  const std::string fontData = zyvocr::testing::readFile(kDejaVu);
  const auto glyphs = glyphsFor(fontData, shown);
  std::string codes;
  std::string entries;
  // Keyed by glyph, so a letter shown several times gives one map entry, and the size of this map
  // is the right count for beginbfchar.
  std::map<unsigned, char32_t> wrong;
  for (const char32_t c : shown) {
    // at() throws for a character the font has no glyph for, so a bad test text stops here instead
    // of yielding a page with missing codes.
    codes += hex4(glyphs.at(c));
    // The whole "or" is the condition of the choice: "a" becomes "b" and "Y" becomes "Z", while
    // "z", "Z", digits and spaces keep their own character. A text made only of those would not be
    // garbled.
    wrong[glyphs.at(c)] = (c >= U'a' && c < U'z') || (c >= U'A' && c < U'Z') ? c + 1 : c;
  }
  for (const auto& [glyph, scalar] : wrong) entries += "<" + hex4(glyph) + "> <" + hex4(scalar) + ">\n";
  // The code space is two bytes wide because Identity-H reads the shown string two bytes at a
  // time. A one-byte range would not match the four-digit codes written below.
  const std::string toUnicode =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
      std::to_string(wrong.size()) + " beginbfchar\n" + entries +
      "endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  // The glyph numbers can serve as character codes: Identity-H takes the code as the CID, and an
  // embedded CIDFontType2 without a CIDToGIDMap takes the CID as the glyph. The page therefore
  // draws the right shapes while its text extracts wrongly.
  const std::string content = "BT /F1 24 Tf 72 700 Td <" + codes + "> Tj ET\n";

  PdfFixtureBuilder pdf;
  // Object numbers are assigned by hand: 1 catalog, 2 page tree, 3 page, 4 Type0 font, 5 content,
  // 6 descendant font, 7 descriptor, 8 ToUnicode map, 9 font program. Renumbering one means
  // changing every ref() to it.
  pdf.object(1, serialize(Value::makeDictionary({{"Type", name("Catalog")}, {"Pages", ref(2)}})));
  pdf.object(2, serialize(Value::makeDictionary({{"Type", name("Pages")}, {"Kids", Value::makeArray({ref(3)})}, {"Count", integer(1)}})));
  pdf.object(3, serialize(Value::makeDictionary(
                    {{"Type", name("Page")},
                     {"Parent", ref(2)},
                     {"MediaBox", Value::makeArray({integer(0), integer(0), integer(612), integer(792)})},
                     {"Resources", Value::makeDictionary({{"Font", Value::makeDictionary({{"F1", ref(4)}})}})},
                     {"Contents", ref(5)}})));
  pdf.object(4, serialize(Value::makeDictionary({{"Type", name("Font")},
                                       {"Subtype", name("Type0")},
                                       {"BaseFont", name("DejaVuSans")},
                                       {"Encoding", name("Identity-H")},
                                       {"DescendantFonts", Value::makeArray({ref(6)})},
                                       {"ToUnicode", ref(8)}})));
  pdf.stream(5, "", content);
  // There is no width array, so DW gives every glyph an advance of 600 thousandths, 14.4 points at
  // size 24, whatever the font program says.
  pdf.object(6, serialize(Value::makeDictionary(
                    {{"Type", name("Font")},
                     {"Subtype", name("CIDFontType2")},
                     {"BaseFont", name("DejaVuSans")},
                     {"CIDSystemInfo", Value::makeDictionary({{"Registry", Value::makeString("Adobe")},
                                                             {"Ordering", Value::makeString("Identity")},
                                                             {"Supplement", integer(0)}})},
                     {"FontDescriptor", ref(7)},
                     {"DW", integer(600)}})));
  pdf.object(7, serialize(Value::makeDictionary({{"Type", name("FontDescriptor")},
                                       {"FontName", name("DejaVuSans")},
                                       {"Flags", integer(32)},
                                       {"FontBBox", Value::makeArray({integer(-1021), integer(-463), integer(1793), integer(1232)})},
                                       {"ItalicAngle", integer(0)},
                                       {"Ascent", integer(928)},
                                       {"Descent", integer(-236)},
                                       {"CapHeight", integer(729)},
                                       {"StemV", integer(80)},
                                       {"FontFile2", ref(9)}})));
  pdf.stream(8, "", toUnicode);
  // Length1 is the size of the font before compression, so it comes from fontData and not from the
  // deflated bytes that are stored.
  pdf.stream(9, "/Filter /FlateDecode /Length1 " + std::to_string(fontData.size()),
             zyvocr::testing::deflate(fontData));
  return pdf.build();
}

}  // namespace garbled_detail

using garbled_detail::garbledDocument;

}  // namespace zyvocr::pdf_writer::testing
