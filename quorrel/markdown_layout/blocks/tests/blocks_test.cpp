/*
 * Pins two properties of the block types: a located cell owns its text, and the block variant
 * keeps its order and size.
 */
#include "quorrel/markdown_layout/blocks/blocks.h"

#include <string>
#include <variant>

#include <gtest/gtest.h>

namespace quorrel::markdown_layout::blocks {
namespace {

TEST(Blocks, LocatedCellCopiesTextAndBox) {
  // Changed after the cell is made, so a cell that merely referred to the string would fail.
  std::string text = "Revenue";
  const Cell cell = Cell::located(text, 1, 2, 3, 4);
  text = "changed";
  EXPECT_EQ(cell.text, "Revenue");
  ASSERT_TRUE(cell.bbox.has_value());
  EXPECT_EQ(*cell.bbox, (types::Rect{1, 2, 3, 4}));
  EXPECT_FALSE(Cell{}.bbox.has_value());
}

// Inserting, removing or moving an alternative shifts these numbers and fails here.
TEST(Blocks, VariantNumbersFollowDeclarationOrder) {
  EXPECT_EQ(Block(Heading{}).index(), 0u);
  EXPECT_EQ(Block(Table{}).index(), 4u);
  EXPECT_EQ(Block(GridFallback{}).index(), 6u);
  EXPECT_EQ(Block(Figure{}).index(), 8u);
  EXPECT_EQ(std::variant_size_v<Block>, 9u);
}

}  // namespace
}  // namespace quorrel::markdown_layout::blocks
