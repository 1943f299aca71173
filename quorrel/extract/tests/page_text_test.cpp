// The driver's work on a page's text items: link targets, strike-through and widget text that
// flattening lost.
#include "quorrel/extract/page_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quorrel/types/tests/text_item_fixture.h"

namespace quorrel::extract {
namespace {

using types::TextItem;

using types::testing::text_item;

TEST(LinkTargets, ALinkTallerThanOnePointEightMedianHeightsIsIgnored) {
  const std::vector<pdfium::PdfLink> link = {{"https://a.example", {0, 100, 200, 120}}};  // 20 high
  std::vector<TextItem> short_items = {text_item("short", 10, 105, 50, 10)};                  // limit 18
  apply_link_targets(short_items, link);
  EXPECT_EQ(short_items[0].linkUrl, std::nullopt);

  std::vector<TextItem> items = {text_item("inside", 10, 104, 50, 12), text_item("also", 80, 104, 50, 12),
                                 text_item("below", 10, 130, 50, 12)};  // limit 21.6
  apply_link_targets(items, link);
  EXPECT_EQ(items[0].linkUrl, "https://a.example");
  EXPECT_EQ(items[1].linkUrl, "https://a.example");
  EXPECT_EQ(items[2].linkUrl, std::nullopt);  // its centre is outside
}

TEST(LinkTargets, TheMedianIsTheUpperMiddleAndTheFirstLinkWins) {
  // Heights 10 and 12: the median is 12 (position count / 2), so a 20-point link applies.
  std::vector<TextItem> items = {text_item("a", 10, 105, 50, 10), text_item("b", 80, 104, 50, 12)};
  apply_link_targets(items, {{"https://first.example", {0, 100, 200, 120}},
                             {"https://second.example", {0, 100, 60, 120}}});
  EXPECT_EQ(items[0].linkUrl, "https://first.example");
  EXPECT_EQ(items[1].linkUrl, "https://first.example");

  // A zero median height lets any link through.
  std::vector<TextItem> flat = {text_item("z", 10, 110, 50, 0)};
  apply_link_targets(flat, {{"https://z.example", {0, 0, 200, 300}}});
  EXPECT_EQ(flat[0].linkUrl, "https://z.example");
}

// A link over some words of a run (a LibreOffice or pdflatex line holds many words) reaches those
// words alone; the run takes a target only when all its words share it.
TEST(LinkTargets, WordsUnderALinkTakeItsTarget) {
  TextItem line = text_item("See the site and mail today.", 10, 100, 200, 12);
  line.words = {{"See", 10, 100, 20, 12},  {"the", 33, 100, 20, 12},  {"site", 56, 100, 25, 12},
                {"and", 84, 100, 20, 12},  {"mail", 107, 100, 25, 12}, {"today.", 135, 100, 40, 12}};
  TextItem linked = text_item("guide", 10, 130, 40, 12);
  linked.words = {{"guide", 10, 130, 40, 12}};
  std::vector<TextItem> items = {line, linked};
  apply_link_targets(items, {{"https://site.example", {32, 98, 82, 114}},
                             {"mailto:x@example.com", {106, 98, 133, 114}},
                             {"https://late.example", {55, 98, 133, 114}},  // "site" keeps the first
                             {"https://tall.example", {0, 90, 300, 130}},   // 40 high over 12: ignored
                             {"https://guide.example", {8, 128, 52, 144}}});
  using Links = std::vector<std::optional<std::string>>;
  EXPECT_EQ(items[0].wordLinks, (Links{std::nullopt, "https://site.example", "https://site.example",
                                       "https://late.example", "mailto:x@example.com", std::nullopt}));
  EXPECT_EQ(items[0].linkUrl, std::nullopt);
  EXPECT_EQ(items[1].wordLinks, (Links{"https://guide.example"}));
  EXPECT_EQ(items[1].linkUrl, "https://guide.example");

  // No link near: the words carry nothing.
  std::vector<TextItem> far = {line};
  apply_link_targets(far, {{"https://x.example", {0, 300, 50, 312}}});
  EXPECT_TRUE(far[0].wordLinks.empty());
  EXPECT_EQ(far[0], line);
}

TEST(Strikethrough, RulesThroughTheMiddleMarkUnderlinesAndMathDoNot) {
  // The item spans x 100..200, y 50..60: a rule must lie at y 52..56.5 and cover 60 x units.
  struct Case {
    const char* name;
    types::GraphicPrimitive rule;
    bool math;
    bool struck;
  };
  const Case cases[] = {
      {"segment through the middle, 61 %", types::StrokePrimitive{{}, 100, 55, 161, 55, 1}, false, true},
      {"box through the middle", types::RectPrimitive{{}, {}, 90, 54, 200, 1}, false, true},
      {"segment covering 59 %", types::StrokePrimitive{{}, 100, 55, 159, 55, 1}, false, false},
      {"underline box at the baseline", types::RectPrimitive{{}, {}, 100, 58.5f, 100, 0.5f}, false, false},
      {"thick stroke", types::StrokePrimitive{{}, 100, 55, 200, 55, 3}, false, false},
      {"tall box", types::RectPrimitive{{}, {}, 100, 53, 100, 3}, false, false},
      {"rule at the top bound", types::StrokePrimitive{{}, 100, 52, 200, 52, 1}, false, true},
      {"math item", types::StrokePrimitive{{}, 100, 55, 200, 55, 1}, true, false},
  };
  for (const Case& c : cases) {
    std::vector<TextItem> items = {text_item("struck", 100, 50, 100, 10), text_item("  ", 100, 50, 100, 10)};
    items[0].isMath = c.math;
    mark_strikethrough(items, {c.rule});
    EXPECT_EQ(items[0].strikethrough, c.struck) << c.name;
    EXPECT_FALSE(items[1].strikethrough) << c.name;  // blank text never
  }
}

// An item of words laid out from x = 100 on, each word 40 wide and 5 apart, y 50..60.
TextItem worded(const std::vector<std::string>& words, bool boxes = true) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  TextItem item = text_item(text, 100, 50, 45.0f * static_cast<float>(words.size()) - 5, 10);
  if (!boxes) return item;
  for (std::size_t k = 0; k < words.size(); ++k) {
    item.words.push_back({words[k], 100 + 45.0f * static_cast<float>(k), 50, 40, 10});
  }
  return item;
}

std::vector<std::string> texts_of(const std::vector<TextItem>& items) {
  std::vector<std::string> out;
  for (const TextItem& item : items) out.push_back(item.text + (item.strikethrough ? " (struck)" : ""));
  return out;
}

TEST(Strikethrough, ARuleThroughSomeWordsCutsTheItemAtThem) {
  const types::GraphicPrimitive rule = types::StrokePrimitive{{}, 143, 55, 232, 55, 1};  // words 1 and 2
  std::vector<TextItem> items = {worded({"then", "struck", "words", "then"})};
  mark_strikethrough(items, {rule});
  ASSERT_EQ(texts_of(items), (std::vector<std::string>{"then", "struck words (struck)", "then"}));
  EXPECT_FLOAT_EQ(items[1].x, 145);
  EXPECT_FLOAT_EQ(items[1].width, 85);
  EXPECT_EQ(items[1].words.size(), 2u);
  // A space separated the pieces in the text; the later stages keep it.
  EXPECT_TRUE(items[0].drawnSpaceAfter);
  EXPECT_TRUE(items[1].drawnSpaceAfter);
  EXPECT_FALSE(items[2].drawnSpaceAfter);

  // Without word boxes, or with character codes that cannot be shared out, the item stays whole
  // and unmarked.
  std::vector<TextItem> whole = {worded({"then", "struck", "words", "then"}, false)};
  whole.push_back(worded({"then", "struck", "words", "then"}));
  whole[1].charCodes = {1, 2, 3};
  mark_strikethrough(whole, {rule});
  EXPECT_EQ(texts_of(whole), (std::vector<std::string>{"then struck words then", "then struck words then"}));
}

TEST(RuleUnderscores, AShortRuleInAWordGapNearTheBaselineIsAnUnderscore) {
  // Words "code" 100..140 and "words" 145..185 at y 50..60, size 10: the gap is 140..145.
  struct Case {
    const char* name;
    types::GraphicPrimitive rule;
    bool boxes;
    const char* text;
  };
  const Case cases[] = {
      {"LaTeX's rule in the gap", types::StrokePrimitive{{}, 141, 57.5f, 144, 57.5f, 0.4f}, true, "code_words"},
      {"the same as a filled box", types::RectPrimitive{{}, {}, 140.6f, 57, 4, 0.8f}, true, "code_words"},
      {"without word boxes", types::StrokePrimitive{{}, 141, 57.5f, 144, 57.5f, 0.4f}, false, "code words"},
      {"through the middle: a strike", types::StrokePrimitive{{}, 141, 55, 144, 55, 0.4f}, true, "code words"},
      {"longer than 0.7 em", types::StrokePrimitive{{}, 139, 57.5f, 147, 57.5f, 0.4f}, true, "code words"},
      {"under a word: an underline", types::StrokePrimitive{{}, 150, 59.5f, 155, 59.5f, 0.4f}, true, "code words"},
  };
  for (const Case& c : cases) {
    std::vector<TextItem> items = {worded({"code", "words"}, c.boxes)};
    restore_rule_underscores(items, {c.rule});
    EXPECT_EQ(items[0].text, c.text) << c.name;
    if (c.boxes && items[0].text == "code_words") {
      ASSERT_EQ(items[0].words.size(), 1u) << c.name;
      EXPECT_EQ(items[0].words[0].text, "code_words");
      EXPECT_FLOAT_EQ(items[0].words[0].width, 85);
    }
  }
}

TEST(RestoreFlattenedOverText, AddsWidgetTextThatFlatteningLostOnce) {
  std::vector<TextItem> flattened = {text_item(" Printed ", 10, 40, 50, 10), text_item("Zebra", 10, 90, 40, 10)};
  std::vector<TextItem> earlier = {text_item("Printed", 10, 40, 50, 10),    // already there
                                   text_item("Value", 20, 60, 30, 10),      // inside a widget: restored
                                   text_item("Elsewhere", 300, 60, 30, 10),  // outside every widget
                                   text_item("Edge", 100, 60, 20, 10)};     // centre on a widget's edge
  const std::vector<pdfium::ViewportRect> widgets = {{0, 30, 110, 80}};
  restore_flattened_over_text(flattened, earlier, widgets);
  std::vector<std::string> texts;
  for (const TextItem& i : flattened) texts.push_back(i.text);
  EXPECT_EQ(texts, (std::vector<std::string>{" Printed ", "Zebra", "Value", "Edge"}));
}

}  // namespace
}  // namespace quorrel::extract
