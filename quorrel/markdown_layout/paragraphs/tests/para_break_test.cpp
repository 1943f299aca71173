#include "quorrel/markdown_layout/paragraphs/para_break.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/tables/tests/fixtures.h"

namespace quorrel::markdown_layout::paragraphs {
namespace {

using types::Anchor;
using types::ProjectedLine;

struct L {
  float y;
  float height;
  float x;
  float width;
  Anchor anchor = Anchor::Left;
  std::uint16_t region = 0;
  bool math = false;
};

ProjectedLine make(const L& l, float left, float size) {
  ProjectedLine line = tables::testing::line({tables::testing::item("words", l.x, l.width, {}, l.y, l.height)});
  line.indent = l.x - left;
  line.font_size = size;
  line.anchor = l.anchor;
  line.region_path = {l.region};
  line.items.front().isMath = l.math;
  return line;
}

// The lines at which a new paragraph starts, feeding the lines one by one as region
// classification does.
std::set<std::size_t> starts(const std::vector<L>& layout, float size) {
  float left = layout.front().x;
  for (const L& l : layout) left = std::min(left, l.x);
  std::vector<ProjectedLine> lines;
  for (const L& l : layout) lines.push_back(make(l, left, size));
  const auto region = typical_pitch(lines, {});
  std::set<std::size_t> out;
  ParaAccum para;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ProjectedLine& line = lines[i];
    if (i == 0 || starts_new_paragraph(para, line)) {
      if (i > 0) out.insert(i);
      para = ParaAccum{};
      para.pitch = opening_pitch(region, line);
      para.bbox = types::Rect{line.x, line.y, line.width, line.height};
    } else {
      note_line_step(para, line);
      para.bbox->width = std::max(para.bbox->x + para.bbox->width, line.x + line.width) - para.bbox->x;
    }
    para.last_line = line;
  }
  return out;
}

TEST(ParagraphBreaks, BlockParagraphsSetApartBySpace) {
  // LibreOffice body text: pitch 12.6, paragraphs 18.3 apart (f14-paras.pdf).
  const std::vector<L> lines = {{49.0f, 14, 56.8f, 471}, {61.6f, 14, 56.8f, 156}, {79.9f, 14, 56.8f, 464},
                                {92.6f, 14, 56.8f, 159}, {110.9f, 14, 56.8f, 478}, {123.5f, 14, 56.8f, 42}};
  EXPECT_EQ(starts(lines, 11), (std::set<std::size_t>{2, 4}));
  // A one-line paragraph (a page header above them) is measured by the pitch most lines keep.
  std::vector<L> headed = lines;
  headed.insert(headed.begin(), L{27.8f, 14, 56.8f, 141});
  EXPECT_EQ(starts(headed, 11), (std::set<std::size_t>{1, 3, 5}));
  // Evenly spaced lines stay one paragraph, whatever their pitch.
  EXPECT_EQ(starts({{0, 14, 56.8f, 400}, {30, 14, 56.8f, 400}, {60, 14, 56.8f, 400}}, 11), std::set<std::size_t>{});
  // Without a pitch (one line so far, no pitch two pairs of lines share) a wide step is left to
  // paragraph flow.
  EXPECT_EQ(starts({{0, 14, 56.8f, 400}, {25, 14, 56.8f, 400}}, 11), std::set<std::size_t>{});
  // A line holding a formula may stand further down by the formula's height.
  EXPECT_EQ(starts({{0, 14, 56.8f, 400}, {12.6f, 14, 56.8f, 400}, {30.7f, 14, 56.8f, 400, Anchor::Left, 0, true}}, 11),
            std::set<std::size_t>{});
  // A step in another region is no paragraph space.
  EXPECT_EQ(starts({{0, 14, 56.8f, 400}, {12.6f, 14, 56.8f, 400}, {40, 14, 56.8f, 400, Anchor::Left, 1}}, 11),
            std::set<std::size_t>{});
}

TEST(ParagraphBreaks, JustifiedFirstLineIndent) {
  // pdflatex: ink moves the tops and bottoms of lines by up to 2 points around a 13.55 pitch, and
  // the indented first line of the second paragraph reaches the right margin (f1-structure.pdf).
  std::vector<L> lines = {{84.43f, 9.81f, 56.69f, 306},  {97.98f, 9.81f, 56.69f, 306},
                          {109.61f, 11.73f, 56.69f, 306}, {125.08f, 9.81f, 56.69f, 306},
                          {138.51f, 9.81f, 56.69f, 165}, {151.94f, 10.05f, 73.63f, 289, Anchor::Right},
                          {165.73f, 9.8f, 56.69f, 306},  {179.28f, 9.81f, 56.69f, 274}};
  EXPECT_EQ(starts(lines, 10.9f), std::set<std::size_t>{5});
  // A last line ending 5 points before the margin is short too.
  lines[4].width = 301;
  EXPECT_EQ(starts(lines, 10.9f), std::set<std::size_t>{5});
  // Under a line that runs to the margin, the indent is no paragraph start here.
  lines[4].width = 306;
  EXPECT_EQ(starts(lines, 10.9f), std::set<std::size_t>{});
  // Nor is a centred line's.
  lines[4].width = 165;
  lines[5].anchor = Anchor::Center;
  EXPECT_EQ(starts(lines, 10.9f), std::set<std::size_t>{});
}

}  // namespace
}  // namespace quorrel::markdown_layout::paragraphs
