// Which boxes of a page lie near enough to one another to be tested as neighbours. Each box is
// entered in the cells of a uniform grid that its box, widened by a margin, overlaps: 64-point
// cells, or, for a box that would fill more than 256 of them, cells 16, 256, ... times as large,
// at the first level where it fills at most 256. A pair of boxes is offered in the cells they
// share at the coarser of their two levels, so every pair whose widened boxes touch is offered,
// while the cells held and the pairs offered follow the graphics, not the page size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace quorrel::figure_cluster {

struct Box {
  float x = 0, y = 0, width = 0, height = 0;
};

class CellLevels {
 public:
  // `margin` widens every box on each side; the grid spans a page `page_width` x `page_height`,
  // or less when no finite box edge reaches that far (cell indices below 0 count as 0, those
  // beyond the grid as its last).
  CellLevels(const std::vector<Box>& boxes, float margin, float page_width, float page_height);

  // Calls visit(a, b) for every pair of box indices that share a cell of the coarser of their
  // levels (a pair may come more than once), and for every pair with a box that fits no level.
  template <typename Visit>
  void for_each_pair(Visit&& visit) const {
    for (const auto& [key, cell] : cells_) {
      for (std::size_t a = 0; a < cell.home.size(); ++a) {
        for (std::size_t b = a + 1; b < cell.home.size(); ++b) visit(cell.home[a], cell.home[b]);
        for (const std::size_t b : cell.visitors) visit(cell.home[a], b);
      }
    }
    for (const std::size_t a : unplaced_) {
      for (std::size_t b = 0; b < box_count_; ++b) {
        if (b != a) visit(a, b);
      }
    }
  }

 private:
  struct Key {
    std::uint64_t column = 0;
    std::uint64_t row = 0;
    std::uint32_t level = 0;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };
  struct Cell {
    std::vector<std::size_t> home;      // boxes whose level this is
    std::vector<std::size_t> visitors;  // smaller boxes, offered only against the home boxes
  };

  std::unordered_map<Key, Cell, KeyHash> cells_;
  std::vector<std::size_t> unplaced_;  // boxes that fill too many cells at every level
  std::size_t box_count_ = 0;
};

}  // namespace quorrel::figure_cluster
