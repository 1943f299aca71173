/*
 * Checks how the glyph decoder turns a character code into text when PDFium's own Unicode value
 * can't be relied on, using in-memory fonts instead of real PDFs. A test fills a map of fake
 * fonts, builds a decoder over it and calls it through a small helper with a code and the value
 * PDFium claims. The decoder first decides whether the font and value need decoding at all, then
 * tries the glyph name, the font program's reversed cmap and finally an optional outline resolver.
 * Counters in the fake font access show which of these sources were consulted and that repeated
 * codes are not looked up again.
 */
#include "quorrel/extract/glyph_decoder.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/font_cmap/tests/test_fonts.h"

// Fake fonts are written with designated initializers that leave the other fields at their
// defaults; this compiler warns about that (later ones no longer do).
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace quorrel::extract {
namespace {

namespace fonts = font_cmap::test_fonts;

// A handle is just the map key cast to a pointer type. The fakes cast it back and never
// dereference it, so any number will do as an id.
FPDF_PAGEOBJECT object_handle(std::uintptr_t id) { return reinterpret_cast<FPDF_PAGEOBJECT>(id); }
FPDF_FONT font_handle(std::uintptr_t id) { return reinterpret_cast<FPDF_FONT>(id); }

// The defaults describe a trusted font, so a test names only the fields that make its font
// different. Designated initializers must follow declaration order, so moving a field here breaks
// the tests that set it.
struct FakeFont {
  bool to_unicode = true;
  std::optional<std::string> encoding = "WinAnsiEncoding";
  bool embedded = true;
  std::optional<std::string> base_name = "ABCDEF+Helvetica";
  std::uint8_t type = 2;
  std::map<std::uint32_t, std::string> names;
  std::map<std::uint32_t, std::uint32_t> glyphs;
  std::optional<fonts::ByteVector> program;
};

// Answers from FakeFonts (text object n draws with font n) and counts the calls that cost.
class FakeAccess final : public GlyphFontAccess {
 public:
  std::map<std::uintptr_t, FakeFont> fonts;
  mutable int font_lookups = 0;
  mutable int name_calls = 0;
  mutable int program_calls = 0;
  mutable int outline_calls = 0;

  // Throws std::out_of_range for a handle with no entry, so a decoder that went on after font_of
  // gave nothing would fail the test loudly.
  const FakeFont& at(FPDF_FONT font) const { return fonts.at(reinterpret_cast<std::uintptr_t>(font)); }

  std::optional<FPDF_FONT> font_of(FPDF_PAGEOBJECT object) const override {
    // Counted before the search, so a failed lookup counts too.
    ++font_lookups;
    const auto id = reinterpret_cast<std::uintptr_t>(object);
    return fonts.contains(id) ? std::optional(font_handle(id)) : std::nullopt;
  }
  bool has_to_unicode(FPDF_FONT font) const override { return at(font).to_unicode; }
  std::optional<std::string> encoding(FPDF_FONT font) const override { return at(font).encoding; }
  bool is_embedded(FPDF_FONT font) const override { return at(font).embedded; }
  std::optional<std::string> base_name(FPDF_FONT font) const override { return at(font).base_name; }
  std::uint8_t font_type(FPDF_FONT font) const override { return at(font).type; }
  std::optional<std::string> char_glyph_name(FPDF_FONT font, std::uint32_t code) const override {
    // Counts requests, including those for codes without a name; the tests use it to tell a return
    // at the gate from a name that was tried and rejected.
    ++name_calls;
    const auto& names = at(font).names;
    return names.contains(code) ? std::optional(names.at(code)) : std::nullopt;
  }
  std::optional<std::uint32_t> char_glyph_index(FPDF_FONT font, std::uint32_t code) const override {
    const auto& glyphs = at(font).glyphs;
    return glyphs.contains(code) ? std::optional(glyphs.at(code)) : std::nullopt;
  }
  std::optional<std::vector<std::uint8_t>> font_data(FPDF_FONT font) const override {
    ++program_calls;
    return at(font).program;
  }
  std::optional<std::vector<pdfium::GlyphSegment>> glyph_path_segments(FPDF_FONT, std::uint32_t code,
                                                                       float size) const override {
    ++outline_calls;
    // The code travels as the x of the single segment, which lets FakeResolver recognise a glyph
    // without any real outline.
    return std::vector<pdfium::GlyphSegment>{{2, static_cast<float>(code), size}};
  }
};

// Object 0 stands for a character with no text object; any other number is passed on as a handle,
// whether or not a font exists for it.
struct FakeChar final : GlyphChar {
  std::uintptr_t object = 1;
  std::uint32_t code = 0x41;
  bool map_error = false;
  std::optional<FPDF_PAGEOBJECT> text_object() const override {
    return object == 0 ? std::nullopt : std::optional(object_handle(object));
  }
  std::uint32_t char_code() const override { return code; }
  bool has_unicode_map_error() const override { return map_error; }
};

// Answers the outline whose x is the code 0x50 with "P".
class FakeResolver final : public glyph_resolver::GlyphResolver {
 public:
  std::optional<std::string> resolve(glyph_resolver::GlyphOutline outline) const override {
    return !outline.empty() && outline[0].x == 0x50 ? std::optional<std::string>("P") : std::nullopt;
  }
  std::optional<std::uint32_t> resolve_codepoint(glyph_resolver::GlyphOutline) const override { return std::nullopt; }
};

std::optional<std::string> decode(GlyphDecoder& decoder, std::uint32_t code, std::uint32_t unicode,
                                  std::uintptr_t object = 1, bool map_error = false) {
  FakeChar c;
  c.object = object;
  c.code = code;
  c.map_error = map_error;
  const auto text = decoder.decode(c, unicode);
  // Copies the text into a std::string of its own, so the tests can compare it directly with
  // literals and std::nullopt.
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

// A program whose cmap sends glyph 5 to `code_point` (format 6, first code `code_point`).
fonts::ByteVector program_mapping_glyph5(std::uint32_t code_point) {
  // Platform 3 with encoding 1 is the Windows Unicode cmap. The table maps characters to glyphs,
  // so the decoder has to invert it: a code whose glyph index is 5 comes out as `code_point`.
  return fonts::make_font({fonts::cmap_table({{3, 1, fonts::format6(code_point, {5})}})});
}

TEST(GlyphDecoder, SuspiciousValues) {
  // The values sit on the edges of the ranges: control characters below 0x20, the private use area
  // from 0xE000 to 0xF8FF, and the two noncharacters 0xFFFE and 0xFFFF.
  for (const std::uint32_t v : {0x0u, 0x1u, 0x8u, 0xBu, 0xCu, 0xEu, 0x1Fu, 0xE000u, 0xF8FFu, 0xFFFEu, 0xFFFFu}) {
    EXPECT_TRUE(detail::is_suspicious(v)) << v;
  }
  // Tab, line feed and carriage return are the controls that pass. 0xDFFF and 0xF900 lie just
  // outside the private use area, and 0xF0000 shows that the supplementary private use planes are
  // not included.
  for (const std::uint32_t v : {0x9u, 0xAu, 0xDu, 0x20u, 0x41u, 0xDFFFu, 0xF900u, 0x10000u, 0xF0000u}) {
    EXPECT_FALSE(detail::is_suspicious(v)) << v;
  }
}

TEST(GlyphDecoder, TrustedFontsWithPlausibleValuesReturnAtTheGate) {
  FakeAccess access;
  // The names are crossed on purpose: code 0x41 is named as "B" and 0x42 as "A". A result
  // therefore shows that the name was used and not the code or PDFium's value.
  access.fonts[1] = {.names = {{0x41, "uni0042"}, {0x42, "uni0041"}}};
  GlyphDecoder decoder({}, nullptr, false, access);
  EXPECT_EQ(decode(decoder, 0x41, 0x41), std::nullopt);
  EXPECT_EQ(access.name_calls, 0);
  EXPECT_EQ(decode(decoder, 0x42, 0xE001), "A") << "a private-use value is decoded";
  EXPECT_EQ(decode(decoder, 0x41, 0x41, 1, true), "B") << "PDFium's map error opens the gate";
  // Three decodes, one lookup: even the first call, which returned at the gate, had already
  // fetched the font.
  EXPECT_EQ(access.font_lookups, 1) << "runs of one text object look the font up once";
}

// Untrusted fonts are decoded (their glyph name for code 0x41 is "B"), unless a buggy name bars the
// glyph names; trusted ones return at the gate without asking for a name.
TEST(GlyphDecoder, WhichFontsAreTrusted) {
  struct Case {
    FakeFont font;
    bool garbage;
    bool untrusted;
    bool name_buggy;
    const char* note;
  };
  // With no glyph indices, program or resolver in any row, the name is the only possible source of
  // text. In "ABCDEF_Font" the underscore is at index 6, and it matters only for font type 1.
  const std::vector<Case> cases = {
      {{.to_unicode = false, .embedded = false}, false, false, false, "WinAnsi without ToUnicode"},
      {{.to_unicode = false, .encoding = "MacExpertEncoding", .embedded = false}, false, false, false, "MacExpert"},
      {{.to_unicode = false, .encoding = "Identity-H", .embedded = false}, false, true, false, "Identity-H"},
      {{.to_unicode = false, .encoding = std::nullopt, .embedded = false}, false, true, false, "no encoding"},
      {{.to_unicode = false, .embedded = false}, true, true, false, "garbage, whatever the encoding"},
      {{.to_unicode = true, .encoding = "Identity-H"}, false, false, false, "a ToUnicode map"},
      {{.base_name = "TTE1234"}, false, true, true, "a TT name"},
      {{.base_name = "ABCDEF+TTFont"}, false, true, true, "+TT in the name"},
      {{.base_name = "ABCDEF_Font", .type = 1}, false, true, true, "underscore seventh, type 1"},
      {{.base_name = "ABCDEF_Font", .type = 2}, false, false, false, "underscore seventh, other type"},
      {{.embedded = false, .base_name = "TTE1234"}, false, false, false, "names of fonts not embedded pass"},
  };
  for (const Case& c : cases) {
    FakeAccess access;
    access.fonts[1] = c.font;
    access.fonts[1].names = {{0x41, "B"}};
    // Garbage fonts are handed to the decoder as a set of handles, so the mark belongs to the font
    // and not to single characters.
    GlyphDecoder decoder(c.garbage ? GarbageFonts{font_handle(1)} : GarbageFonts{}, nullptr, false, access);
    const auto text = decode(decoder, 0x41, 0x41);
    // A buggy base name still costs one name call: the name is fetched, but the next expectation
    // shows that it is not used.
    EXPECT_EQ(access.name_calls, c.untrusted ? 1 : 0) << c.note;
    EXPECT_EQ(text, c.untrusted && !c.name_buggy ? std::optional<std::string>("B") : std::nullopt) << c.note;
  }
}

TEST(GlyphDecoder, BuggyNamesSkipGlyphNamesButNotTheCmapOrTheResolver) {
  FakeAccess access;
  // Both names spell "X", so an X in either result would mean a barred name got through. Code 0x41
  // goes to glyph 5 and through the cmap to 0x43, "C"; code 0x50 has no glyph index and is left to
  // the resolver.
  access.fonts[1] = {.base_name = "ABCDEF+TTFont",
                     .names = {{0x41, "uni0058"}, {0x50, "uni0058"}},
                     .glyphs = {{0x41, 5}},
                     .program = program_mapping_glyph5(0x43)};
  const FakeResolver resolver;
  GlyphDecoder decoder({}, &resolver, false, access);
  EXPECT_EQ(decode(decoder, 0x41, 0x41), "C");
  EXPECT_EQ(decode(decoder, 0x50, 0x50), "P");
}

TEST(GlyphDecoder, ReverseCmapResults) {
  struct Case {
    std::uint32_t mapped;
    std::uint32_t code;
    std::uint32_t unicode;
    std::optional<std::string> text;
  };
  // A cmap answer equal to the code counts only if PDFium reports the same value. The ligature
  // U+FB01 is expanded to two letters, while a private-use value and the control U+0085 are
  // refused.
  const std::vector<Case> cases = {
      {0x41, 0x41, 0x0, std::nullopt},  // the code itself while PDFium says otherwise
      {0x41, 0x41, 0x41, "A"},          // ... and when PDFium agrees
      {0xFB01, 0x7, 0x0, "fi"},
      {0xE041, 0x7, 0x0, std::nullopt},
      {0x85, 0x7, 0x0, std::nullopt},
  };
  for (const Case& c : cases) {
    FakeAccess access;
    // The glyph index is keyed by the row's code, which gives the chain code, glyph 5, `mapped`.
    // There are no names, so nothing can answer before the cmap does.
    access.fonts[1] = {.to_unicode = false, .encoding = "Identity-H", .glyphs = {{c.code, 5}},
                       .program = program_mapping_glyph5(c.mapped)};
    GlyphDecoder decoder({}, nullptr, false, access);
    EXPECT_EQ(decode(decoder, c.code, c.unicode), c.text) << c.mapped;
  }
}

TEST(GlyphDecoder, ATextHoldingPdfiumsPlausibleLetterAddsNothing) {
  FakeAccess access;
  access.fonts[1] = {.to_unicode = false, .encoding = "Identity-H", .names = {{0x41, "fi"}}};
  GlyphDecoder decoder({}, nullptr, false, access);
  // The stored text "fi" contains the 'f' PDFium already reported, so nothing is returned. A value
  // of 0 is suspicious and 'x' is not in the text, so both of those calls give "fi".
  EXPECT_EQ(decode(decoder, 0x41, 'f'), std::nullopt);
  EXPECT_EQ(decode(decoder, 0x41, 0), "fi");
  EXPECT_EQ(decode(decoder, 0x41, 'x'), "fi");
  // Only the resolution of the code is cached. The comparison with PDFium's value has to run on
  // each call, since the same code gives different answers above.
  EXPECT_EQ(access.name_calls, 1) << "the code is resolved once";
}

TEST(GlyphDecoder, FailedCodesAreNotRetriedAndUnprintableNamesFallThrough) {
  FakeAccess access;
  // Code 0x41 has a well-formed name for a control character and a glyph to fall back on; 0x42 has
  // a name that can't be parsed and no glyph index, so every source fails for it.
  access.fonts[1] = {.to_unicode = false, .encoding = "Identity-H", .names = {{0x41, "uni0007"}, {0x42, "nonsense"}},
                     .glyphs = {{0x41, 5}}, .program = program_mapping_glyph5(0x44)};
  GlyphDecoder decoder({}, nullptr, false, access);
  EXPECT_EQ(decode(decoder, 0x41, 0x41), "D") << "U+0007 from the name is refused; the cmap answers";
  EXPECT_EQ(decode(decoder, 0x42, 0x42), std::nullopt);
  EXPECT_EQ(decode(decoder, 0x42, 0x42), std::nullopt);
  // Three decodes of two codes make two name calls: the failure of 0x42 is remembered just as a
  // success would be.
  EXPECT_EQ(access.name_calls, 2);
  EXPECT_EQ(access.program_calls, 1) << "the font program is read once per font";
}

TEST(GlyphDecoder, TheResolverIsAskedOnlyWhenThereIsOne) {
  FakeAccess access;
  access.fonts[1] = {.to_unicode = false, .encoding = "Identity-H"};
  {
    // The inner scope ends this decoder before the second one starts. Both share `access`, so the
    // count of 0 here is also the starting point for the count of 2 below.
    GlyphDecoder decoder({}, nullptr, false, access);
    EXPECT_EQ(decode(decoder, 0x50, 0), std::nullopt);
    EXPECT_EQ(access.outline_calls, 0);
  }
  const FakeResolver resolver;
  GlyphDecoder decoder({}, &resolver, false, access);
  EXPECT_EQ(decode(decoder, 0x50, 0), "P");
  // The outline for 0x51 is fetched and the resolver declines it, so a refused outline counts as a
  // call too.
  EXPECT_EQ(decode(decoder, 0x51, 0), std::nullopt);
  EXPECT_EQ(access.outline_calls, 2);
}

TEST(GlyphDecoder, CharactersWithoutTextObjectOrFontGiveNothing) {
  FakeAccess access;
  // Without a ToUnicode map and an encoding the font is untrusted, so the last decode reaches the
  // name.
  access.fonts[1] = {.to_unicode = false, .encoding = std::nullopt, .names = {{0x41, "A"}}};
  GlyphDecoder decoder({}, nullptr, false, access);
  EXPECT_EQ(decode(decoder, 0x41, 0, 0), std::nullopt);
  // Object 9 exists as a text object but has no font, unlike object 0 above, where there is no
  // text object at all. Both must end quietly with no text.
  EXPECT_EQ(decode(decoder, 0x41, 0, 9), std::nullopt);
  EXPECT_EQ(decode(decoder, 0x41, 0, 1), "A");
}

TEST(GlyphDecoder, TracesFontsAndResolutions) {
  FakeAccess access;
  // Glyph 9 makes the decoder ask for the font program, and there is none: this is the path that
  // logs a failed cmap build.
  access.fonts[1] = {.to_unicode = false, .encoding = "Identity-H", .names = {{0x42, "uni0042"}},
                     .glyphs = {{0x1F600, 9}}};
  const FakeResolver resolver;
  GlyphDecoder decoder({}, &resolver, true, access);
  ::testing::internal::CaptureStderr();
  decode(decoder, 0x42, 0);
  decode(decoder, 0x1F600, 0xE001);
  decode(decoder, 0x50, 0x50);
  // The font line appears once, before the first code. The cmap is built only at the second code,
  // because the name had already answered the first. A resolver that finds nothing leaves no line,
  // and codes are padded to at least four hex digits.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[glyph] font=Some(\"ABCDEF+Helvetica\") to_unicode=false encoding=Some(\"Identity-H\") garbage=false "
            "name_buggy=false untrusted=true\n"
            "[glyph] cc=0x0042 unicode=0x0000 name=Some(\"uni0042\") -> Some(\"B\")\n"
            "[glyph] reverse_cmap build: data=None bytes, entries=None\n"
            "[glyph] cc=0x1F600 unicode=0xE001 name=None -> None\n"
            "[glyph] cc=0x0050 resolver -> Some(\"P\")\n"
            "[glyph] cc=0x0050 unicode=0x0050 name=None -> Some(\"P\")\n");
}

}  // namespace
}  // namespace quorrel::extract
