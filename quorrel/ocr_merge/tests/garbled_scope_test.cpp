// Letter tallies, script classes and how far garbled native text reaches on a page.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/ocr_merge/garbled_scope.h"
#include "quorrel/ocr_merge/letters.h"

namespace quorrel::ocr_merge {
namespace {

using Kind = GarbledScope::Kind;

types::TextItem item(std::string text, std::optional<std::string> font = "Body", bool isMath = false) {
  types::TextItem i;
  i.text = std::move(text);
  i.fontName = std::move(font);
  i.isMath = isMath;
  return i;
}

std::string repeat(const std::string& word, int times, const std::string& separator = " ") {
  std::string out;
  for (int i = 0; i < times; ++i) out += (i ? separator : "") + word;
  return out;
}

// n consonants in words of at most five letters: no vowel, no odd case, nothing else garbled.
std::string consonants(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i && i % 5 == 0 ? " " : "") + std::string(1, "bcdfg"[i % 5]);
  return out;
}

TEST(CountLettersAndVowels, CountsAsciiLettersAndAccentedVowelsOnly) {
  struct Case {
    const char* text;
    LetterCount count;
    bool garbage;
  };
  for (const Case& c : {
           Case{"\u00C9te", {3, 2}, false},         // É lowers to an accented vowel
           Case{"Stra\u00DFe", {5, 2}, false},      // ß counts as nothing
           Case{"Xqzwrtplkmnbv", {13, 0}, true},    // consonant soup
           Case{"Mississippi", {11, 4}, false},
           Case{"YYYYYYYYYY", {10, 0}, true},       // y is not a vowel
           Case{"@[`{ 123 \u00F1\u03B1\u0436\u4E2D", {0, 0}, false},
           Case{"bcdfghjklmnpqrstvwxa", {20, 1}, true},  // 1 × 10 < 20
           Case{"bcdfghjkla", {10, 1}, false},            // 1 × 10 is not below 10
       }) {
    EXPECT_EQ(count_letters_and_vowels(c.text), c.count) << c.text;
    EXPECT_EQ(is_garbage_text(c.text), c.garbage) << c.text;
  }
}

TEST(ScriptOf, ClassifiesByRangeInOrder) {
  struct Case {
    char32_t c;
    std::uint32_t script;
  };
  for (const Case& c : {Case{U'a', 0}, Case{U'\u00E9', 0}, Case{U'\u1E9E', 0}, Case{U'\u03B1', 0x370},
                        Case{U'\u0436', 0x400}, Case{U'\u0E01', 0xE00}, Case{U'\u4E2D', 1}, Case{U'\u0915', 0x900},
                        Case{U'\u0D85', 0xD80}, Case{U'\u05D0', 0x590}, Case{U'\u0628', 0x600},
                        Case{U'\u0E81', 0xE80}, Case{U'\uAC00', 1}, Case{U'\u0531', 0x530}, Case{U'\u2200', 2},
                        Case{U'\U0001F600', 2}}) {
    EXPECT_EQ(script_of(c.c), c.script) << std::hex << static_cast<unsigned>(c.c);
  }
}

TEST(GarbledScope, VowelRuleOnThePageThenPerFontWithTheFloatBound) {
  EXPECT_EQ(garbled_scope({}).kind, Kind::None);
  EXPECT_EQ(garbled_scope({item(consonants(40))}).kind, Kind::WholePage);

  // 200 ordinary letters, 80 of them vowels.
  const std::string ordinary = repeat("abcde", 40);
  EXPECT_EQ(garbled_scope({item(consonants(35), "Broken"), item(ordinary)}), GarbledScope{});  // 35 < ceil(0.15 × 235)
  EXPECT_EQ(garbled_scope({item(consonants(40), "Broken"), item(ordinary)}),
            (GarbledScope{Kind::Fonts, {FontKey{"Broken"}}}));

  // 200 letters on the page: 0.15 × 200 in 32-bit float lies just above 30, so 30 consonants in one
  // font are not enough and 31 are.
  const std::string rest170 = repeat("abcde", 34);                // 170 letters, 68 vowels
  const std::string rest169 = repeat("abcde", 33) + " bcda";      // 169 letters, 67 vowels
  EXPECT_EQ(garbled_scope({item(consonants(30), std::nullopt), item(rest170)}).kind, Kind::None);
  EXPECT_EQ(garbled_scope({item(consonants(31), std::nullopt), item(rest169)}),
            (GarbledScope{Kind::Fonts, {FontKey{}}}));
}

TEST(GarbledScope, WordTests) {
  struct Case {
    const char* word;
    bool garbled;
  };
  for (const Case& c : {
           Case{"tOp", true},         // the shape of tHe: one lower-upper-lower, then a run of 1
           Case{"uNit", true},        // the shape of eBay: a run of 2
           Case{"aMount", false},     // the shape of iPhone: a run of 4
           Case{"MacDonna", false},   // the shape of McDonald
           Case{"aBcDef", true},      // the pattern at two places
           Case{"aBc/def", false},    // a slash turns the case test off
           Case{"aBc.def", false},
           Case{"(tOp)", true},       // trimmed before testing
           Case{"ab;cd", true},       // separator between letters
           Case{"ab=cd", true},
           Case{"ab;1d", false},
           Case{"\u03B1\u03B2\u0436\u0437", true},    // Greek beside Cyrillic
           Case{"\u03B1\u0301\u03B2\u03B3", false},   // a combining mark is no script
           Case{"caf\u00E9\u03B1", true},             // accented Latin beside Greek
           Case{"cafe\u03B1", false},                 // plain ASCII beside Greek is not tested
           Case{"$tOp$", false},                      // TeX is skipped
           Case{"t\\Op", false},
           Case{"tO", false},                         // too short to count
           Case{"1O2", false},                        // fewer than 2 alphabetic
       }) {
    // Ten of the word make the page garbled exactly when the word itself is garbled.
    const GarbledScope scope = garbled_scope({item(repeat(c.word, 10))});
    EXPECT_EQ(scope.kind, c.garbled ? Kind::WholePage : Kind::None) << c.word;
  }
  // Nine garbled words are not enough; ten among fifty are (a fifth).
  EXPECT_EQ(garbled_scope({item(repeat("tOp", 9))}).kind, Kind::None);
  EXPECT_EQ(garbled_scope({item(repeat("tOp", 10) + " " + repeat("plain", 40))}).kind, Kind::WholePage);
  EXPECT_EQ(garbled_scope({item(repeat("tOp", 10) + " " + repeat("plain", 41))}).kind, Kind::None);
}

TEST(GarbledScope, MathItemsAndSymbolFontsFeedOnlyTheCharacterTallies) {
  const std::string badWords = repeat("tOp", 12);
  const std::string controls = "ab\x01 cd\x02 ef\x03 gh\x04 ij\x05";
  for (const std::string& text : {badWords, controls}) {
    EXPECT_EQ(garbled_scope({item(text, "ABCDEF+Times")}).kind, Kind::WholePage) << text;
    EXPECT_EQ(garbled_scope({item(text, "ABCDEF+Times", /*isMath=*/true)}).kind, Kind::None) << text;
    for (const char* font : {"ABCDEF+Symbol", "ZapfDingbats", "CMSY10", "MSBM7", "stmary10"}) {
      EXPECT_EQ(garbled_scope({item(text, font)}).kind, Kind::None) << font;
    }
  }
  // The vowel tally still counts them.
  EXPECT_EQ(garbled_scope({item(consonants(40), "ABCDEF+Symbol", /*isMath=*/true)}).kind, Kind::WholePage);
}

TEST(GarbledScope, ControlScriptAndSymbolRules) {
  // Five control characters: garbled while they are 2 % of the control and visible characters.
  EXPECT_EQ(garbled_scope({item("ab\x01 cd\x02 ef\x03 gh\x04 ij\x7F\tkl\n")}).kind, Kind::WholePage);
  EXPECT_EQ(garbled_scope({item("\x01\x02\x03\x04\x05" + repeat("1234567890", 25))}).kind, Kind::None);
  // Latin punctuation between Arabic letters.
  EXPECT_EQ(garbled_scope({item(repeat("\u0628.\u0628", 5))}).kind, Kind::WholePage);
  EXPECT_EQ(garbled_scope({item(repeat("\u0628.\u0628", 4))}).kind, Kind::None);
  // Symbols between letters.
  EXPECT_EQ(garbled_scope({item(repeat("a\u00A9b", 20))}).kind, Kind::WholePage);
  EXPECT_EQ(garbled_scope({item(repeat("a\u00A9b", 19))}).kind, Kind::None);
  // Only the failing font joins the set.
  EXPECT_EQ(garbled_scope({item(repeat("tOp", 10), "Broken"), item(repeat("plain", 100), "Fine")}),
            (GarbledScope{Kind::Fonts, {FontKey{"Broken"}}}));
}

TEST(PageIsGarbled, FallsBackOnUnicodeMapErrorFlags) {
  const auto page = [](int flaggedChars, int otherChars) {
    types::TextItem flagged = item(std::string(static_cast<std::size_t>(flaggedChars), 'a'));
    flagged.garbled = true;
    return std::vector{flagged, item(std::string(static_cast<std::size_t>(otherChars), 'e') + "   ")};
  };
  EXPECT_TRUE(page_is_garbled(page(30, 169)));    // 30 flagged of 199 characters
  // 0.15 × 200 in 32-bit float lies just above 30, so 30 of 200 is not enough.
  EXPECT_FALSE(page_is_garbled(page(30, 170)));
  EXPECT_TRUE(page_is_garbled(page(45, 255)));    // 15 % of 300
  EXPECT_FALSE(page_is_garbled(page(29, 0)));     // fewer than 30
  EXPECT_TRUE(page_is_garbled({item(consonants(40))}));
  EXPECT_FALSE(page_is_garbled({}));
}

TEST(PageIsGarbled, TextWithoutAnyLetterOverAWholePage) {
  // Glyphs mapped to digits and punctuation: 20 visible characters and not one letter.
  EXPECT_TRUE(page_is_garbled({item("\"7+%-5/9#(3"), item("=+4% \"8,.;:")}));   // 11 + 10
  EXPECT_FALSE(page_is_garbled({item("\"7+%-5/9#(3"), item("=+4% \"8,.")}));  // 19
  // One letter anywhere on the page is enough, in any script.
  EXPECT_FALSE(page_is_garbled({item("\"7+%-5/9#(3"), item("=+4% \"8,.;:\u0436")}));
}

}  // namespace
}  // namespace quorrel::ocr_merge
