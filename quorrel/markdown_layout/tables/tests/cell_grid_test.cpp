// The ruled-table builder's cell grid.
#include <gtest/gtest.h>

#include <vector>

#include "quorrel/markdown_layout/tables/cell_grid.h"

namespace quorrel::markdown_layout::tables {
namespace {

// Only non-blank pushes count as content: white space alone leaves both the text and the filled
// flag untouched, so it adds no stray separator before the "a" that follows.
TEST(CellGrid, PushTrimsAndSeparatesWithOneSpace) {
  const std::vector<float> xs{0, 10, 20};
  const std::vector<float> ys{0, 5};
  CellGrid grid = CellGrid::over(xs, ys);
  grid.push_text(0, 0, " \t\n");
  EXPECT_EQ(grid.cells[0][0].text, "");
  EXPECT_FALSE(grid.filled[0][0]);
  grid.push_text(0, 0, "a");
  grid.push_text(0, 0, " b ");
  grid.push_text(0, 0, "c");
  EXPECT_EQ(grid.cells[0][0].text, "a b c");
  EXPECT_TRUE(grid.filled[0][0]);
  grid.push_text(0, 1, "x");
  grid.push_text(0, 1, "\ty\n");
  EXPECT_EQ(grid.cells[0][1].text, "x y");

  // The replicated text is joined by the same rule but kept apart from the cell text, and it does
  // not mark the cell as filled, as the fresh grid shows.
  grid.push_repl(0, 0, " r ");
  grid.push_repl(0, 0, "s");
  EXPECT_EQ(grid.repl_text[0][0], "r s");
  CellGrid fresh = CellGrid::over(xs, ys);
  fresh.push_repl(0, 0, "r");
  EXPECT_FALSE(fresh.filled[0][0]);
  EXPECT_EQ(fresh.cells[0][0].bbox, (types::Rect{0, 0, 10, 5}));
}

TEST(CellGrid, RetainingRowsAndColumnsKeepsEveryMatrixInStep) {
  CellGrid grid = CellGrid::over(std::vector<float>{0, 10, 20, 30}, std::vector<float>{0, 5, 10});
  grid.push_text(1, 2, "kept");
  grid.open_above[1][2] = true;
  grid.open_left[1][2] = true;
  grid.title_copy[1][2] = true;
  grid.spanning_alpha[1] = true;
  // Row 1 becomes row 0 and column 2 becomes column 1, so the marks set at [1][2] must all turn up
  // at [0][1].
  grid.retain_rows({false, true});
  grid.retain_columns({false, true, true});
  ASSERT_EQ(grid.rows(), 1u);
  ASSERT_EQ(grid.columns(), 2u);
  EXPECT_EQ(grid.cells[0][1].text, "kept");
  EXPECT_EQ(grid.cells[0][1].bbox, (types::Rect{20, 5, 10, 5}));
  EXPECT_TRUE(grid.filled[0][1]);
  EXPECT_TRUE(grid.open_above[0][1]);
  EXPECT_TRUE(grid.open_left[0][1]);
  EXPECT_TRUE(grid.title_copy[0][1]);
  EXPECT_TRUE(grid.spanning_alpha[0]);
  // Neither matrix was written to above, yet both must shrink to two columns or later indexing
  // would be out of step.
  EXPECT_EQ(grid.bold[0].size(), 2u);
  EXPECT_EQ(grid.repl_text[0].size(), 2u);
}

}  // namespace
}  // namespace quorrel::markdown_layout::tables
