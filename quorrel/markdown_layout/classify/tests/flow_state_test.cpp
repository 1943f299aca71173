#include "quorrel/markdown_layout/classify/flow_state.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/markdown_layout/tables/tests/fixtures.h"

namespace quorrel::markdown_layout::classify {
namespace {

using blocks::PositionedBlock;

TEST(GuessCodeLanguage, Cases) {
  const struct {
    std::string code;
    std::optional<std::string> lang;
  } cases[] = {
      {"[{\"a\": 1}]", "json"},
      // json is tried before cpp, even with C++ markers in the text.
      {"[\"a::b\": x->y]", "json"},
      {"{ \"key\" : 1 }", std::nullopt},
      {"p->next = q;", std::nullopt},
      {"std::vector<int> v;", "cpp"},
      {"#include <x>\nint main() {}", "cpp"},
      {"def f(x):", "python"},
      {"x = range(3)", std::nullopt},
      {"x = range(3)\ny = len(x)", "python"},
      {"  else:\nprint(x)", "python"},
      {"with_open:", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(guess_code_language(c.code), c.lang) << c.code;
}

TEST(FlowState, FlushParagraphAndCode) {
  std::vector<PositionedBlock> out;
  FlowState state;
  state.para = paragraphs::ParaAccum{" \t", "", {}, types::Rect{1, 2, 3, 4}, std::nullopt};
  state.flush_paragraph(out);
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(state.para);

  state.para = paragraphs::ParaAccum{"_ab", "**\\_ab**", {}, types::Rect{1, 2, 3, 4}, paragraphs::Emphasis{true, false}};
  state.flush_paragraph(out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], (PositionedBlock{blocks::Paragraph{"\\_ab", true, false}, types::Rect{1, 2, 3, 4}}));

  state.code = CodeAccum{};
  state.flush_code(out);
  EXPECT_EQ(out.size(), 1u);
  EXPECT_FALSE(state.code);

  state.code = CodeAccum{{"def f(x):", "    return x"}, types::Rect{0, 10, 50, 20}, {}, {}};
  state.flush_code(out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1], (PositionedBlock{blocks::Code{{"def f(x):", "    return x"}, "python"}, types::Rect{0, 10, 50, 20}}));
}

// The page shows a code line's indentation as the space left of it: a line starting four
// character widths right of the block's leftmost line is indented by four spaces. Spaces the text
// holds itself stay when the page shows less, and a line set far apart is indented by at most 40.
TEST(FlowState, CodeKeepsItsIndentation) {
  const auto code_line = [](std::string text, float x, float y) {
    const float width = 5.0f * static_cast<float>(text.size());
    return tables::testing::line({tables::testing::item(std::move(text), x, width, {}, y)});
  };
  CodeAccum code;
  code.add_line(code_line("for f in a; do", 72, 100));
  code.add_line(code_line("convert \"$f\"", 92, 112));
  code.add_line(code_line("  b();", 72, 124));
  code.add_line(code_line("far", 772, 136));
  code.add_line(code_line("done  ", 72, 148));
  std::vector<PositionedBlock> out;
  FlowState state;
  state.code = std::move(code);
  state.flush_code(out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(std::get<blocks::Code>(out[0].block).lines,
            (std::vector<std::string>{"for f in a; do", "    convert \"$f\"", "  b();", std::string(40, ' ') + "far",
                                      "done"}));
  EXPECT_EQ(out[0].bbox, (types::Rect{72, 100, 715, 58}));
}

TEST(FlowState, EmitBeforeTakesDueInterruptionsInOrder) {
  types::ImageRef image;
  image.id = "p1_1";
  image.format = "png";
  image.bbox = {5, 10, 100, 80};
  PendingInterruptions pending;
  pending.emplace_back(10.0f, RuleInterruption{{0, 10, 500, 1}});
  pending.emplace_back(10.0f, FigureInterruption{image});
  pending.emplace_back(30.0f, BlockInterruption{{blocks::Rule{}, std::nullopt}});

  std::vector<PositionedBlock> out;
  FlowState state;
  state.para = paragraphs::ParaAccum{"open", "open", {}, std::nullopt, std::nullopt};
  state.list_levels = {12};
  state.list_item = 0;
  state.list_line = 3;
  state.emit_before(pending, 10, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].block, blocks::Block(blocks::Paragraph{"open", false, false}));
  EXPECT_EQ(out[1], (PositionedBlock{blocks::Rule{}, types::Rect{0, 10, 500, 1}}));
  EXPECT_EQ(out[2], (PositionedBlock{blocks::Figure{"p1_1", "png"}, types::Rect{5, 10, 100, 80}}));
  EXPECT_EQ(pending.size(), 1u);
  EXPECT_FALSE(!state.list_levels.empty() || state.list_item || state.list_line);

  // Nothing is due: the open list stays.
  state.list_levels = {12};
  state.emit_before(pending, 29.5f, out);
  EXPECT_EQ(out.size(), 3u);
  EXPECT_FALSE(state.list_levels.empty());

  // A NaN key at the front goes out at the next call, whatever the y.
  pending.emplace_front(NAN, RuleInterruption{{0, 0, 1, 1}});
  state.emit_before(pending, -1000, out);
  EXPECT_EQ(out.size(), 4u);
  EXPECT_EQ(pending.size(), 1u);
  EXPECT_TRUE(state.list_levels.empty());
}

}  // namespace
}  // namespace quorrel::markdown_layout::classify
