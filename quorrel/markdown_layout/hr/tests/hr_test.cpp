/*
 * Checks the rule detector on small synthetic pages. Strokes and text lines go through rules_of,
 * and the result is compared, order included, with the expected rules. The cases sit on either
 * side of the limits for length, width, slant and distance from text, then cover merging and pages
 * that yield nothing.
 */
#include "quorrel/markdown_layout/hr/hr.h"

#include <ostream>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/tables/tests/fixtures.h"

namespace quorrel::markdown_layout::hr {

// Found by argument-dependent lookup, so it has to stand in the namespace of HorizontalRule and
// not in the unnamed one below; failures then print the four numbers.
void PrintTo(const HorizontalRule& r, std::ostream* out) {
  *out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.thickness << ")";
}

namespace {

using tables::testing::item;
using tables::testing::line;
using tables::testing::parsed_page;

types::GraphicPrimitive stroke(float x1, float y1, float x2, float y2, float line_width = 1) {
  types::StrokePrimitive s;
  s.x1 = x1;
  s.y1 = y1;
  s.x2 = x2;
  s.y2 = y2;
  s.lineWidth = line_width;
  return s;
}

// On the default width of 600 the least length is 180 points.
std::vector<HorizontalRule> rules_of(std::vector<types::GraphicPrimitive> graphics,
                                     std::vector<types::ProjectedLine> lines = {}, float width = 600) {
  types::ParsedPage page = parsed_page(std::move(lines), 1, width);
  page.graphics = std::move(graphics);
  return detect_horizontal_rules(page);
}

TEST(HorizontalRules, StrokesThatQualify) {
  // A 300-point text line from x 100 whose bottom is at y 210.
  const types::ProjectedLine text = line({item("an underlined line of text", 100, 300, {}, 200, 10)});
  // The text spans x 100 to 400, so with 2 points of slack an underline stays within 98 to 402: 99
  // to 349 is dropped, while a start at 90 or an end at 403 keeps the stroke. At y 213 the
  // distance is exactly 3, which no longer counts.
  const struct {
    const char* name;
    types::GraphicPrimitive stroke;
    std::vector<HorizontalRule> rules;
  } cases[] = {
      {"179 points is too short", stroke(100, 300, 279, 300), {}},
      {"180 points is long enough", stroke(100, 300, 280, 300), {{100, 300, 180, 1}}},
      {"a width of 2 is thin", stroke(100, 300, 500, 300, 2), {{100, 300, 400, 2}}},
      {"a width of 2.5 is not", stroke(100, 300, 500, 300, 2.5f), {}},
      {"slanted by 2", stroke(100, 400, 500, 402, 1), {{100, 401, 400, 2}}},
      {"slanted by 3", stroke(100, 400, 500, 403, 1), {}},
      {"drawn right to left", stroke(500, 300, 100, 300), {{100, 300, 400, 1}}},
      {"no width given", stroke(100, 300, 500, 300, 0), {{100, 300, 400, 0}}},
      {"an underline", stroke(99, 211, 349, 211), {}},
      {"past the line's start", stroke(90, 211, 340, 211), {{90, 211, 250, 1}}},
      {"past the line's end", stroke(150, 211, 403, 211), {{150, 211, 253, 1}}},
      {"3 points below the line", stroke(99, 213, 349, 213), {{99, 213, 250, 1}}},
      {"a filled box is no stroke", types::RectPrimitive{{}, {}, 100, 300, 400, 1}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(rules_of({c.stroke}, {text}), c.rules) << c.name;
}

TEST(HorizontalRules, TopToBottomWithoutNearDuplicates) {
  // Drawn out of order: after sorting, 300.6 lies less than 1 point below 300 and goes.
  EXPECT_EQ(rules_of({stroke(100, 500, 500, 500), stroke(100, 300.6f, 500, 300.6f), stroke(100, 300, 500, 300)}),
            (std::vector<HorizontalRule>{{100, 300, 400, 1}, {100, 500, 400, 1}}));
  EXPECT_EQ(rules_of({stroke(100, 300, 500, 300), stroke(100, 301, 500, 301)}),
            (std::vector<HorizontalRule>{{100, 300, 400, 1}, {100, 301, 400, 1}}));
  // Equal heights keep page order: the first drawn remains.
  EXPECT_EQ(rules_of({stroke(200, 300, 500, 300), stroke(100, 300, 500, 300)}),
            (std::vector<HorizontalRule>{{200, 300, 300, 1}}));
}

TEST(HorizontalRules, NothingToFind) {
  EXPECT_TRUE(rules_of({}).empty());
  EXPECT_TRUE(rules_of({stroke(100, 300, 500, 300)}, {}, 0).empty());
  // A negative width would give a least length of -180, which this stroke passes, so the early
  // return is what keeps the result empty.
  EXPECT_TRUE(rules_of({stroke(100, 300, 500, 300)}, {}, -600).empty());
}

}  // namespace
}  // namespace quorrel::markdown_layout::hr
