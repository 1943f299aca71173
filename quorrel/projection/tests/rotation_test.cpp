#include "quorrel/projection/rotation.h"

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/projection/tests/item_fixture.h"

namespace quorrel::projection {
namespace {

using testing::item;
using testing::texts;
using types::ProjectedTextItem;

const ProjectedTextItem& find(const std::vector<ProjectedTextItem>& items, const std::string& text) {
  for (const ProjectedTextItem& projected : items) {
    if (projected.item.text == text) return projected;
  }
  throw std::logic_error("no item " + text);
}

// Rotations from the extractor carry float noise; a wrong snap leaves sideways text sideways.
TEST(SnappedRotation, QuarterTurnsWithinTwoDegreesOtherwiseRounded) {
  struct Case {
    float rotation;
    std::int32_t snapped;
  };
  const std::vector<Case> cases = {
      {88.5f, 90},   {91.9f, 90},   {-270.0f, 90}, {450.0f, 90},  {87.9f, 88},   {359.5f, 0},
      {180.0f, 180}, {178.1f, 180}, {270.0f, 270}, {-90.0f, 270}, {271.9f, 270}, {45.5f, 46},
      {359.2f, 0},   {1.9f, 0},     {-0.5f, 0},    {-1e-7f, 0},   {135.0f, 135}, {2.5f, 3},
      {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 0},
      {-std::numeric_limits<float>::infinity(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(snapped_rotation(c.rotation), c.snapped) << c.rotation;
}

TEST(RelayRotatedText, UprightPageKeepsItsOrder) {
  std::vector<ProjectedTextItem> items = {item("low", 10, 500, 40, 10), item("high", 10, 100, 40, 10, 1.5f),
                                          item("nan", 10, 50, 40, 10, std::numeric_limits<float>::quiet_NaN())};
  relay_rotated_text(items, 600, 800);
  EXPECT_EQ(texts(items), (std::vector<std::string>{"low", "high", "nan"}));
  for (const ProjectedTextItem& projected : items) {
    EXPECT_FALSE(projected.was_rotated) << projected.item.text;
    EXPECT_EQ(projected.item.x, 10);
  }
  EXPECT_EQ(items[1].item.rotation, 1.5f);  // nothing ran: a small tilt is kept
}

// Two spine labels far apart are separate bands; kept together, the second would be written over
// the first one's line.
TEST(RelayRotatedText, DistantItemsOfOneQuarterTurnAreSeparateGroups) {
  struct Case {
    float second_y;
    float second_band_y;
    float second_pending_dy;
    const char* note;
  };
  const std::vector<Case> cases = {
      {400, 810, 420, "gap 250 exceeds 3 x 50: a band of its own, below the first band and a page height"},
      {200, 0, 0, "gap 50: one band"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    std::vector<ProjectedTextItem> items = {item("first", 10, 100, 10, 50, 90), item("second", 10, c.second_y, 10, 20, 90)};
    relay_rotated_text(items, 600, 800);
    const ProjectedTextItem& first = find(items, "first");
    EXPECT_EQ(first.item.x, 100);
    EXPECT_EQ(first.item.y, 0);  // the group's right edge 20 minus its right edge 20
    EXPECT_EQ(first.item.width, 50);
    EXPECT_EQ(first.item.height, 10);
    const ProjectedTextItem& second = find(items, "second");
    EXPECT_EQ(second.item.x, c.second_y);
    EXPECT_EQ(second.item.y, c.second_band_y);
    EXPECT_EQ(second.pending_dy, c.second_pending_dy);
    EXPECT_TRUE(first.was_rotated && second.was_rotated);
    EXPECT_EQ(second.item.rotation, 0);
  }
}

// With one item per glyph the height along the text is one letter; the gaps between the cells of
// a sideways table row are measured against the glyph's other side, so the table stays one band.
TEST(RelayRotatedText, GlyphItemsOfASidewaysTableStayOneGroup) {
  std::vector<ProjectedTextItem> items;
  for (int row = 0; row < 2; ++row) {
    const float x = 100 + 20 * static_cast<float>(row);
    // Two cells of the row: glyphs 6 along the text and 10 across it, 24 units between cells
    // (more than 3 glyph heights, less than 3 glyph widths).
    for (const float y : {100.0f, 106.0f, 136.0f, 142.0f}) items.push_back(item("g", x, y, 10, 6, 90));
  }
  relay_rotated_text(items, 600, 800);
  for (const ProjectedTextItem& glyph : items) {
    EXPECT_LT(glyph.item.y, 40) << "one band at the top, not one per cell";
    EXPECT_EQ(glyph.pending_dy, 0);
  }
}

// A sideways table header among upright cells reads where it stands, one line high, its words
// side by side in reading order.
TEST(RelayRotatedText, ShortLabelTouchingUprightTextCollapsesWhereItStands) {
  std::vector<ProjectedTextItem> items = {item("cell", 100, 300, 80, 12), item("lab", 150, 300, 10, 20, 90),
                                          item("el", 150, 322, 12, 20, 90)};
  relay_rotated_text(items, 600, 800);
  EXPECT_EQ(texts(items), (std::vector<std::string>{"cell", "lab", "el"}));
  EXPECT_EQ(items[0], item("cell", 100, 300, 80, 12));
  for (const ProjectedTextItem& label : {items[1], items[2]}) {
    SCOPED_TRACE(label.item.text);
    EXPECT_EQ(label.item.y, 315.5f);  // centre mean (310 + 332) / 2 minus half the mean width 11
    EXPECT_EQ(label.item.height, 11.0f);
    EXPECT_EQ(label.item.width, 20.0f);  // its length along the text
    EXPECT_EQ(label.item.rotation, 0);
    EXPECT_TRUE(label.was_rotated);
  }
  // Reading down, "lab" comes first at the label's x, "el" 22 further along, as on the page.
  EXPECT_EQ(items[1].item.x, 150);
  EXPECT_EQ(items[2].item.x, 172);

  // Reading up (270), the lowest word comes first.
  std::vector<ProjectedTextItem> upward = {item("cell", 100, 300, 80, 12), item("el", 150, 300, 10, 20, 270),
                                           item("lab", 150, 322, 12, 20, 270)};
  relay_rotated_text(upward, 600, 800);
  EXPECT_EQ(find(upward, "lab").item.x, 150);
  EXPECT_EQ(find(upward, "el").item.x, 172);
}

// The headers are judged where the page puts them: a spine label re-laid first pushes the
// upright table down, and the headers go with it instead of becoming bands of their own.
TEST(RelayRotatedText, HeadersBesideASpineLabelStayWithTheirTable) {
  std::vector<ProjectedTextItem> items = {item("spine", 10, 100, 12, 500, 270), item("cell", 100, 300, 80, 12),
                                          item("head", 150, 270, 10, 28, 90)};
  relay_rotated_text(items, 600, 800);
  const ProjectedTextItem& cell = find(items, "cell");
  const ProjectedTextItem& head = find(items, "head");
  EXPECT_GT(cell.item.y, 800);  // pushed below the spine's band
  EXPECT_EQ(head.item.x, 150);
  EXPECT_EQ(head.item.width, 28);
  EXPECT_NEAR(head.item.y + 0.5f * head.item.height, cell.item.y - 300 + 284, 0.01f);  // its centre, moved along
}

// A spine title must not be interleaved with the body text; it becomes a line of its own above
// the body, which moves down a page height below it.
TEST(RelayRotatedText, LoneSpineTextBecomesABandAboveThePushedBody) {
  struct Case {
    float rotation;
    float band_x;
  };
  for (const Case& c : {Case{90, 100}, Case{270, 0}}) {
    SCOPED_TRACE(c.rotation);
    std::vector<ProjectedTextItem> items = {item("top", 100, 50, 200, 12), item("spine", 10, 100, 12, 500, c.rotation),
                                            item("bottom", 100, 700, 200, 12)};
    relay_rotated_text(items, 600, 800);
    EXPECT_EQ(texts(items), (std::vector<std::string>{"spine", "top", "bottom"}));
    EXPECT_EQ(items[0].item.x, c.band_x);  // 90: old y; 270: lowest bottom 600 - y - height
    // Base 0 plus, reading up (270), the old x; reading down (90), the right edge 22 - x - width.
    EXPECT_EQ(items[0].item.y, c.rotation == 270 ? 10 : 0);
    EXPECT_EQ(items[0].item.width, 500);
    EXPECT_EQ(items[0].item.height, 12);
    // Shift 0 + 22 + 800 - 50: the body starts a page height below the band's right edge 22.
    EXPECT_EQ(items[1].item.y, 822);
    EXPECT_EQ(items[2].item.y, 1472);
    EXPECT_FALSE(items[1].was_rotated);
    EXPECT_EQ(items[1].source_box.y, 50);
  }
}

TEST(RelayRotatedText, WithoutPageHeightEveryTouchingGroupCollapses) {
  struct Case {
    float page_height;
    bool collapsed;
  };
  for (const Case& c : {Case{0, true}, Case{800, false}}) {
    SCOPED_TRACE(c.page_height);
    // The label spans 500 units: tall on a page 800 high, never tall without a height.
    std::vector<ProjectedTextItem> items = {item("cell", 100, 300, 80, 12), item("long", 150, 100, 10, 500, 90)};
    relay_rotated_text(items, 600, c.page_height);
    const ProjectedTextItem& label = find(items, "long");
    EXPECT_TRUE(label.was_rotated);
    if (c.collapsed) {
      EXPECT_EQ(label.item.x, 150);
      EXPECT_EQ(label.item.y, 345);  // centre 350 minus half the width 10
      EXPECT_EQ(label.item.height, 10);
      EXPECT_EQ(label.item.width, 500);
    } else {
      // A band below the upright group before it: its bottom 312 + the page height (the label's
      // single line stands at the band's top).
      EXPECT_EQ(label.item.x, 100);
      EXPECT_EQ(label.item.y, 1112);
      EXPECT_EQ(label.item.width, 500);
    }
  }
}

// A page shown turned over reads from its bottom right: mirrored through the page's centre, the
// first line comes first and reads left to right again.
TEST(RelayRotatedText, UpsideDownPageIsTurnedOver) {
  std::vector<ProjectedTextItem> items = {item("two", 400, 680, 60, 10, 180), item("words", 460, 700, 60, 10, 180),
                                          item("first", 520, 700, 60, 10, 180), item("tilted", 200, 300, 30, 10, 45)};
  relay_rotated_text(items, 600, 800);
  // Ordered by y: the first line ("words" and "first", in item order) above the second.
  EXPECT_EQ(texts(items), (std::vector<std::string>{"words", "first", "two", "tilted"}));
  ProjectedTextItem expected = item("first", 20, 90, 60, 10, 180);
  expected.item.rotation = 0;
  expected.was_rotated = true;
  expected.source_box = {520, 700, 60, 10};
  EXPECT_EQ(find(items, "first"), expected);
  EXPECT_EQ(find(items, "words").item.x, 80);  // right of "first" now
  EXPECT_EQ(find(items, "two").item.x, 140);
  EXPECT_EQ(find(items, "two").item.y, 110);
  EXPECT_EQ(items[3], item("tilted", 200, 300, 30, 10, 45));  // other angles stay as they are
}

// A single upside-down line among upright text turns over in its own box: it keeps its place.
TEST(RelayRotatedText, StrayUpsideDownLineTurnsInPlace) {
  std::vector<ProjectedTextItem> items = {item("upright", 10, 100, 40, 10), item("body", 10, 120, 40, 10),
                                          item("footer", 300, 760, 40, 10, 180), item("end", 340, 760, 30, 10, 180)};
  relay_rotated_text(items, 600, 800);
  EXPECT_EQ(find(items, "end").item.x, 300);
  EXPECT_EQ(find(items, "footer").item.x, 330);
  EXPECT_EQ(find(items, "footer").item.y, 760);
  EXPECT_TRUE(find(items, "end").was_rotated);
}

}  // namespace
}  // namespace quorrel::projection
