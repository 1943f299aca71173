#include "quorrel/extract/segment_builder.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quorrel::extract {
namespace {

using types::TextItem;
using types::WordBox;

// A character box `width` wide on the line from y 100 to 112, starting at x.
Box at(float x, float width = 6.0f) { return {x, 100.0f, x + width, 112.0f}; }

CharFacts mapped(char32_t c) { return {static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(c), false}; }
CharFacts unmapped(std::uint32_t code) { return {code, code, true}; }

ObjTextMeta plainMeta(float fontSize = 12.0f) {
  ObjTextMeta meta;
  meta.font_name = "Helvetica";
  meta.font_size = fontSize;
  meta.fill_color = "ff000000";
  meta.font_flags = 32;
  meta.mcid = 4;
  meta.scale = 1.5f;
  meta.drawn_size = fontSize * 1.5f;
  return meta;
}

// Builds one run of `text`, one character per box of 6 units, and flushes it.
std::vector<TextItem> runOf(SegmentBuilder& builder, const std::u32string& text, const ObjTextMeta& meta) {
  std::vector<TextItem> out;
  float x = 10.0f;
  for (const char32_t c : text) {
    if (!builder.active) {
      builder.start(c, at(x), at(x), mapped(c), 0.0f, false, 0, meta);
    } else {
      builder.push_char(c, at(x), at(x), mapped(c), false);
    }
    x += 6.0f;
  }
  builder.flush(out);
  return out;
}

TEST(SegmentBuilder, OneCharacterRunAndIdleFlush) {
  SegmentBuilder builder(false, true);
  std::vector<TextItem> out;
  builder.flush(out);  // idle: nothing
  EXPECT_TRUE(out.empty());

  builder.start(U'-', {20, 100, 24, 112}, {20.5f, 105, 23.5f, 106}, CharFacts{45, 45, false}, 0.0f, false, 0, plainMeta());
  builder.flush(out);
  ASSERT_EQ(out.size(), 1U);
  const TextItem& item = out[0];
  EXPECT_EQ(item.text, "-");
  EXPECT_EQ(item.charCodes, std::vector<std::uint32_t>{45});
  EXPECT_EQ(std::tie(item.x, item.y, item.width, item.height), std::make_tuple(20.0f, 100.0f, 4.0f, 12.0f));
  // The size as drawn: 12 under a matrix that scales by 1.5.
  EXPECT_EQ(item.fontSize, 18.0f);
  EXPECT_EQ(item.fontHeight, 18.0f);
  EXPECT_EQ(item.fontName, "Helvetica");
  EXPECT_EQ(item.fillColor, "ff000000");
  EXPECT_FALSE(item.strokeColor);
  EXPECT_EQ(item.fontFlags, 32);
  EXPECT_EQ(item.mcid, 4);
  // Without a font there are no metrics and no width, and the font is not suspect.
  EXPECT_FALSE(item.fontAscent || item.fontDescent || item.textWidth || item.fontWeight);
  EXPECT_FALSE(item.fontIsBuggy || item.garbled || item.isMath || item.strikethrough || item.confidence || item.linkUrl);

  // The builder is reset: flushing again makes nothing, and the switches stay.
  builder.flush(out);
  EXPECT_EQ(out.size(), 1U);
  EXPECT_FALSE(builder.active);
  EXPECT_EQ(builder.direction, kDirectionNone);
  EXPECT_TRUE(builder.collect_metadata);
}

TEST(SegmentBuilder, DirectionFollowsTheLastStrongCharacter) {
  SegmentBuilder builder(false, false);
  builder.start(U'5', at(0), at(0), mapped(U'5'), 0.0f, false, 0, plainMeta());
  EXPECT_EQ(builder.direction, kDirectionNone);
  // With no strong character yet, a right-to-left character measures the gap from the left.
  builder.last_loose_left = 50.0f;
  builder.last_loose_right = 56.0f;
  EXPECT_EQ(builder.loose_gap_to(U'\u05D0', {40, 100, 46, 112}), 4.0f);
  EXPECT_EQ(builder.loose_gap_to(U'a', {60, 100, 66, 112}), 4.0f);

  builder.push_char(U'\u05D0', at(6), at(6), mapped(U'\u05D0'), false);  // Hebrew alef
  EXPECT_EQ(builder.direction, kDirectionRightToLeft);
  builder.push_char(U'7', at(12), at(12), mapped(U'7'), false);  // a digit is neutral
  EXPECT_EQ(builder.direction, kDirectionRightToLeft);
  builder.push_char(U'\u00B7', at(18), at(18), mapped(U'\u00B7'), false);  // so is a middle dot
  EXPECT_EQ(builder.direction, kDirectionRightToLeft);
  builder.push_char(U'x', at(24), at(24), mapped(U'x'), false);
  EXPECT_EQ(builder.direction, kDirectionLeftToRight);
  builder.push_char(U'\u0627', at(30), at(30), mapped(U'\u0627'), false);  // Arabic alef
  EXPECT_EQ(builder.direction, kDirectionRightToLeft);
  builder.push_char(U'\u00E9', at(36), at(36), mapped(U'\u00E9'), false);
  EXPECT_EQ(builder.direction, kDirectionLeftToRight);

  for (char32_t c : {U'\u0590', U'\u07BF', U'\u0800', U'\u08A0', U'\uFB1D', U'\uFEFF', U'\U00010800', U'\U0001EFFF'}) {
    EXPECT_TRUE(is_right_to_left(c)) << static_cast<unsigned>(c);
  }
  for (char32_t c : {U'\u07C0', U'\u0860', U'\uFE00', U'\U0001F000'}) EXPECT_FALSE(is_right_to_left(c)) << static_cast<unsigned>(c);
  EXPECT_TRUE(is_left_to_right_letter(U'\u00AA'));
  EXPECT_TRUE(is_left_to_right_letter(U'\u4E2D'));
  EXPECT_FALSE(is_left_to_right_letter(U'\u05D0'));
  EXPECT_FALSE(is_left_to_right_letter(U'_'));
}

TEST(SegmentBuilder, GarbledWhenHalfTheCharactersHaveNoMapping) {
  struct Case {
    const char* note;
    std::vector<CharFacts> chars;
    std::vector<bool> decoded;
    bool garbled;
  };
  const Case cases[] = {
      {"2 of 3 unmapped", {unmapped(1), unmapped(2), mapped(U'c')}, {false, false, false}, true},
      {"1 of 3 unmapped", {unmapped(1), mapped(U'b'), mapped(U'c')}, {false, false, false}, false},
      {"1 of 2 unmapped", {mapped(U'a'), unmapped(2)}, {false, false}, true},
      {"repaired by decoding", {unmapped(1), unmapped(2), mapped(U'c')}, {true, false, false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    SegmentBuilder builder(false, false);
    std::vector<TextItem> out;
    for (std::size_t i = 0; i < c.chars.size(); ++i) {
      const Box box = at(6.0f * static_cast<float>(i));
      if (i == 0) {
        builder.start(U'x', box, box, c.chars[i], 0.0f, c.decoded[i], 0, plainMeta());
      } else {
        builder.push_char(U'x', box, box, c.chars[i], c.decoded[i]);
      }
    }
    builder.flush(out);
    ASSERT_EQ(out.size(), 1U);
    EXPECT_EQ(out[0].garbled, c.garbled);
  }
}

TEST(SegmentBuilder, TrailingWhitespaceCodesAreKept) {
  SegmentBuilder builder(false, true);
  builder.start(U'H', at(0), at(0), mapped(U'H'), 0.0f, false, 0, plainMeta());
  builder.push_char(U'i', at(6), at(6), mapped(U'i'), false);
  // A space the stream saw but did not write, then a space character pushed as such.
  builder.pending_space = true;
  builder.pending_codes = {32};
  builder.trailing_space_generated = true;
  builder.push_char(U'\u00A0', at(12), at(12), CharFacts{160, 0xA0, false}, false);
  std::vector<TextItem> out;
  builder.flush(out);
  ASSERT_EQ(out.size(), 1U);
  EXPECT_EQ(out[0].text, "Hi");
  EXPECT_EQ(out[0].charCodes, (std::vector<std::uint32_t>{72, 105, 160, 32}));
  EXPECT_TRUE(out[0].trailingSpaceGenerated);
  // The box takes in the white space; the text does not.
  EXPECT_EQ(out[0].width, 18.0f);

  // Without metadata no codes are kept.
  SegmentBuilder plain(false, false);
  const auto items = runOf(plain, U"ab", plainMeta());
  ASSERT_EQ(items.size(), 1U);
  EXPECT_TRUE(items[0].charCodes.empty());
}

TEST(SegmentBuilder, WordsEndAtCommittedSpaces) {
  SegmentBuilder builder(true, true);
  builder.start(U'H', at(0), at(0), mapped(U'H'), 0.0f, false, 0, plainMeta());
  for (const char32_t c : std::u32string(U"ello")) {
    builder.push_char(c, at(6.0f * static_cast<float>(builder.char_count)), at(0), mapped(c), false);
  }
  builder.pending_space = true;
  builder.pending_codes = {32};
  builder.commit_pending_space();
  EXPECT_FALSE(builder.word_active);
  EXPECT_FALSE(builder.pending_space);
  ASSERT_EQ(builder.words.size(), 1U);
  EXPECT_EQ(builder.words[0], (WordBox{"Hello", 0, 100, 30, 12}));

  builder.push_char(U'w', at(40), at(40), mapped(U'w'), false);
  builder.append_ligature_tail("fi");  // a decoded ligature's tail joins text and word
  std::vector<TextItem> out;
  builder.flush(out);
  ASSERT_EQ(out.size(), 1U);
  EXPECT_EQ(out[0].text, "Hello wfi");
  EXPECT_EQ(out[0].charCodes, (std::vector<std::uint32_t>{72, 101, 108, 108, 111, 32, 119}));
  EXPECT_EQ(out[0].words, (std::vector<WordBox>{{"Hello", 0, 100, 30, 12}, {"wfi", 40, 100, 6, 12}}));

  // A word of white space only makes no box, and a run of white space only makes no item.
  SegmentBuilder blank(true, false);
  blank.start(U' ', at(0), at(0), mapped(U' '), 0.0f, false, 0, plainMeta());
  blank.push_char(U'\u2003', at(6), at(6), mapped(U'\u2003'), false);
  blank.break_word();
  EXPECT_TRUE(blank.words.empty());
  blank.flush(out);
  EXPECT_EQ(out.size(), 1U);

  // Word boxes off: no words at all.
  SegmentBuilder noWords(false, false);
  const auto items = runOf(noWords, U"ab", plainMeta());
  ASSERT_EQ(items.size(), 1U);
  EXPECT_TRUE(items[0].words.empty());
}

TEST(SegmentBuilder, RotationFromTheFirstCharacter) {
  constexpr float pi = std::numbers::pi_v<float>;
  struct Case {
    float angle;
    float metaFontSize;
    int pageRotation;
    float degrees;
  };
  const Case cases[] = {
      {0.0f, 12.0f, 0, 0.0f},
      {pi / 2.0f, 12.0f, 0, 90.0f},
      {pi / 2.0f, 12.0f, 3, 0.0f},           // the page's quarter turn is taken off
      {0.0f, 12.0f, 1, 90.0f},               // 0 - 3pi/2 wraps to pi/2
      {0.0f, -12.0f, 0, 180.0f},             // a negative size mirrors the text
      {2.0f * pi - 0.00005f, 12.0f, 0, 0.0f},  // just short of a full turn
      {-1.0f, 12.0f, 2, 0.0f},               // unknown angle
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    SCOPED_TRACE(c.pageRotation);
    SegmentBuilder builder(false, false);
    ObjTextMeta meta = plainMeta(c.metaFontSize);
    builder.start(U'a', at(0), at(0), mapped(U'a'), c.angle, false, c.pageRotation, meta);
    EXPECT_NEAR(builder.rotation, c.degrees, 0.001f);
    EXPECT_GE(builder.rotation, 0.0f);
    EXPECT_LT(builder.rotation, 360.0f);
  }
  // A size that is not positive gives way to the loose box's height.
  SegmentBuilder builder(false, false);
  builder.start(U'a', {0, 110, 5, 100}, at(0), mapped(U'a'), 0.0f, false, 0, plainMeta(0.0f));
  EXPECT_EQ(builder.font_size, 10.0f);
  EXPECT_EQ(builder.font_height, 10.0f);
}

// Hebrew drawn in visual order (glyphs advancing rightward, as pango and cairo place them) is
// measured rightward and read back in logical order; drawn in logical order it stays as it came.
TEST(SegmentBuilder, RightToLeftDrawnInVisualOrderReadsInLogicalOrder) {
  SegmentBuilder visual(true, false);
  const auto items = runOf(visual, U"\u05D2\u05D1\u05D0", plainMeta());  // gimel bet alef, left to right
  ASSERT_EQ(items.size(), 1U);
  EXPECT_EQ(items[0].text, "\u05D0\u05D1\u05D2");
  EXPECT_EQ(items[0].words.at(0).text, "\u05D0\u05D1\u05D2");

  SegmentBuilder logical(false, false);
  std::vector<TextItem> out;
  logical.start(U'\u05D0', at(30), at(30), mapped(U'\u05D0'), 0.0f, false, 0, plainMeta());
  logical.push_char(U'\u05D1', at(24), at(24), mapped(U'\u05D1'), false);
  EXPECT_FALSE(logical.visual_order);
  EXPECT_EQ(logical.tight_gap_to(U'\u05D2', logical.frame(at(17))), 1.0f);  // measured leftward
  logical.flush(out);
  EXPECT_EQ(out.at(0).text, "\u05D0\u05D1");

  SegmentBuilder rightward(false, false);
  rightward.start(U'\u05D2', at(0), at(0), mapped(U'\u05D2'), 0.0f, false, 0, plainMeta());
  rightward.push_char(U'\u05D1', at(6), at(6), mapped(U'\u05D1'), false);
  EXPECT_TRUE(rightward.visual_order);
  EXPECT_EQ(rightward.tight_gap_to(U'\u05D0', rightward.frame(at(13))), 1.0f);  // measured rightward
}

// A run turned by quarter turns is measured in its own frame: it advances along its direction and
// its next line lies on its own "below", whichever way that points on the page.
TEST(SegmentBuilder, TurnedRunsMeasureInTheirOwnDirection) {
  const float pi = std::numbers::pi_v<float>;
  struct Case {
    float angle;       // radians, clockwise as the page shows it
    Box first, next;   // the next letter one unit on in reading direction
    Box nextLine;      // a letter on the line after
  };
  const Case cases[] = {
      {0.0f, {100, 100, 106, 112}, {107, 100, 113, 112}, {100, 115, 106, 127}},
      {pi, {100, 100, 106, 112}, {93, 100, 99, 112}, {100, 85, 106, 97}},                 // upside down
      {pi / 2.0f, {100, 100, 112, 106}, {100, 107, 112, 113}, {85, 100, 97, 106}},         // reads downward
      {3.0f * pi / 2.0f, {100, 100, 112, 106}, {100, 93, 112, 99}, {115, 100, 127, 106}},  // reads upward
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    SegmentBuilder builder(false, false);
    builder.start(U'P', c.first, c.first, mapped(U'P'), c.angle, false, 0, plainMeta());
    EXPECT_EQ(builder.tight_gap_to(U'a', builder.frame(c.next)), 1.0f);
    EXPECT_FALSE(builder.lies_below(builder.frame(c.next), 2.0f));
    EXPECT_TRUE(builder.lies_below(builder.frame(c.nextLine), 2.0f));
  }
}

TEST(SegmentBuilder, DotOnlyTexts) {
  EXPECT_FALSE(SegmentBuilder::has_non_dot_content(""));
  EXPECT_FALSE(SegmentBuilder::has_non_dot_content(". . .\u00B7\u2022"));
  EXPECT_TRUE(SegmentBuilder::has_non_dot_content("...7"));
  EXPECT_TRUE(SegmentBuilder::has_non_dot_content("\u2026"));
  EXPECT_TRUE(SegmentBuilder::has_non_dot_content("..\t"));
}

}  // namespace
}  // namespace quorrel::extract
