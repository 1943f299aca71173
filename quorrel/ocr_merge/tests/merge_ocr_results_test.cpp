// Recognised words merged into extracted pages: placement, filters, text cleaning, skew, the
// upright turn and the verdict on failed pages.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/error/error.h"
#include "quorrel/types/tests/text_item_fixture.h"
#include "quorrel/ocr_merge/merge_ocr_results.h"
#include "quorrel/ocr_merge/upright_turn.h"
#include "quorrel/ocr_merge/word_geometry.h"
#include "quorrel/ocr_merge/word_text.h"
#include "quorrel/stages/merge_ocr.h"
#include "tests/support/scoped_env.h"

namespace quorrel::ocr_merge {
namespace {

using types::testing::text_item;
using Polygon = std::array<std::array<float, 2>, 4>;

// The default size is US Letter in points. Several expected values below, such as the page centre
// and the turned boxes, are worked out from 612 and 792.
types::Page page(std::uint32_t number, std::vector<types::TextItem> items = {}, float width = 612, float height = 792) {
  types::Page p;
  p.pageNum = number;
  p.width = width;
  p.height = height;
  p.textItems = std::move(items);
  return p;
}

// Takes two opposite corners in pixels, not a width and height. No polygon is set, so the word
// carries no slope or reading direction of its own.
ocr::OcrResult word(std::string text, float x0, float y0, float x1, float y1, float confidence = 0.9f) {
  ocr::OcrResult r;
  r.text = std::move(text);
  r.bbox = {x0, y0, x1, y1};
  r.confidence = confidence;
  return r;
}

ocr::OcrResult polygon_word(std::string text, const Polygon& points, float confidence = 0.9f) {
  std::array<float, 4> box{points[0][0], points[0][1], points[0][0], points[0][1]};
  // fmin and fmax skip a NaN operand, so a polygon with one NaN corner still gets a finite box.
  // The bad-polygon case below relies on this: its box is 0, 0, 10, 10, and nothing but the
  // polygon is wrong with it.
  for (const auto& [x, y] : points) box = {std::fmin(box[0], x), std::fmin(box[1], y), std::fmax(box[2], x), std::fmax(box[3], y)};
  ocr::OcrResult r = word(std::move(text), box[0], box[1], box[2], box[3], confidence);
  r.polygon = points;
  return r;
}

// A word whose top edge runs `length` pixels at `degrees` (y down) from (x, y), `height` tall.
ocr::OcrResult sloped_word(float x, float y, float degrees, float length = 200, float height = 20) {
  const float radians = degrees * 0.0174532925f;
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  // Corners go top left, top right, bottom right, bottom left as the text is read. The side edge
  // is the top edge's direction turned a right angle, (-s, c) with y down, so the shape stays a
  // true rectangle at any slope.
  const Polygon points{{{x, y},
                        {x + length * c, y + length * s},
                        {x + length * c - height * s, y + length * s + height * c},
                        {x - height * s, y + height * c}}};
  return polygon_word("sentence", points);
}

// At the default 72 dpi one pixel is one point, so tests that keep it can write word boxes
// directly in page coordinates.
PageOcrOutcome outcome(std::uint64_t number, std::vector<ocr::OcrResult> results, float dpi = 72) {
  PageOcrOutcome o;
  o.page_number = number;
  o.dpi = dpi;
  o.results = std::move(results);
  return o;
}

PageOcrOutcome failed(std::uint64_t number, std::string error) {
  PageOcrOutcome o;
  o.page_number = number;
  o.dpi = 150;
  o.error = std::move(error);
  return o;
}

// A native text item with enough readable text to stand in for a failed recognition.
types::TextItem full_text(float x = 0, float y = 0, float width = 612, float height = 792) {
  // By default the item covers the whole default page, so any word placed on that page is hidden
  // by it.
  return text_item("A long paragraph of readable native text.", x, y, width, height);
}

// Holds what the merge stage changes in place. Both pages and errors remain readable after run
// throws, which the tests of failing merges use.
struct Merge {
  std::vector<types::Page> pages;
  std::vector<types::PageError> errors;

  void run(std::vector<PageOcrOutcome> outcomes, bool fatal = true, bool wordBoxes = false) {
    stages::merge_ocr(pages, std::move(outcomes), fatal, wordBoxes, errors);
  }
  std::vector<std::string> texts(std::size_t index = 0) const {
    std::vector<std::string> out;
    for (const types::TextItem& i : pages[index].textItems) out.push_back(i.text);
    return out;
  }
};

class MergeOcrResults : public ::testing::Test {
 protected:
  // Keeps the debug switch unset during each test, since trace lines would otherwise mix into the
  // standard error text that some tests compare exactly.
  zyvocr::testing::ScopedEnv quiet_{{{"QUORREL_DEBUG_OCR", std::nullopt}}};
};

TEST_F(MergeOcrResults, PixelBoxBecomesAnOcrItemInPagePoints) {
  Merge merge{{page(1)}, {}};
  // At 144 dpi a pixel is half a point: the box from 100, 200 to 300, 240 becomes x 50, y 100,
  // width 100, height 20. The font size is the height, and the confidence 0.9876 is rounded to
  // three decimals.
  merge.run({outcome(1, {word("Total", 100, 200, 300, 240, 0.9876f)}, 144)}, true, true);
  ASSERT_EQ(merge.pages[0].textItems.size(), 1u);
  const types::TextItem& made = merge.pages[0].textItems[0];
  types::TextItem expected;
  expected.text = "Total";
  expected.x = 50;
  expected.y = 100;
  expected.width = 100;
  expected.height = 20;
  expected.fontName = "OCR";
  expected.fontSize = 20;
  expected.confidence = 0.988f;
  // Filled because word boxes are asked for in this run; the next test leaves them off and expects
  // none.
  expected.words = {{"Total", 50, 100, 100, 20}};
  EXPECT_EQ(made, expected);
  EXPECT_FALSE(merge.pages[0].ocrSkew);
}

TEST_F(MergeOcrResults, ConfidenceAtOrBelowATenthDropsTheWord) {
  Merge merge{{page(1)}, {}};
  merge.run({outcome(1, {word("low", 0, 0, 10, 10, 0.1f), word("kept", 20, 0, 30, 10, 0.1001f)})});
  ASSERT_EQ(merge.texts(), std::vector<std::string>{"kept"});
  // The limit is applied before rounding. 0.1001 passes and is then stored as 0.1, a value that
  // would itself have been dropped.
  EXPECT_EQ(merge.pages[0].textItems[0].confidence, 0.1f);
  EXPECT_TRUE(merge.pages[0].textItems[0].words.empty());
}

TEST(CleanOcrText, BracketsAndBarsAroundNumbersGoAccountingParenthesesStay) {
  // A blank text cleans to nothing, which drops the word. A bracket without its partner goes, as
  // in "(12" and "N/A]", while a pair around a word stays, as in "[note]". For "[(12.50)]" the
  // outer pair goes and the accounting parentheses remain.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"[12.50]", "12.50"},     {"(12.50)", "(12.50)"}, {"|Total|", "|Total|"}, {"|", "|"},
      {"  ", std::nullopt},     {"[(12.50)]", "(12.50)"}, {"| 1,234 |", "1,234"}, {"N/A]", "N/A"},
      {"(Z)", "(Z)"},           {"(12", "12"},           {" word ", "word"},      {"[note]", "[note]"},
      {"-45%", "-45%"},          {"(a)", "(a)"},
  };
  for (const auto& [raw, cleaned] : cases) EXPECT_EQ(clean_ocr_text(raw), cleaned) << raw;
}

TEST_F(MergeOcrResults, NativeItemWithinTwoPointsHidesAWord) {
  // The native item spans x 100..150, y 100..112.
  const std::vector<std::pair<ocr::OcrResult, bool>> cases = {
      {word("overlap", 149.5f, 100, 180, 112), false},
      {word("near", 151.9f, 100, 180, 112), false},   // 1.9 points to its right
      {word("below", 100, 113.9f, 150, 125), false},  // 1.9 points below
      {word("clear", 152.1f, 100, 180, 112), true},
      {word("apart", 100, 114.1f, 150, 125), true},
  };
  for (const auto& [result, kept] : cases) {
    // A fresh page for each case, so that a word kept by one case cannot hide the word of the
    // next.
    Merge merge{{page(1, {full_text(100, 100, 50, 12)})}, {}};
    merge.run({outcome(1, {result})});
    EXPECT_EQ(merge.pages[0].textItems.size(), kept ? 2u : 1u) << result.text;
    // Kept native items come first and recognised words are appended after them, so index 0 is the
    // native item in every case.
    EXPECT_EQ(merge.pages[0].textItems[0].text, "A long paragraph of readable native text.");
  }
}

TEST_F(MergeOcrResults, ReplacedNativeItemsGoOnlyWhenAWordTakesTheirPlace) {
  // Sixteen consonants and no vowel make this text garbage by its letters alone. The next item
  // reads normally and can go only because of its flag.
  const types::TextItem garbage = text_item("bcdfghjklmnpqrst", 0, 0, 50, 10);
  types::TextItem flagged = text_item("flagged", 0, 20, 50, 10);
  flagged.garbled = true;
  const types::TextItem good = text_item("Readable native text with vowels", 300, 300, 150, 10);

  // Every word dropped: the page keeps all of its native text.
  Merge none{{page(1, {garbage, flagged, good})}, {}};
  // The first word fails the confidence limit and the second is blank after cleaning, so nothing
  // is placed and nothing may be removed.
  none.run({outcome(1, {word("noise", 0, 0, 10, 10, 0.05f), word("   ", 100, 0, 110, 10)})});
  EXPECT_EQ(none.texts(), (std::vector<std::string>{"bcdfghjklmnpqrst", "flagged", good.text}));

  // One word placed: the garbage and flagged items go, the readable one stays.
  Merge one{{page(1, {garbage, flagged, good})}, {}};
  // The word lies over the garbage item alone, yet the flagged item 10 points lower goes too: one
  // placed word is enough to clear the replaceable items of the whole page.
  one.run({outcome(1, {word("Words", 0, 0, 40, 10)})});
  EXPECT_EQ(one.texts(), (std::vector<std::string>{good.text, "Words"}));

  // An invisible text layer that the recognition reads at least as well goes whole; the words
  // over it are then kept.
  Merge invisible{{page(1, {good})}, {}};
  // Five words against the five of the native item, so the recognition reads no worse and the
  // layer gives way.
  PageOcrOutcome o = outcome(1, {word("Readable", 300, 300, 340, 310), word("native", 342, 300, 370, 310),
                                 word("text", 372, 300, 390, 310), word("with", 392, 300, 410, 310),
                                 word("vowels", 412, 300, 450, 310)});
  o.invisible_text_layer = true;
  invisible.run({o});
  EXPECT_EQ(invisible.texts(), (std::vector<std::string>{"Readable", "native", "text", "with", "vowels"}));
  EXPECT_EQ(invisible.pages[0].textItems[0].fontName, "OCR");
}

TEST_F(MergeOcrResults, ASoundInvisibleLayerStaysWhenTheRecognitionReadsWorse) {
  // A layer of six words, each of them a dictionary-like one.
  const std::vector<types::TextItem> layer = {text_item("The quick brown fox", 100, 100, 120, 10),
                                              text_item("jumps over.", 100, 112, 70, 10)};
  const std::vector<ocr::OcrResult> same = {
      word("The", 100, 100, 120, 110), word("quick", 122, 100, 150, 110), word("brown", 152, 100, 180, 110),
      word("fox", 182, 100, 200, 110),  word("jumps", 100, 112, 130, 122), word("over.", 132, 112, 160, 122)};
  std::vector<ocr::OcrResult> nonsense = same;  // as many words, two of them no words at all
  // Neither this text nor the next has a vowel, so the count of dictionary-like words falls from
  // six to four while the count of words stays six.
  nonsense[1].text = "qk";
  nonsense[2].text = "brwn";
  std::vector<ocr::OcrResult> unsure = same;
  // The texts still match the layer word for word; confidence is the one thing that makes this
  // recognition worse.
  for (ocr::OcrResult& w : unsure) w.confidence = 0.6f;
  // Four words against six in the layer. The garbled layer case uses the same four, which shows
  // that a layer of consonant soup is not protected by having more text to lose.
  const std::vector<ocr::OcrResult> fewer(same.begin(), same.begin() + 4);
  std::vector<ocr::OcrResult> more = same;
  more.push_back(word("Caption", 100, 200, 140, 210));

  struct Case {
    const char* name;
    std::vector<types::TextItem> layer;
    std::vector<ocr::OcrResult> words;
    bool keeps_layer;
  };
  const std::vector<Case> cases = {
      {"fewer words", layer, fewer, true},
      {"fewer dictionary-like words", layer, nonsense, true},
      {"unsure words", layer, unsure, true},
      {"as good", layer, same, false},
      {"more words", layer, more, false},
      {"garbled layer", {text_item("Xqzwrtplkmnbv Xqzwrtplkmnbv Xqzwrtplkmnbv", 100, 100, 120, 10)}, fewer, false},
  };
  for (const Case& c : cases) {
    Merge merge{{page(1, c.layer)}, {}};
    PageOcrOutcome o = outcome(1, c.words);
    o.invisible_text_layer = true;
    merge.run({o});
    std::vector<std::string> expected;
    // When the layer stays, each word of these cases lies over one of its items and is hidden, so
    // no recognised text may appear beside it. When the layer goes, the page holds the words
    // alone, in the order they were given.
    if (c.keeps_layer) {
      for (const types::TextItem& item : c.layer) expected.push_back(item.text);
    } else {
      for (const ocr::OcrResult& w : c.words) expected.push_back(w.text);
    }
    EXPECT_EQ(merge.texts(), expected) << c.name;
  }
}

TEST_F(MergeOcrResults, AConfidentWordReplacesLetterlessNativeTextUnderIt) {
  // A font that maps its letters to digits and punctuation, next to readable text.
  const types::TextItem junk = text_item("\"7+%-", 100, 100, 40, 12);
  const types::TextItem readable = text_item("Phone", 300, 100, 40, 12);
  // The first word covers the letterless item and the second covers readable text, both with the
  // same high confidence, so the native text underneath decides the outcome.
  const std::vector<ocr::OcrResult> words = {word("Phone", 100, 100, 140, 112, 0.97f),
                                             word("Fax", 300, 100, 340, 112, 0.97f)};
  {
    Merge merge{{page(1, {junk, readable})}, {}};
    merge.run({outcome(1, words)});
    // The junk goes for the word over it; native text with letters still wins.
    EXPECT_EQ(merge.texts(), (std::vector<std::string>{"Phone", "Phone"}));
    // Both texts read "Phone", so the font name has to tell them apart: the native item has none
    // and the recognised one is marked OCR.
    EXPECT_EQ(merge.pages[0].textItems[0].fontName, std::nullopt);
    EXPECT_EQ(merge.pages[0].textItems[1].fontName, "OCR");
  }
  {
    // An unsure word does not, nor any word on a page whose text only gets a supplement.
    Merge unsure{{page(1, {junk})}, {}};
    // 0.4 is well above the limit that drops a word outright, but not enough to push out native
    // text. The word is then hidden by the item it overlaps.
    unsure.run({outcome(1, {word("Phone", 100, 100, 140, 112, 0.4f)})});
    EXPECT_EQ(unsure.texts(), std::vector<std::string>{junk.text});
    Merge supplement{{page(1, {junk})}, {}};
    PageOcrOutcome o = outcome(1, {words[0]});
    // The confidence is 0.97 as above, so the flag alone keeps the native item in place.
    o.supplementary = true;
    supplement.run({o});
    EXPECT_EQ(supplement.texts(), std::vector<std::string>{junk.text});
  }
  {
    // A word over both letterless and readable native text is hidden, and the junk stays.
    Merge both{{page(1, {junk, text_item("Home", 130, 100, 40, 12)})}, {}};
    // The word spans x 100 to 150 and touches the junk at 100 to 140 and "Home" at 130 to 170. One
    // readable item under a word is enough to hide it, and a hidden word replaces nothing.
    both.run({outcome(1, {word("Phone", 100, 100, 150, 112, 0.97f)})});
    EXPECT_EQ(both.texts(), (std::vector<std::string>{junk.text, "Home"}));
  }
}

TEST_F(MergeOcrResults, ItemsInAGarbledFontAreReplaced) {
  // Odd case inside words marks the font "Broken" as garbled; its item goes although its own text
  // is no consonant soup, and the word over it is then kept.
  std::string odd;
  std::string plain;
  for (int i = 0; i < 10; ++i) odd += i ? " tOp" : "tOp";
  // The ten odd words are fewer than a fifth of the 110 on the page, so the page as a whole does
  // not count as garbled and the judgement falls on the one font.
  for (int i = 0; i < 100; ++i) plain += i ? " plain" : "plain";
  types::TextItem broken = text_item(odd, 0, 0, 100, 10);
  broken.fontName = "Broken";
  types::TextItem fine = text_item(plain, 0, 100, 400, 10);
  fine.fontName = "Fine";
  Merge merge{{page(1, {broken, fine})}, {}};
  // "Word" lies over the broken item and takes its place. "Again" lies over the readable item and
  // is hidden.
  merge.run({outcome(1, {word("Word", 0, 0, 40, 10), word("Again", 0, 100, 40, 110)})});
  EXPECT_EQ(merge.texts(), (std::vector<std::string>{plain, "Word"}));
}

TEST_F(MergeOcrResults, WordsThatCannotBePlacedAreDropped) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Merge merge{{page(1)}, {}};
  // At 36 dpi a pixel is two points. That matters for "huge": 3e38 is still a finite float, but
  // doubling it overflows to infinity. The other bad boxes have infinite, reversed or NaN sides
  // from the start.
  merge.run({outcome(1, {
                            word("empty-compact", inf, inf, -inf, -inf),
                            word("inverted", 50, 50, 10, 60),
                            word("nan", nan, 0, 10, 10),
                            word("huge", 0, 0, 3e38f, 10),
                            polygon_word("bad-polygon", {{{0, 0}, {nan, 0}, {10, 10}, {0, 10}}}),
                            word("fine", 0, 0, 10, 10),
                        },
                        36)});
  EXPECT_EQ(merge.texts(), std::vector<std::string>{"fine"});
}

TEST_F(MergeOcrResults, SupplementaryPagesDropRuleArtefacts) {
  // The page has no native text, so no word can be lost to an overlap and what is missing
  // afterwards was dropped by the artefact filter.
  Merge merge{{page(1)}, {}};
  PageOcrOutcome o = outcome(1, {word("|", 0, 0, 2, 20), word("---", 10, 0, 40, 3), word("l", 50, 0, 60, 20),
                                 word("1", 70, 0, 72, 20), word("Item", 80, 0, 110, 20)});
  o.supplementary = true;
  merge.run({o});
  // "l" is 10 wide and 20 tall (not bar-like); the narrow "|" and "1" and the dashes go.
  EXPECT_EQ(merge.texts(), (std::vector<std::string>{"l", "Item"}));
}

TEST_F(MergeOcrResults, SkewFromTwelveLongWordsIsMeasuredAndUndone) {
  std::vector<ocr::OcrResult> words;
  // The words start 50 points apart down the page and share one slope, so a single angle fits them
  // and no two overlap.
  for (int i = 0; i < 12; ++i) words.push_back(sloped_word(50, 50 + 50.0f * static_cast<float>(i), 2));
  Merge merge{{page(1)}, {}};
  merge.run({outcome(1, words)});
  ASSERT_TRUE(merge.pages[0].ocrSkew);
  // The angle is in degrees and positive when lines fall to the right, since y grows downwards.
  EXPECT_NEAR(*merge.pages[0].ocrSkew, 2, 1e-4);
  ASSERT_EQ(merge.pages[0].textItems.size(), 12u);
  for (const types::TextItem& made : merge.pages[0].textItems) {
    // Turned level again: the box is the word's own size, not the slope's.
    EXPECT_NEAR(made.width, 200, 0.01);
    // Height shows the effect best: the upright box around the sloped word would be 200 sin 2° +
    // 20 cos 2°, about 27 tall, instead of 20.
    EXPECT_NEAR(made.height, 20, 0.01);
    EXPECT_NEAR(*made.fontSize, 20, 0.01);
    EXPECT_EQ(made.rotation, 0);
  }
}

TEST_F(MergeOcrResults, NoSkewFromSmallOrSteepSlopesFewWordsOrANativeLayer) {
  // Returns the measured skew, or an empty optional when none was accepted. The checks below test
  // for its presence and not for its value.
  const auto skew_of = [](float degrees, int count, std::vector<types::TextItem> natives = {}) {
    std::vector<ocr::OcrResult> words;
    for (int i = 0; i < count; ++i) words.push_back(sloped_word(50, 50 + 50.0f * static_cast<float>(i), degrees));
    Merge merge{{page(1, std::move(natives))}, {}};
    merge.run({outcome(1, words)});
    return merge.pages[0].ocrSkew;
  };
  EXPECT_FALSE(skew_of(0.2f, 12));
  EXPECT_FALSE(skew_of(12, 12));
  EXPECT_FALSE(skew_of(2, 2));
  // The native item sits near the bottom right corner, clear of the sloped words, which end before
  // x 251 and y 628. Its mere presence stops the measurement.
  EXPECT_FALSE(skew_of(2, 12, {text_item("Native", 500, 760, 40, 10)}));
  // A slope the other way counts too, and three words suffice where two did not.
  EXPECT_TRUE(skew_of(-2, 3));
}

TEST_F(MergeOcrResults, SkewMovesOnlyTheCentreOfAWordWithoutPolygon) {
  std::vector<ocr::OcrResult> words;
  // Three words of 5 degrees are enough to establish the skew that is then applied to the word
  // without a polygon.
  for (int i = 0; i < 3; ++i) words.push_back(sloped_word(50, 50 + 50.0f * static_cast<float>(i), 5));
  // At the page centre the rotation moves nothing; the size stays.
  words.push_back(word("centre", 296, 386, 316, 406));
  Merge merge{{page(1)}, {}};
  merge.run({outcome(1, words)});
  ASSERT_TRUE(merge.pages[0].ocrSkew);
  // Its centre is 306, 396, half of 612 by 792. Turning the box itself by 5 degrees and boxing it
  // again would widen it to about 21.7, so the exact 20 shows that the size is left alone.
  const types::TextItem& centre = merge.pages[0].textItems.back();
  EXPECT_NEAR(centre.x, 296, 1e-3);
  EXPECT_NEAR(centre.y, 386, 1e-3);
  EXPECT_EQ(centre.width, 20);
  EXPECT_EQ(centre.height, 20);
}

TEST(WordGeometry, QuarterTurnFromTheClearlyLongerEdge) {
  // Polygons from p0 by the top edge (tx, ty) and then the right edge (rx, ry), in pixels.
  const struct {
    // The longer edge gives the reading direction. A top edge to the right is 0 and to the left
    // 180; a right edge pointing up, which is a negative ry, is 90 and pointing down 270. The side
    // edge wins only when it is clearly longer, here above 1.3 x 20 = 26, so 25 still reads as 0
    // and 27 as 90.
    float tx, ty, rx, ry;
    float rotation;
  } cases[] = {
      {100, 0, 0, 20, 0},    {-100, 0, 0, -20, 180}, {20, 0, 0, -100, 90}, {-20, 0, 0, 100, 270},
      {20, 0, 0, -25, 0},    // 25 is under 1.3 times 20
      {20, 0, 0, -27, 90},   {0.5f, 0, 0, -0.9f, 0},  // edges under one pixel
      {100, 10, -2, 20, 0},  // a slight slope still reads as 0
  };
  for (const auto& c : cases) {
    // Starting well inside the plane keeps the corners positive even where an edge runs 100 pixels
    // left or up.
    const float x = 500;
    const float y = 500;
    const ocr::OcrResult w = polygon_word(
        "w", {{{x, y}, {x + c.tx, y + c.ty}, {x + c.tx + c.rx, y + c.ty + c.ry}, {x + c.rx, y + c.ry}}});
    const std::optional<WordGeometry> g = word_geometry(w, 0.5f, std::nullopt, 612, 792);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->rotation, c.rotation) << c.tx << "," << c.ty << " " << c.rx << "," << c.ry;
  }
}

TEST_F(MergeOcrResults, SidewaysPageIsTurnedUpright) {
  // Words read bottom to top: a short top edge and a long right edge pointing up.
  const auto sideways = [](float x, float y) {
    // The first corner is at the bottom left, so the top edge is 20 long and the right edge climbs
    // 200, which reads as 90 degrees.
    return polygon_word("abcdefghij", {{{x, y + 200}, {x + 20, y + 200}, {x + 20, y}, {x, y}}});
  };
  Merge merge{{page(1)}, {}};
  // Three words of ten characters give 30, past the twenty that turning a page requires. Word
  // boxes are requested so that their move can be checked as well.
  merge.run({outcome(1, {sideways(100, 100), sideways(140, 100), sideways(180, 100)})}, true, true);
  const types::Page& turned = merge.pages[0];
  EXPECT_EQ(turned.width, 792);
  EXPECT_EQ(turned.height, 612);
  ASSERT_EQ(turned.textItems.size(), 3u);
  const types::TextItem& first = turned.textItems[0];
  EXPECT_EQ(first.rotation, 0);
  EXPECT_EQ(*first.fontSize, 20);  // the sideways box's width
  // The upright box was x 100, y 100, width 20, height 200. The new x is the old page height less
  // the old bottom edge, 792 - 300 = 492, the new y is the old x, and the sides swap.
  EXPECT_EQ((std::array{first.x, first.y, first.width, first.height}), (std::array{492.0f, 100.0f, 200.0f, 20.0f}));
  ASSERT_EQ(first.words.size(), 1u);
  EXPECT_EQ((std::array{first.words[0].x, first.words[0].y, first.words[0].width, first.words[0].height}),
            (std::array{492.0f, 100.0f, 200.0f, 20.0f}));

  // On a supplementary page nothing turns.
  Merge supplementary{{page(1)}, {}};
  PageOcrOutcome o = outcome(1, {sideways(100, 100), sideways(140, 100), sideways(180, 100)});
  o.supplementary = true;
  supplementary.run({o});
  EXPECT_EQ(supplementary.pages[0].width, 612);
  // The item keeps its quarter turn, because the page around it was not turned to match.
  EXPECT_EQ(supplementary.pages[0].textItems[0].rotation, 90);
}

TEST(TurnPageUpright, EachWordBoxMovesWithThePage) {
  // The text has 21 characters even without its spaces, enough for a turn to be considered. The
  // item is narrow and tall, so swapped sides show at once.
  types::TextItem line = text_item("first second third words", 100, 100, 20, 200, 270);
  // The two boxes differ in length and leave a gap between them, so a box that was stretched or
  // placed from the wrong end would give different numbers.
  line.words = {{"first", 100, 100, 20, 60}, {"second", 100, 170, 20, 130}};
  const struct {
    float rotation;
    int turn;
    std::array<float, 4> item, firstWord;
    float width, height;
  } cases[] = {
      {270, 270, {100, 492, 200, 20}, {100, 492, 60, 20}, 792, 612},
      {90, 90, {492, 100, 200, 20}, {632, 100, 60, 20}, 792, 612},
      {180, 180, {492, 492, 20, 200}, {492, 632, 20, 60}, 612, 792},
      {0, 0, {100, 100, 20, 200}, {100, 100, 20, 60}, 612, 792},
  };
  for (const auto& c : cases) {
    line.rotation = c.rotation;
    types::Page p = page(1, {line});
    EXPECT_EQ(turn_page_upright(p), c.turn);
    const types::TextItem& t = p.textItems[0];
    EXPECT_EQ((std::array{t.x, t.y, t.width, t.height}), c.item) << c.rotation;
    EXPECT_EQ((std::array{t.words[0].x, t.words[0].y, t.words[0].width, t.words[0].height}), c.firstWord)
        << c.rotation;
    // A quarter turn makes the old height of 130 the width; a half turn or none leaves it at 20.
    EXPECT_EQ(t.words[1].width, c.turn % 180 ? 130 : 20);
    EXPECT_EQ(t.rotation, c.turn ? 0 : c.rotation);
    EXPECT_EQ((std::array{p.width, p.height}), (std::array{c.width, c.height}));
  }
}

TEST(TurnPageUpright, NeedsTwentyCharactersSeventyPercentOfThemTurned) {
  // Works on a page of its own and returns just the turn in degrees, 0 meaning that the page
  // stayed as it was.
  const auto turn = [](std::vector<types::TextItem> items) {
    types::Page p = page(1, std::move(items));
    return turn_page_upright(p);
  };
  EXPECT_EQ(turn({text_item("0123456789012345678", 0, 0, 10, 10, 90)}), 0);      // 19 characters
  EXPECT_EQ(turn({text_item("01234567890123456789", 0, 0, 10, 10, 90)}), 90);    // 20
  EXPECT_EQ(turn({text_item("01234567890123456789", 0, 0, 10, 10, 359)}), 0);  // 359 counts as upright
  // Negative angles wrap round, so -90 is the same direction as 270.
  EXPECT_EQ(turn({text_item("01234567890123456789", 0, 0, 10, 10, -90)}), 270);
  // 14 of 20 characters are turned, which meets the share exactly; in the next case 13 of 20 fall
  // short.
  EXPECT_EQ(turn({text_item("01234567890123", 0, 0, 10, 10, 180), text_item("012345", 0, 0, 10, 10)}), 180);  // 70 %
  EXPECT_EQ(turn({text_item("0123456789012", 0, 0, 10, 10, 180), text_item("0123456", 0, 0, 10, 10)}), 0);    // 65 %
}

TEST_F(MergeOcrResults, OutcomeWithoutAPageIsAnError) {
  Merge merge{{page(1), page(2)}, {}};
  try {
    merge.run({outcome(1, {word("kept", 0, 0, 10, 10)}), outcome(7, {word("lost", 0, 0, 10, 10)})});
    FAIL() << "expected an error";
  } catch (const error::QuorrelError& e) {
    EXPECT_EQ(e.kind(), error::QuorrelError::Kind::Message);
    EXPECT_STREQ(e.what(), "OCR outcome for page 7 has no matching page among the 2 page(s) being merged");
  }
  // Outcomes are merged in order, so page 1 already has its word when page 7 is found missing. The
  // error does not undo it.
  EXPECT_EQ(merge.texts(), std::vector<std::string>{"kept"});
}

TEST_F(MergeOcrResults, FailureVerdicts) {
  // Only page 1 gets such a line. When page 2 fails as well, its "timed out" is not printed,
  // because its native text stands in for the recognition.
  const std::string first = "[ocr] failed for page 1: engine exploded\n";
  const struct Case {
    const char* name;
    bool secondFails;
    bool fatal;
    std::optional<std::string> error;
    std::string stderrText;
  } cases[] = {
      {"all failed, fatal", true, true, "OCR failed: OCR failed for all 2 page(s): engine exploded", first},
      {"all failed, not fatal", true, false, std::nullopt,
       first +
           "[ocr] OCR failed for all 2 page(s): engine exploded \u2014 continuing with partial (native-text) results "
           "(ocr_failure_fatal=false)\n"
           "[ocr] 2/2 page(s) failed OCR; continuing with partial results\n"},
      {"one of two failed", false, true, std::nullopt,
       first + "[ocr] 1/2 page(s) failed OCR; continuing with partial results\n"},
  };
  for (const Case& c : cases) {
    // Page 1 has no native text; page 2 is covered by readable text.
    Merge merge{{page(1), page(2, {full_text()})}, {{3, "PDF error: unreadable"}}};
    std::vector<PageOcrOutcome> outcomes = {failed(1, "engine exploded")};
    // When page 2 succeeds, its tiny word falls on the native text and is hidden, so the page's
    // text is the same either way.
    outcomes.push_back(c.secondFails ? failed(2, "timed out") : outcome(2, {word("ocr", 0, 0, 1, 1)}));
    ::testing::internal::CaptureStderr();
    std::optional<std::string> error;
    try {
      merge.run(std::move(outcomes), c.fatal);
    } catch (const error::QuorrelError& e) {
      error = e.what();
      EXPECT_EQ(e.kind(), error::QuorrelError::Kind::Ocr);
    }
    // Read after the try block, so that the capture ends and the printed lines are compared
    // whether or not the merge threw.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.stderrText) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    // Where the merge threw, the verdict was the whole result; the list of page errors is checked
    // only for runs that went on.
    if (c.error) continue;
    // Only the page left without text is reported, in page order; page 2 keeps its native text.
    EXPECT_EQ(merge.errors, (std::vector<types::PageError>{{1, "OCR failed: engine exploded"},
                                                            {3, "PDF error: unreadable"}}))
        << c.name;
    EXPECT_EQ(merge.texts(1)[0], "A long paragraph of readable native text.");
  }
}

TEST_F(MergeOcrResults, APageWithoutPixelsIsReportedButNeverFailsTheParse) {
  PageOcrOutcome thin = failed(2, "page 2 has no pixels to recognise: 612 x 0.0001 points at 150 dpi");
  // This mark is what sets the outcome apart from an ordinary failure: the page is reported as
  // skipped and left out of the count that decides whether the parse fails.
  thin.unrenderable = true;
  {
    // Alone: the parse goes on, with the page's error.
    Merge merge{{page(2)}, {}};
    ::testing::internal::CaptureStderr();
    // Fatal failures are on and the page has no text at all, yet nothing is thrown, because no
    // counted page failed.
    merge.run({thin}, true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[ocr] skipped page 2: page 2 has no pixels to recognise: 612 x 0.0001 points at 150 dpi\n");
    EXPECT_EQ(merge.errors, (std::vector<types::PageError>{
                                {2, "OCR failed: page 2 has no pixels to recognise: 612 x 0.0001 points at 150 dpi"}}));
  }
  {
    // Beside a page that failed: that page alone makes every counted page fail.
    Merge merge{{page(1), page(2)}, {}};
    ::testing::internal::CaptureStderr();
    // Page 2 is not counted, so page 1 is one failure out of one and the fatal setting applies.
    EXPECT_THROW(merge.run({failed(1, "engine exploded"), thin}, true), error::QuorrelError);
    ::testing::internal::GetCapturedStderr();
  }
}

TEST_F(MergeOcrResults, FailuresThatKeepGoodTextNeverFailTheParse) {
  Merge merge{{page(1, {full_text()}), page(2, {full_text()})}, {}};
  ::testing::internal::CaptureStderr();
  // Both pages fail with fatal failures on, but each has readable native text. Just the first
  // failure is named on standard error, and the total still counts both.
  merge.run({failed(1, "a"), failed(2, "b")}, true);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[ocr] failed for page 1: a\n[ocr] 2/2 page(s) failed OCR; continuing with partial results\n");
  EXPECT_TRUE(merge.errors.empty());
}

TEST(MergeOcrTrace, WordLinesUnderTheDebugSwitch) {
  // Uses no fixture, since that would keep the switch unset. The variable must be in place before
  // the merge runs.
  zyvocr::testing::ScopedEnv env({{"QUORREL_DEBUG_OCR", std::string()}});
  Merge merge{{page(1, {text_item("Native", 40, 40, 30, 10)})}, {}};
  ::testing::internal::CaptureStderr();
  // At 144 dpi "dup" starts at y 50, exactly where the native item ends, and their x ranges
  // overlap. Touching is within the two points, so the word is skipped.
  merge.run({outcome(1, {word("dup", 100, 100, 150, 112, 0.876f), word("[12.50]", 300, 300, 350, 312)}, 144)});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[ocr-merge] page 1 native_items=1 ocr_results=2 dpi=144\n"
            "[ocr-merge]   skip(overlap) conf=0.88 x=50.0 y=50.0 w=25.0 h=6.0 \"dup\"\n"
            "[ocr-merge]   ADD conf=0.90 x=150.0 y=150.0 w=25.0 h=6.0 \"[12.50]\"\n");
  // The trace shows the text as recognised, brackets included, while the page receives the cleaned
  // "12.50".
  EXPECT_EQ(merge.texts(), (std::vector<std::string>{"Native", "12.50"}));
}

}  // namespace
}  // namespace quorrel::ocr_merge
