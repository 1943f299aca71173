/*
 * Builds a partition of seven indices from one pair list read forwards and again backwards with
 * each pair swapped, and expects the same sets.
 */
#include "base/disjoint_set/disjoint_set.h"

#include <gtest/gtest.h>

namespace zyvocr::base {
namespace {

// The sets follow only the pairs united, whatever their order.
TEST(DisjointSet, SetsDependOnlyOnThePairsUnited) {
  const std::vector<std::pair<std::size_t, std::size_t>> pairs = {{0, 1}, {3, 4}, {1, 2}, {4, 3}, {5, 5}};
  DisjointSet forward(7);
  DisjointSet backward(7);
  for (const auto& [a, b] : pairs) forward.unite(a, b);
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) backward.unite(it->second, it->first);
  for (DisjointSet* set : {&forward, &backward}) {
    // Roots are compared with each other because they depend on the order: {0, 1, 2} has root 0 in
    // forward but 2 in backward.
    EXPECT_EQ(set->find(0), set->find(2));
    EXPECT_EQ(set->find(3), set->find(4));
    EXPECT_NE(set->find(0), set->find(3));
    EXPECT_EQ(set->find(5), 5u);
    EXPECT_EQ(set->find(6), 6u);
  }
  EXPECT_FALSE(forward.unite(2, 0));
  EXPECT_TRUE(forward.unite(2, 4));
  EXPECT_EQ(forward.find(0), forward.find(3));
}

}  // namespace
}  // namespace zyvocr::base
