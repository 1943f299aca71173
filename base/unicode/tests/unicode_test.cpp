#include "base/unicode/unicode.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/uchar.h>

namespace zyvocr::base::unicode {
namespace {

TEST(Convert, RoundTripsAndRepairsIllFormedInput) {
  const std::string text = "a\u00E9\u20AC\U0001F600";  // 1, 2, 3 and 4 UTF-8 bytes
  std::u16string utf16 = toUTF16(text);
  EXPECT_EQ(utf16, u"a\u00E9\u20AC\U0001F600");
  EXPECT_EQ(utf16.size(), 5u);
  EXPECT_EQ(toUTF8(utf16), text);
  EXPECT_TRUE(isValidUTF8(text));
  EXPECT_FALSE(isValidUTF8("a\xC3"));
  EXPECT_FALSE(isValidUTF8("\xED\xA0\x80"));  // encoded surrogate
  // A truncated sequence is one replacement character, a stray byte another.
  EXPECT_EQ(toUTF16("x\xE2\x82y\x80"), u"x\uFFFDy\uFFFD");
  EXPECT_EQ(toUTF8(u"\xD800z"), "\uFFFDz");
  EXPECT_EQ(fromCodePoints(toCodePoints(text)), text);
}

TEST(Convert, WellFormedUTF8ReplacesEachBadSequence) {
  EXPECT_EQ(wellFormedUTF8("ok \u00e9"), "ok \u00e9");
  // A truncated three-byte sequence is one replacement; a stray continuation byte is one each.
  EXPECT_EQ(wellFormedUTF8("a\xe2\x82z\x80\x80"), "a\ufffdz\ufffd\ufffd");
  EXPECT_EQ(wellFormedUTF8("\xf0\x9f\x98"), "\ufffd");
  EXPECT_EQ(wellFormedUTF8("\xED\xA0\x80"), "\ufffd\ufffd\ufffd");  // an encoded surrogate
}

TEST(Convert, OffsetsBetweenEncodings) {
  const std::string text = "a\u00E9\U0001F600b";  // UTF-8 starts 0,1,3,7; UTF-16 starts 0,1,2,4
  struct Case {
    std::size_t utf8;
    std::size_t utf16;
  };
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{3, 2}, Case{7, 4}, Case{8, 5}}) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(utf16OffsetFromUTF8Offset(text, c.utf8), c.utf16);
    EXPECT_EQ(utf8OffsetFromUTF16Offset(text, c.utf16), c.utf8);
  }
  EXPECT_EQ(utf16OffsetFromUTF8Offset(text, 5), 2u);  // inside the emoji: its start
  EXPECT_EQ(utf8OffsetFromUTF16Offset(text, 3), 3u);  // between surrogates: the emoji's start
  EXPECT_EQ(utf16Length(text), 5u);
  EXPECT_EQ(codePointCount(text), 4u);
  EXPECT_EQ(codePointCount("a\xff\xfe" "b"), 4u);  // each ill-formed byte as one
  EXPECT_EQ(codePointCount(""), 0u);
}

// Each ill-formed stretch is skipped as the one unit that conversion turns into one U+FFFD.
TEST(Convert, DecodesOneCodePointAtATime) {
  struct Case {
    std::string_view bytes;
    std::optional<char32_t> decoded;
    std::size_t next;
  };
  const Case cases[] = {
      {"a", U'a', 1},       {"\u00E9!", U'\u00E9', 2},       {"\U0001F600", U'\U0001F600', 4},
      {"\xE2\x82y", std::nullopt, 2},  // truncated sequence
      {"\x80", std::nullopt, 1},         {"\xED\xA0\x80", std::nullopt, 1},  // encoded surrogate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    std::size_t i = 0;
    EXPECT_EQ(decodeUTF8(c.bytes, i), c.decoded);
    EXPECT_EQ(i, c.next);
  }
}

// A pair reads as one code point from either side; a lone or half-read surrogate as itself.
TEST(Convert, CodePointsAroundUTF16Offsets) {
  const std::u16string text = u"a\U0001F600\xDC00\xD800";  // a, pair, lone trail, lone lead
  struct Case {
    std::size_t offset;
    std::optional<char32_t> at, before;
  };
  const Case cases[] = {
      {0, U'a', std::nullopt},      {1, U'\U0001F600', U'a'},  {2, 0xDE00, 0xD83D},
      {3, 0xDC00, U'\U0001F600'},   {4, 0xD800, 0xDC00},       {5, std::nullopt, 0xD800},
      {6, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(codePointAt(text, c.offset), c.at);
    EXPECT_EQ(codePointBefore(text, c.offset), c.before);
  }
}

TEST(Graphemes, ClustersAndOffsetMaps) {
  // e + combining acute, family emoji (ZWJ sequence), flag pair, CRLF, plain letter.
  const std::string text = "e\u0301\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F1E9\U0001F1EA\r\nx";
  std::vector<std::string> clusters = graphemes(text);
  ASSERT_EQ(clusters.size(), 5u);
  EXPECT_EQ(clusters[0], "e\u0301");
  EXPECT_EQ(clusters[2], "\U0001F1E9\U0001F1EA");
  EXPECT_EQ(clusters[3], "\r\n");
  EXPECT_EQ(graphemeCount(text), 5u);
  EXPECT_EQ(graphemeCount(""), 0u);

  GraphemeMap map(text);
  EXPECT_EQ(map.utf16Offset(1), 2u);
  EXPECT_EQ(map.utf8Offset(1), 3u);
  EXPECT_EQ(map.utf16Offset(2), 10u);  // 2 + 8 units of the family
  EXPECT_EQ(map.utf16Offset(5), toUTF16(text).size());
  EXPECT_EQ(map.utf8Offset(5), text.size());
  EXPECT_EQ(map.indexAtUTF16Offset(1), 0u);
  EXPECT_EQ(map.indexAtUTF16Offset(5), 1u);
  EXPECT_EQ(map.indexAtUTF8Offset(4), 1u);
  EXPECT_EQ(map.indexAtUTF16Offset(1000), 5u);
}

// The map keeps the repaired text, so slices and clusters agree with the offsets it reports.
TEST(Graphemes, SlicesOfTheRepairedText) {
  const GraphemeMap map("a\xFF" "e\u0301b");
  EXPECT_EQ(map.text(), "a\uFFFDe\u0301b");
  ASSERT_EQ(map.count(), 4u);
  EXPECT_EQ(map.slice(1, 3), "\uFFFDe\u0301");
  EXPECT_EQ(map.slice(2, 2), "");
  EXPECT_EQ(map.slice(0, map.count()), map.text());
  EXPECT_EQ(map.cluster(2), "e\u0301");
  EXPECT_THROW((void)map.slice(0, 5), std::out_of_range);
}

TEST(Graphemes, ClassesOfOneCharacter) {
  struct Case {
    const char* character;
    bool whitespace, asciiLetter, asciiDigit;
  };
  const Case cases[] = {
      {" ", true, false, false},         {" \u0301", true, false, false},  // a space carrying a mark
      {"\u00A0", true, false, false},    {"\r\n", true, false, false},
      {"", false, false, false},         {"A", false, true, false},
      {"z", false, true, false},         {"7", false, false, true},
      {"e\u0301", false, false, false},  // no longer one ASCII code point
      {"\u00E9", false, false, false},   {"\uFF21", false, false, false},  // fullwidth A
      {"\u0663", false, false, false},   {"@", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.character);
    EXPECT_EQ(isWhitespaceCharacter(c.character), c.whitespace);
    EXPECT_EQ(isASCIILetter(c.character), c.asciiLetter);
    EXPECT_EQ(isASCIIDigit(c.character), c.asciiDigit);
  }
  EXPECT_EQ(asciiScalarValue("~"), U'~');
  EXPECT_EQ(asciiScalarValue("ab"), std::nullopt);
}

TEST(Lines, NormalizeSplitAndJoin) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {""}},
      {"a\r\nb\rc\n", {"a", "b", "c", ""}},
      {"\r\r\n\n\r", {"", "", "", "", ""}},  // CR, CR LF, LF, CR
      {"x\u2028y\u0085", {"x\u2028y\u0085"}},  // only CR and LF break lines here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(normalizedLines(c.text), c.lines);
    EXPECT_EQ(joined(c.lines, "\n"), normalizedLineBreaks(c.text));
  }
  EXPECT_EQ(splitOnLineFeed("a\rb\n"), (std::vector<std::string>{"a\rb", ""}));
  // Every Unicode newline character breaks, each of CR LF too; empty pieces between breaks are kept.
  EXPECT_EQ(splitAtNewlines("one\n\ntwo"), (std::vector<std::string>{"one", "", "two"}));
  EXPECT_EQ(splitAtNewlines("a\r\nb\u2028c\u0085d\x0B\fe\r"),
            (std::vector<std::string>{"a", "", "b", "c", "d", "", "e", ""}));
  EXPECT_EQ(splitAtNewlines(""), (std::vector<std::string>{""}));
  EXPECT_EQ(joined(std::vector<std::string>{}, ", "), "");
  EXPECT_EQ(joined(std::vector<std::string>{"a", "", "b"}, ", "), "a, , b");
}

TEST(Case, FullAndLocaleIndependent) {
  struct Case {
    const char* in;
    const char* lower;
    const char* upper;
  };
  const Case cases[] = {
      {"Stra\u00DFe", "stra\u00DFe", "STRASSE"},
      {"\u00C9COLE", "\u00E9cole", "\u00C9COLE"},
      {"I\u0130", "ii\u0307", "I\u0130"},           // dotted capital I: no Turkish rules
      {"\u03A3\u0391\u03A3", "\u03C3\u03B1\u03C2", "\u03A3\u0391\u03A3"},  // final sigma
      {"\uFB01", "\uFB01", "FI"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(toLower(c.in), c.lower);
    EXPECT_EQ(toUpper(c.in), c.upper);
  }
  EXPECT_EQ(foldCase("Stra\u00DFe"), "strasse");
  EXPECT_EQ(asciiLowercased("TD-X_9\u00C9\u0130z"), "td-x_9\u00C9\u0130z");  // non-ASCII letters stay
}

TEST(Normalization, FormsAndEquivalence) {
  const std::string composed = "\u00E9";
  const std::string decomposed = "e\u0301";
  EXPECT_EQ(normalize(decomposed, NormalizationForm::nfc), composed);
  EXPECT_EQ(normalize(composed, NormalizationForm::nfd), decomposed);
  EXPECT_EQ(normalize("\uFB01\u2460", NormalizationForm::nfkc), "fi1");
  EXPECT_EQ(normalize("\u1E9B\u0323", NormalizationForm::nfkd), "s\u0323\u0307");
  EXPECT_EQ(normalize(u"e\u0301", NormalizationForm::nfc), u"\u00E9");
  EXPECT_TRUE(canonicallyEquivalent(composed, decomposed));
  EXPECT_FALSE(canonicallyEquivalent("\uFB01", "fi"));  // compatibility only
}

TEST(Properties, ClassesDifferWhereCallersNeedThem) {
  struct Case {
    char32_t c;
    bool whiteSpace, horizontal, whitespaceOrNewline, newline;
  };
  const Case cases[] = {
      {U' ', true, true, true, false},       {U'\t', true, true, true, false},
      {U'\n', true, false, true, true},      {U'\u00A0', true, true, true, false},
      {U'\u0085', true, false, true, true},  {U'\u2028', true, false, true, true},
      {U'\u200B', false, false, false, false}, {U'x', false, false, false, false},
      {U'\u3000', true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.c));
    EXPECT_EQ(isWhiteSpace(c.c), c.whiteSpace);
    EXPECT_EQ(isHorizontalWhitespace(c.c), c.horizontal);
    EXPECT_EQ(isWhitespaceOrNewline(c.c), c.whitespaceOrNewline);
    EXPECT_EQ(isNewline(c.c), c.newline);
  }
  // ASCII is answered without ICU: it must agree with ICU's White_Space property everywhere there.
  for (char32_t c = 0; c < 0x80; ++c) {
    EXPECT_EQ(isWhiteSpace(c), u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0) << static_cast<unsigned>(c);
  }
  EXPECT_TRUE(isLetter(U'\u00E9'));
  EXPECT_TRUE(isLetter(U'\u4E2D'));
  EXPECT_FALSE(isLetter(U'1'));
  EXPECT_TRUE(isDecimalDigit(U'\u0663'));  // Arabic-Indic three
  EXPECT_FALSE(isDecimalDigit(U'\u2460'));
  EXPECT_TRUE(isNumber(U'\u2460'));
  EXPECT_TRUE(isPunctuation(U'\u00BF'));
  EXPECT_FALSE(isPunctuation(U'+'));
  EXPECT_TRUE(isSymbol(U'+'));
  EXPECT_TRUE(isLowercaseLetter(U'\u00DF'));
  EXPECT_TRUE(isUppercaseLetter(U'\u00C9'));
  // The case properties reach past the letter categories: ª is Lo yet Lowercase, Ⓐ is So yet
  // Uppercase.
  EXPECT_TRUE(isLowercase(U'\u00AA'));
  EXPECT_FALSE(isLowercaseLetter(U'\u00AA'));
  EXPECT_TRUE(isUppercase(U'\u24B6'));
  EXPECT_FALSE(isUppercase(U'a'));
  EXPECT_TRUE(isMark(U'\u0301'));
  for (char32_t c : {U'\u00E9', U'\u0301', U'\u2460', U'7'}) EXPECT_TRUE(isAlphanumeric(c)) << static_cast<unsigned>(c);
  for (char32_t c : {U'_', U' ', U'+', U'\u00BF'}) EXPECT_FALSE(isAlphanumeric(c)) << static_cast<unsigned>(c);
  // Alphabetic is not "any letter": it takes in letter numbers and some combining signs, and
  // leaves out the other marks and digits.
  for (char32_t c : {U'a', U'\u00AA', U'\u2160', U'\u0345', U'\u093E', U'\u05D0'}) {
    EXPECT_TRUE(isAlphabetic(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : {U'1', U'\u0301', U'_', U'\u00B7', U'\uE000'}) EXPECT_FALSE(isAlphabetic(c)) << static_cast<unsigned>(c);
}

TEST(Properties, TrimmingKeepsInteriorAndBadBytes) {
  EXPECT_EQ(trimWhiteSpace("\u00A0 \t a b\r\n\u3000"), "a b");
  EXPECT_EQ(trimWhiteSpace(" \u00A0 "), "");
  EXPECT_EQ(trimWhiteSpace(""), "");
  EXPECT_EQ(trim("\u00A0x\u00A0", isNewline), "\u00A0x\u00A0");
  EXPECT_EQ(trim(" \xC3", isWhiteSpace), "\xC3");  // a truncated sequence is not space
  EXPECT_EQ(trimLeading("  x ", isWhiteSpace), "x ");
  EXPECT_EQ(trimTrailing("  x\u2029", isWhiteSpace), "  x");
  EXPECT_EQ(trim(std::u16string_view(u"\u3000\U0001F600 "), isWhiteSpace), u"\U0001F600");
  EXPECT_TRUE(allOf("", isLetter));
  EXPECT_TRUE(anyOf("12\u00E9", isLowercaseLetter));
  EXPECT_FALSE(allOf("ab\xFF", isLetter));
}

TEST(Collation, FinderOrderForNames) {
  StandardCollator root("");
  std::vector<std::string> names = {"p10", "P2", "p1", "/x/b10", "/x/b2", "/x", "/x/b", "report.pdf", "report.jpg", "\u00E9a", "eb"};
  std::stable_sort(names.begin(), names.end(),
                   [&](const std::string& a, const std::string& b) { return root.less(a, b); });
  EXPECT_EQ(names, (std::vector<std::string>{"/x", "/x/b", "/x/b2", "/x/b10", "\u00E9a", "eb", "p1", "P2",
                                             "p10", "report.jpg", "report.pdf"}));
  EXPECT_EQ(root.compare("page2", "page10"), -1);
  EXPECT_EQ(root.compare("a", "a"), 0);
  EXPECT_NE(root.compare("a", "A"), 0);  // case breaks ties at tertiary strength
  EXPECT_EQ(StandardCollator("en_US.UTF-8").localeName(), "en_US");
  EXPECT_EQ(StandardCollator("POSIX").localeName(), "");
  // Swedish sorts "ä" after "z"; the root order puts it with "a".
  EXPECT_EQ(StandardCollator("sv_SE").compare("\u00E4", "z"), 1);
  EXPECT_EQ(root.compare("\u00E4", "z"), -1);
}

TEST(Collation, SafeAcrossThreads) {
  StandardCollator collator("de_DE");
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        if (collator.compare("file" + std::to_string(i), "file" + std::to_string(i + 1)) != -1) ++failures[static_cast<std::size_t>(t)];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(Collation, UTF16CodeUnitOrderDiffersFromBytes) {
  // U+FF61 is below U+1F600 in code points and UTF-8 bytes, but above it in UTF-16 units.
  EXPECT_EQ(compareUTF16CodeUnits("\uFF61", "\U0001F600"), 1);
  EXPECT_LT(std::string("\uFF61"), std::string("\U0001F600"));
  EXPECT_EQ(compareUTF16CodeUnits("a", "a"), 0);
  EXPECT_EQ(compareUTF16CodeUnits("B", "a"), -1);
}

TEST(Regex, FindsWithUTF16RangesAndGroups) {
  Regex regex(u"(\\d+)(x)?");
  auto matches = regex.findAll(u"\U0001F600 12x 345");
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].range, (Range16{3, 6}));
  EXPECT_EQ(matches[0].groups[0], (Range16{3, 5}));
  EXPECT_EQ(matches[0].groups[1], (Range16{5, 6}));
  EXPECT_EQ(matches[1].range, (Range16{7, 10}));
  EXPECT_FALSE(matches[1].groups[1].has_value());
  EXPECT_EQ(regex.groupCount(), 2u);
  EXPECT_EQ(regex.firstMatch(u"a1 b2", 2)->range, (Range16{4, 5}));
  EXPECT_FALSE(regex.firstMatch(u"a1", 5).has_value());
  EXPECT_TRUE(Regex(std::string_view("<\\s*table\\b"), kRegexCaseInsensitive).search(u"< TABLE border=1>"));
  EXPECT_TRUE(Regex(u"[a-z]+").matchesWhole(u"abc"));
  EXPECT_FALSE(Regex(u"[a-z]+").matchesWhole(u"abc1"));
}

TEST(Regex, ReplaceTemplatesAndErrors) {
  Regex regex(u"(\\w+)@(\\w+)");
  EXPECT_EQ(regex.replaceAll(u"a@b c@d", u"$2 at $1"), u"b at a d at c");
  EXPECT_EQ(regex.replaceAllLiteral(u"a@b", u"$1\\"), u"$1\\");
  EXPECT_EQ(Regex(u"x").replaceAll(u"xyx", u"\\$"), u"$y$");
  EXPECT_THROW(Regex(u"(unclosed"), RegexError);
  EXPECT_THROW(regex.replaceAll(u"a@b", u"$9"), RegexError);
}

}  // namespace
}  // namespace zyvocr::base::unicode
