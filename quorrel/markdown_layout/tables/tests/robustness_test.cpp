// Seeded random lines, NaN, infinite, negative and huge boxes included, through every row-level
// operation: nothing may crash, and the pieces of a line stay non-empty and sorted by x0.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/numeric/numeric.h"
#include "quorrel/markdown_layout/tables/cell_placement.h"
#include "quorrel/markdown_layout/tables/cells.h"
#include "quorrel/markdown_layout/tables/column_tracks.h"
#include "quorrel/markdown_layout/tables/line_pieces.h"

namespace quorrel::markdown_layout::tables {
namespace {

class RandomLines {
 public:
  explicit RandomLines(std::uint32_t seed) : rng_(seed) {}

  float coordinate() {
    static const float special[] = {std::numeric_limits<float>::quiet_NaN(),
                                    -std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(),
                                    3e38f, -3e38f, -0.0f, 0.0f, -12.5f};
    if (pick(6) == 0) return special[pick(std::size(special))];
    return std::uniform_real_distribution<float>(-50, 600)(rng_);
  }

  std::string text() {
    static const char* parts[] = {"a", "Net", " ", "  ", "42", "\u00E9", "\t", "(1)", "$", "\u2014", "x y", "\xFF"};
    std::string out;
    for (std::size_t n = pick(6); n > 0; --n) out += parts[pick(std::size(parts))];
    return out;
  }

  types::TextItem item() {
    types::TextItem it;
    it.text = text();
    it.x = coordinate();
    it.y = coordinate();
    it.width = coordinate();
    it.height = coordinate();
    if (pick(3) > 0) it.fontSize = coordinate();
    if (pick(4) == 0) it.fontWeight = 700;
    if (pick(2) == 0) {
      // Words that sometimes verify: the text's own words at increasing x.
      float x = it.x;
      std::size_t start = 0;
      for (std::size_t i = 0; i <= it.text.size(); ++i) {
        if (i == it.text.size() || it.text[i] == ' ' || it.text[i] == '\t') {
          if (i > start) it.words.push_back({it.text.substr(start, i - start), x, it.y, coordinate(), 10});
          x = pick(3) == 0 ? coordinate() : x + std::uniform_real_distribution<float>(0, 40)(rng_);
          start = i + 1;
        }
      }
    }
    return it;
  }

  types::ProjectedLine line() {
    types::ProjectedLine l;
    for (std::size_t n = pick(8); n > 0; --n) l.items.push_back(item());
    for (const auto& it : l.items) l.text += it.text + " ";
    l.x = coordinate();
    l.y = coordinate();
    l.width = coordinate();
    l.height = coordinate();
    l.font_size = coordinate();
    l.bold = pick(2) == 0;
    return l;
  }

  std::vector<float> ascending(std::size_t n) {
    std::vector<float> values;
    float x = std::uniform_real_distribution<float>(-20, 100)(rng_);
    for (std::size_t i = 0; i < n; ++i) {
      values.push_back(x);
      x += std::uniform_real_distribution<float>(0, 150)(rng_);
    }
    return values;
  }

  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }

 private:
  std::mt19937 rng_;
};

TEST(RowLevelRobustness, RandomLinesNeverBreakTheOperations) {
  RandomLines random(47);
  for (int round = 0; round < 3000; ++round) {
    const types::ProjectedLine l = random.line();
    const types::ProjectedLine next = random.line();

    const auto pieces = line_pieces(l);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_FALSE(pieces[i].text.empty());
      if (i > 0) {
        EXPECT_FALSE(zyvocr::base::numeric::totalOrderLess(pieces[i].x0, pieces[i - 1].x0));
      }
    }
    for (const auto& cell : split_cells(l)) EXPECT_FALSE(cell.text.empty());

    const std::vector<float> anchors = random.ascending(1 + random.pick(5));
    (void)cells_from_pieces(pieces, anchors, random.pick(2) == 0);
    std::vector<ColumnTrack> tracks;
    for (const float a : anchors) tracks.push_back({a, a + random.coordinate()});
    for (const auto& cell : split_cells(l)) {
      const auto idx = match_track_idx(cell, tracks);
      if (idx) {
        EXPECT_LT(*idx, tracks.size());
      }
    }
    (void)lines_adjacent(l, next);

    const std::vector<float> xs = random.ascending(2 + random.pick(5));
    const std::vector<float> ys = random.ascending(2 + random.pick(4));
    CellGrid grid = CellGrid::over(xs, ys);
    PlacementCounts counts;
    place_line_in_grid(grid, xs, ys, l, random.pick(ys.size() - 1), counts);
    EXPECT_LE(counts.straddling, counts.placed);

    std::vector<float> values = {random.coordinate(), random.coordinate(), random.coordinate()};
    dedup_close(values);
    (void)split_text_at_x_anchors(l.text, anchors, random.coordinate(), random.coordinate());
  }
}

}  // namespace
}  // namespace quorrel::markdown_layout::tables
