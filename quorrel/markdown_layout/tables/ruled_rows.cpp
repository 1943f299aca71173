#include "quorrel/markdown_layout/tables/ruled_rows.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "base/numeric/numeric.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/tables/cell_placement.h"

namespace quorrel::markdown_layout::tables {

namespace numeric = zyvocr::base::numeric;
namespace unicode = zyvocr::base::unicode;

namespace {

constexpr float kOverhang = 6.0f;  // as the builder: a line reaching further out is not in the grid
constexpr std::size_t kLeastColumns = 2;

float extent(float width) { return std::fmax(width, 0.0f); }

// The columns the line's text lies in: each verified word by its centre, else each item by its
// centre.
std::set<std::size_t> filled_columns(const types::ProjectedLine& line, std::span<const float> xs) {
  std::set<std::size_t> columns;
  for (const types::TextItem& item : line.items) {
    if (unicode::trimWhiteSpace(item.text).empty()) continue;
    if (const auto words = verified_words(item)) {
      for (const types::WordBox& word : *words) {
        if (const auto c = boundary_slot(xs, word.x + 0.5f * extent(word.width))) columns.insert(*c);
      }
    } else if (const auto c = boundary_slot(xs, item.x + 0.5f * extent(item.width))) {
      columns.insert(*c);
    }
  }
  return columns;
}

// The text lines of the band (ys[b], ys[b + 1]] by their centres, top to bottom.
std::vector<const types::ProjectedLine*> band_lines(std::span<const types::ProjectedLine> lines,
                                                    std::span<const float> xs, float top, float bottom) {
  std::vector<const types::ProjectedLine*> out;
  for (const types::ProjectedLine& line : lines) {
    const float cy = line.y + 0.5f * line.height;
    if (!(cy > top && cy <= bottom) || unicode::trimWhiteSpace(line.text).empty()) continue;
    if (line.x < xs.front() - kOverhang || line.x + line.width > xs.back() + kOverhang) continue;
    out.push_back(&line);
  }
  std::stable_sort(out.begin(), out.end(), [](const types::ProjectedLine* a, const types::ProjectedLine* b) {
    return numeric::totalOrderLess(a->y + 0.5f * a->height, b->y + 0.5f * b->height);
  });
  return out;
}

// The cuts between the band's lines when each is a row of the same columns: midway between one
// line's bottom and the next line's top, which must lie below it.
std::vector<float> row_cuts(const std::vector<const types::ProjectedLine*>& band, std::span<const float> xs) {
  if (band.size() < 2) return {};
  const std::set<std::size_t> first = filled_columns(*band.front(), xs);
  if (first.size() < kLeastColumns) return {};
  std::vector<float> cuts;
  for (std::size_t i = 1; i < band.size(); ++i) {
    if (filled_columns(*band[i], xs) != first) return {};
    const float above = band[i - 1]->y + band[i - 1]->height;
    const float below = band[i]->y;
    if (!(below >= above - 0.5f * band[i - 1]->height)) return {};
    cuts.push_back(0.5f * (above + below));
  }
  return cuts;
}

}  // namespace

void split_bands_at_text_rows(std::span<const types::ProjectedLine> lines, std::span<const float> xs,
                              std::vector<float>& ys) {
  if (ys.size() < 3 || xs.size() < 3) return;
  std::vector<float> added;
  for (std::size_t b = 1; b + 1 < ys.size(); ++b) {
    const std::vector<float> cuts = row_cuts(band_lines(lines, xs, ys[b], ys[b + 1]), xs);
    for (const float cut : cuts) {
      if (cut > ys[b] && cut < ys[b + 1]) added.push_back(cut);
    }
  }
  if (added.empty()) return;
  ys.insert(ys.end(), added.begin(), added.end());
  std::stable_sort(ys.begin(), ys.end(), numeric::TotalOrderLess{});
}

}  // namespace quorrel::markdown_layout::tables
