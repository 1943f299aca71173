/*
 * Checks how path objects become drawing primitives and how they become merged shapes and lines
 * for layout work. Small helpers build paths by hand, and graphic_primitives and vector_graphics
 * turn them into results that are compared field by field. The first keeps boxes and strokes as
 * drawn; the second also drops nested fills, orders and joins line segments, and ignores the edges
 * of white backgrounds when content bounds are given. A last test runs the merging on a real PDF
 * and looks for pairs of lines that could still be joined.
 */
#include "quorrel/extract/graphics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <variant>
#include <vector>

#include "pdfium/pdfium.h"
#include "tests/support/testdata.h"

namespace quorrel::extract {
namespace {

using pdfium::PathObject;
using pdfium::PathSegment;
using pdfium::PathSegmentKind;
using types::RectPrimitive;
using types::StrokePrimitive;

// The bytes run alpha, blue, green, red from the top, while the results spell colours as alpha,
// red, green, blue. So 0xFF0000FF comes out as "ffff0000", and kBlue as "ff0000ff".
constexpr std::uint32_t kRed = 0xFF0000FFu;    // packed: red in the lowest byte
constexpr std::uint32_t kBlue = 0xFFFF0000u;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kBlack = 0xFF000000u;

PathSegment move(float x, float y) { return {x, y, PathSegmentKind::MoveTo, false}; }
PathSegment line(float x, float y, bool close = false) { return {x, y, PathSegmentKind::LineTo, close}; }
// Each curve point is its own segment and takes part in the bounding box like any other point.
PathSegment curve(float x, float y) { return {x, y, PathSegmentKind::BezierTo, false}; }

// A path over `segments` with the box they span.
PathObject path(std::vector<PathSegment> segments, bool filled, bool stroked, std::optional<std::uint32_t> fill = {},
                std::optional<std::uint32_t> stroke = {}, float width = 1) {
  PathObject p;
  p.segments = std::move(segments);
  // Starting from an inverted infinite box lets the first point set all four sides. A path without
  // segments keeps that inverted box.
  p.x0 = p.y0 = INFINITY;
  p.x1 = p.y1 = -INFINITY;
  for (const PathSegment& s : p.segments) {
    p.x0 = std::fmin(p.x0, s.x);
    p.y0 = std::fmin(p.y0, s.y);
    p.x1 = std::fmax(p.x1, s.x);
    p.y1 = std::fmax(p.y1, s.y);
  }
  p.filled = filled;
  p.stroked = stroked;
  p.fill_color = fill;
  p.stroke_color = stroke;
  p.stroke_width = width;
  return p;
}

// A rectangle as PDFium gives a "re": a move and four lines, the last back to the start and closing.
PathObject box(float x, float y, float w, float h, bool filled, bool stroked, std::optional<std::uint32_t> fill = {},
               std::optional<std::uint32_t> stroke = {}, float width = 1) {
  // Repeating the start point means the fourth side is an explicit line, so the close flag on it
  // has no gap left to close.
  return path({move(x, y), line(x + w, y), line(x + w, y + h), line(x, y + h), line(x, y, true)}, filled, stroked,
              fill, stroke, width);
}

TEST(GraphicPrimitives, FilledBoxesComeFirstThenStrokedSegments) {
  const std::vector<types::GraphicPrimitive> primitives =
      graphic_primitives({box(10, 20, 30, 40, true, true, kBlue, kRed, 2)});
  // One rectangle and four strokes, although they come from a single path.
  ASSERT_EQ(primitives.size(), 5U);
  // A rectangle holds its fill colour first, then stroke colour, position and size; a stroke below
  // holds colour, two end points and width.
  EXPECT_EQ(std::get<RectPrimitive>(primitives[0]), (RectPrimitive{"ff0000ff", "ffff0000", 10, 20, 30, 40}));
  EXPECT_EQ(std::get<StrokePrimitive>(primitives[1]), (StrokePrimitive{"ffff0000", 10, 20, 40, 20, 2}));
  // Primitives keep the drawing direction: the third side runs from x 40 back to x 10.
  // vector_graphics, in contrast, puts the smaller x first.
  EXPECT_EQ(std::get<StrokePrimitive>(primitives[3]), (StrokePrimitive{"ffff0000", 40, 60, 10, 60, 2}));
  // Back at the start, the close flag adds nothing.
  EXPECT_EQ(std::get<StrokePrimitive>(primitives[4]), (StrokePrimitive{"ffff0000", 10, 60, 10, 20, 2}));
}

TEST(GraphicPrimitives, StrokesFollowMovesClosesAndCurves) {
  struct Case {
    const char* what;
    PathObject path;
    std::size_t strokes;
  };
  // The triangle has two drawn lines plus the closing one from (5, 8) to (0, 0). In the second row
  // the close would span only 0.005, so it adds nothing to the three drawn lines. Without a move,
  // the first line only sets the current point and there is no start to close to, which leaves two
  // strokes.
  const std::vector<Case> cases = {
      {"closed triangle", path({move(0, 0), line(10, 0), line(5, 8, true)}, false, true), 3},
      {"closing point within 0.01 of the start", path({move(0, 0), line(10, 0), line(10, 10), line(0.005f, 0, true)}, false, true), 3},
      {"curves only", path({move(0, 0), curve(5, 5), curve(10, 0)}, false, true), 0},
      {"two subpaths", path({move(0, 0), line(10, 0), move(0, 5), line(10, 5)}, false, true), 2},
      {"close without a start", path({line(0, 0), line(10, 0), line(10, 10, true)}, false, true), 2},
      {"filled, not stroked", path({move(0, 0), line(10, 0), line(10, 10, true)}, true, false), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t strokes = 0;
    // The bool adds 0 or 1, so the loop counts strokes and passes over any rectangle.
    for (const auto& primitive : graphic_primitives({c.path})) strokes += std::holds_alternative<StrokePrimitive>(primitive);
    EXPECT_EQ(strokes, c.strokes);
  }
  // Unknown colours stay absent; a rectangle carries the stroke colour even when not stroked.
  const auto primitives = graphic_primitives({box(0, 0, 5, 5, true, false, std::nullopt, kRed)});
  ASSERT_EQ(primitives.size(), 1U);
  EXPECT_EQ(std::get<RectPrimitive>(primitives[0]).fillColor, std::nullopt);
  EXPECT_EQ(std::get<RectPrimitive>(primitives[0]).strokeColor, "ffff0000");
}

// A line is horizontal when its ends differ by less than 1 in y and x2 exceeds x1. Everything else
// counts as vertical, so the two counts always add up to the number of lines.
std::size_t countLines(const types::VectorGraphics& graphics, bool horizontal) {
  std::size_t n = 0;
  for (const types::VectorLine& l : graphics.lines) n += horizontal == (std::fabs(l.y2 - l.y1) < 1 && l.x2 > l.x1);
  return n;
}

TEST(VectorGraphics, AFilledAndStrokedBoxIsOneShapeWithFourLines) {
  // The second argument is the content bounds; passing none switches off the background rule, so
  // the box keeps its edges.
  const types::VectorGraphics graphics = vector_graphics({box(10, 20, 30, 40, true, true, kBlue, kRed, 2)}, std::nullopt);
  ASSERT_EQ(graphics.shapes.size(), 1U);
  // A VectorShape takes the stroke colour before the fill colour, the reverse of RectPrimitive, so
  // the two expectations can't be copied from one another.
  EXPECT_EQ(graphics.shapes[0], (types::VectorShape{"ffff0000", "ff0000ff", {10, 20, 30, 40}, true, true, false}));
  // Horizontal lines by y, then vertical ones by x; a vertical line keeps the x of both its ends.
  ASSERT_EQ(graphics.lines.size(), 4U);
  EXPECT_EQ(graphics.lines[0], (types::VectorLine{"ffff0000", "ff0000ff", 2.0f, 10, 20, 40, 20, true, true}));
  // This side was drawn from x 40 to x 10; the line is stored left to right.
  EXPECT_EQ(graphics.lines[1], (types::VectorLine{"ffff0000", "ff0000ff", 2.0f, 10, 60, 40, 60, true, true}));
  EXPECT_EQ(graphics.lines[2], (types::VectorLine{"ffff0000", "ff0000ff", 2.0f, 10, 20, 10, 60, true, true}));
  EXPECT_EQ(graphics.lines[3], (types::VectorLine{"ffff0000", "ff0000ff", 2.0f, 40, 20, 40, 60, true, true}));

  const auto curved = vector_graphics({path({move(0, 0), curve(5, 5), curve(10, 0)}, false, true)}, std::nullopt);
  ASSERT_EQ(curved.shapes.size(), 1U);
  EXPECT_TRUE(curved.shapes[0].hasCurve);
  // The path was built without a stroke colour, and it stays absent instead of turning into a
  // default.
  EXPECT_FALSE(curved.shapes[0].strokeColor);
  EXPECT_TRUE(curved.lines.empty());
  // Paths neither filled nor stroked are not drawn.
  EXPECT_TRUE(vector_graphics({box(0, 0, 5, 5, false, false)}, std::nullopt).shapes.empty());
}

// Producers paint one box several times, or a cell inside its row in the same colour: only the
// outer box stays, and the edges of the dropped one do not come back as lines.
TEST(VectorGraphics, NestedSameColourFillsAreDroppedWithTheirEdges) {
  struct Case {
    const char* what;
    std::vector<PathObject> paths;
    std::vector<types::Rect> shapes;
  };
  // A fill is compared with its neighbours in drawing order, and the outer box wins whichever came
  // first. In the fourth row the small black box lies inside the big black one, but the blue box
  // between them ends the search, so all three stay.
  const std::vector<Case> cases = {
      {"identical", {box(0, 0, 50, 50, true, false, kBlack), box(0, 0, 50, 50, true, false, kBlack)}, {{0, 0, 50, 50}}},
      {"inner after outer",
       {box(0, 0, 100, 100, true, false, kBlack), box(10, 10, 20, 20, true, false, kBlack)},
       {{0, 0, 100, 100}}},
      {"outer after inner",
       {box(10, 10, 20, 20, true, false, kBlack), box(0, 0, 100, 100, true, false, kBlack)},
       {{0, 0, 100, 100}}},
      {"another colour stops the scan",
       {box(0, 0, 100, 100, true, false, kBlack), box(10, 10, 20, 20, true, false, kBlue),
        box(12, 12, 5, 5, true, false, kBlack)},
       {{0, 0, 100, 100}, {10, 10, 20, 20}, {12, 12, 5, 5}}},
      {"stroked shapes are never duplicates",
       {box(0, 0, 100, 100, true, true, kBlack, kBlack), box(10, 10, 20, 20, true, true, kBlack, kBlack)},
       {{0, 0, 100, 100}, {10, 10, 20, 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const types::VectorGraphics graphics = vector_graphics(c.paths, std::nullopt);
    // Must be an ASSERT: the loop below indexes the result by the expected count.
    ASSERT_EQ(graphics.shapes.size(), c.shapes.size());
    for (std::size_t i = 0; i < c.shapes.size(); ++i) EXPECT_EQ(graphics.shapes[i].bbox, c.shapes[i]);
  }

  const types::VectorGraphics nested =
      vector_graphics({box(0, 0, 100, 100, true, false, kBlack), box(10, 10, 20, 20, true, false, kBlack)}, std::nullopt);
  for (const types::VectorLine& l : nested.lines) {
    // The outer edges lie at 0 or 100 and those of the inner box would lie at 10 or 30, so one
    // leftover inner edge fails this check.
    EXPECT_TRUE(l.y1 == 0 || l.y1 == 100 || l.x1 == 0 || l.x1 == 100) << l.x1 << "," << l.y1;
    EXPECT_EQ(l.fillColor, "ff000000");
    // Edges taken from a fill have no stroke width; they carry the fill colour instead.
    EXPECT_FALSE(l.strokeWidth);
  }
  EXPECT_EQ(countLines(nested, true), 2U);
}

TEST(VectorGraphics, CollinearSegmentsMergeWhenTheyTouchAndAgree) {
  struct Case {
    const char* what;
    std::vector<PathObject> paths;
    std::vector<std::pair<float, float>> spans;  // x1, x2 of the horizontal lines at y 50
  };
  // The defaults give a black horizontal line at y 50, so each row states only what matters to it:
  // span, width, colour or a slight shift in y.
  const auto segment = [](float x1, float x2, float width, std::optional<std::uint32_t> colour = kBlack,
                          float y = 50) { return path({move(x1, y), line(x2, y)}, false, true, std::nullopt, colour, width); };
  // Equal widths may bridge a gap up to the stroke width: with width 1, a gap of 0.9 joins and one
  // of 1.5 does not. Different widths or two different known colours keep lines apart even where
  // they touch or overlap, but an absent colour agrees with any. Lines drawn right to left are
  // turned round before they are compared.
  const std::vector<Case> cases = {
      {"a gap of 0.0005", {segment(0, 100, 1), segment(100.0005f, 200, 1)}, {{0, 200}}},
      {"widths 1 and 2", {segment(0, 100, 1), segment(100.0005f, 200, 2)}, {{0, 100}, {100.0005f, 200}}},
      {"within the stroke width", {segment(0, 100, 1), segment(100.9f, 200, 1)}, {{0, 200}}},
      {"beyond the stroke width", {segment(0, 100, 1), segment(101.5f, 200, 1)}, {{0, 100}, {101.5f, 200}}},
      {"colours differ", {segment(0, 100, 1, kBlack), segment(50, 200, 1, kRed)}, {{0, 100}, {50, 200}}},
      {"one colour unknown", {segment(0, 100, 1, kBlack), segment(50, 200, 1, std::nullopt)}, {{0, 200}}},
      {"drawn right to left, out of order", {segment(300, 150, 1), segment(0, 160, 1)}, {{0, 300}}},
      {"overlapping chain", {segment(0, 10, 1), segment(30, 40, 1), segment(5, 35, 1)}, {{0, 40}}},
      // The line at 50 reaches 20-30 only after taking in the one at 50.0005, sorted after both.
      {"grown by a candidate a hair off its axis",
       {segment(0, 10, 0.1f), segment(20, 30, 0.1f), segment(5, 25, 0.1f, kBlack, 50.0005f)},
       {{0, 30}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const types::VectorGraphics graphics = vector_graphics(c.paths, std::nullopt);
    ASSERT_EQ(graphics.lines.size(), c.spans.size());
    for (std::size_t i = 0; i < c.spans.size(); ++i) {
      // Spans are listed in output order, so the unmerged rows also check that lines on one axis
      // are sorted by x.
      EXPECT_FLOAT_EQ(graphics.lines[i].x1, c.spans[i].first);
      EXPECT_FLOAT_EQ(graphics.lines[i].x2, c.spans[i].second);
    }
  }
}

// A white page background is drawn as a box the size of the content: it is a shape, not a frame
// of lines; a white box overlapping it drawn right after is background too.
TEST(VectorGraphics, WhiteBackgroundsGiveShapesButNoLines) {
  // The bounds equal the page box exactly, which is what makes that box a background. The panel is
  // far smaller and counts only through its overlap with the page box just before it.
  const types::Rect bounds{0, 0, 612, 792};
  const PathObject page = box(0, 0, 612, 792, true, false, kWhite);
  const PathObject panel = box(100, 100, 200, 200, true, false, kWhite);
  const PathObject rule = path({move(50, 400), line(550, 400)}, false, true, std::nullopt, kBlack);

  const types::VectorGraphics graphics = vector_graphics({page, panel, rule}, bounds);
  EXPECT_EQ(graphics.shapes.size(), 2U);  // the panel lies inside the page: a same-colour duplicate
  // Only the rule is left: neither the page box nor the panel adds an edge.
  ASSERT_EQ(graphics.lines.size(), 1U);
  EXPECT_FLOAT_EQ(graphics.lines[0].y1, 400);

  // Without content bounds nothing is background.
  EXPECT_EQ(vector_graphics({page}, std::nullopt).lines.size(), 4U);
  // A path drawn between them breaks the chain: the panel is no longer background.
  EXPECT_EQ(vector_graphics({page, rule, panel}, bounds).lines.size(), 1U + 4U);
  // Only white, fill-only boxes are backgrounds.
  EXPECT_EQ(vector_graphics({page, box(100, 100, 200, 200, true, false, 0xFFF0F0F0u)}, bounds).lines.size(), 4U);
  // A stroke disqualifies the box even though it is white and as large as the content, so its four
  // sides come back as lines.
  EXPECT_EQ(vector_graphics({box(0, 0, 612, 792, true, true, kWhite, kWhite)}, bounds).lines.size(), 4U);
}

TEST(VectorGraphics, RectsOverlapCountsTouching) {
  EXPECT_TRUE(rects_overlap({0, 0, 10, 10}, {10, 0, 20, 10}));
  // A gap of 0.0005 still counts as touching and one of 0.01 does not, so the tolerance lies
  // between the two.
  EXPECT_TRUE(rects_overlap({0, 0, 10, 10}, {10.0005f, 0, 20, 10}));
  EXPECT_FALSE(rects_overlap({0, 0, 10, 10}, {10.01f, 0, 20, 10}));
  EXPECT_FALSE(rects_overlap({0, 0, 10, 10}, {0, -20, 10, -10.01f}));
}

// On a ruled table drawn by a real producer, no two lines left after merging could still merge.
TEST(VectorGraphics, RuledTableLinesAreFullyMerged) {
  // Declared in this order so that they are destroyed in reverse: the page first, then the
  // document, and the library last.
  const auto library = pdfium::Library::init();
  const pdfium::Document document =
      library.load_document(zyvocr::testing::testData("camelot/column_span_1.pdf").string(), std::nullopt);
  const pdfium::Page page = document.page(0);
  const auto viewBox = page.view_box();
  // The box is dereferenced in the next statement, so the test has to stop here if the page has
  // none.
  ASSERT_TRUE(viewBox);
  const types::VectorGraphics graphics = vector_graphics(page.path_objects(*viewBox), std::nullopt);
  const std::size_t horizontal = countLines(graphics, true);
  // These minimums keep the pair check below from passing on nothing: with no lines found, its
  // loops would never run.
  EXPECT_GE(horizontal, 48U);
  EXPECT_GE(graphics.lines.size() - horizontal, 8U);
  for (std::size_t i = 0; i < graphics.lines.size(); ++i) {
    // Starting at i + 1 visits each pair once and never compares a line with itself.
    for (std::size_t j = i + 1; j < graphics.lines.size(); ++j) {
      const types::VectorLine& a = graphics.lines[i];
      const types::VectorLine& b = graphics.lines[j];
      const bool aHorizontal = std::fabs(a.y2 - a.y1) < 1 && a.x2 > a.x1;
      // A horizontal and a vertical line can cross but not merge, so mixed pairs are skipped.
      if (aHorizontal != (std::fabs(b.y2 - b.y1) < 1 && b.x2 > b.x1)) continue;
      // The axis is the coordinate a line keeps along its length, y for horizontal and x for
      // vertical. Start and end are measured along the other one, which lets one test serve both
      // directions.
      const float axisA = aHorizontal ? a.y1 : a.x1, axisB = aHorizontal ? b.y1 : b.x1;
      const float startA = aHorizontal ? a.x1 : a.y1, endA = aHorizontal ? a.x2 : a.y2;
      const float startB = aHorizontal ? b.x1 : b.y1, endB = aHorizontal ? b.x2 : b.y2;
      // This asks for equal attributes, which is stricter than the merge itself: a pair where just
      // one colour is absent is not reported here.
      const bool sameStroke = a.stroke == b.stroke && a.strokeWidth == b.strokeWidth && a.strokeColor == b.strokeColor &&
                              a.fillColor == b.fillColor;
      // Both halves are needed, since either line may come first. For 0 to 100 and 100.0005 to
      // 200, 100.001 reaches the second start and 200.001 lies past the first. A wider gap within
      // the stroke width is not tested here.
      const bool touching = endA + 0.001f >= startB && endB + 0.001f >= startA;
      EXPECT_FALSE(std::fabs(axisA - axisB) <= 0.001f && sameStroke && touching)
          << "lines " << i << " and " << j << " at " << axisA << " could still merge";
    }
  }
}

}  // namespace
}  // namespace quorrel::extract
