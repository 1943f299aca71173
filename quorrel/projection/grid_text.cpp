#include "quorrel/projection/grid_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "base/numeric/numeric.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/projection/text_measure.h"

namespace quorrel::projection {
namespace {

namespace numeric = zyvocr::base::numeric;
namespace uni = zyvocr::base::unicode;
using types::ProjectedTextItem;
using types::TextItem;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Re-laid rotated text looks for a snapped neighbour on the kNeighbourLinesAbove lines above and
// kNeighbourLinesBelow below, closer than kCandidateCells cells in x.
constexpr std::size_t kNeighbourLinesAbove = 4;
constexpr std::size_t kNeighbourLinesBelow = 4;
constexpr float kCandidateCells = 3.0f;
// Centred items of the adjacent lines move with it when they lie within kCenterReachCells cells
// of its span.
constexpr float kCenterReachCells = 2.0f;
// A centred item moves at most this many cells right of its row's end, whatever the page width.
constexpr std::size_t kMaxCenterShiftCells = 100'000;

// A block of at least kSparseBytes bytes with more than kSparseShare white space gets its runs of
// kLongRun or more spaces cut to kShortRun.
constexpr std::size_t kSparseBytes = 500;
constexpr float kSparseShare = 0.8f;
constexpr std::size_t kLongRun = 4;
constexpr std::size_t kShortRun = 2;

std::string trimmed_end(std::string_view text) { return std::string(uni::trimTrailing(text, uni::isWhiteSpace)); }

void pad_to(std::string& row, std::size_t column) {
  const std::size_t count = character_count(row);
  if (count < column) row.append(column - count, ' ');
}

struct Candidate {
  std::size_t column = 0;
  SnapKind kind = SnapKind::Left;
  float distance = 0;
};

// The snapped item nearest in x to `x0` on the lines around `line` (within the block), a Left or
// Right one before any Center one; the first found wins ties.
std::optional<Candidate> find_candidate(const Grid& grid, const Block& block, std::size_t line, float x0,
                                        float median_width) {
  std::optional<Candidate> best;
  const std::size_t from = std::max(line >= kNeighbourLinesAbove ? line - kNeighbourLinesAbove : 0, block.first);
  const std::size_t to = std::min(line + kNeighbourLinesBelow + 1, block.end);
  for (std::size_t k = from; k < to; ++k) {
    if (k == line) continue;
    for (std::size_t i = 0; i < grid.lines[k].size(); ++i) {
      const std::optional<SnapKind>& snap = grid.metas[k][i].snap;
      if (!snap) continue;
      const float distance = std::fabs(grid.lines[k][i].item.x - x0);
      if (!(distance < kCandidateCells * median_width)) continue;
      const Candidate candidate{grid.metas[k][i].column, *snap, distance};
      if (!best) {
        best = candidate;
      } else if (*snap == SnapKind::Center) {
        if (best->kind == SnapKind::Center && distance < best->distance) best = candidate;
      } else if (best->kind == SnapKind::Center || distance < best->distance) {
        best = candidate;
      }
    }
  }
  return best;
}

// The columns of centred items within reach of the moved span follow it, never further right than
// the row's end plus `max_shift` cells.
void move_adjacent_centred(Grid& grid, std::size_t line, float x0, std::size_t base, float span_start, float span_end,
                           float median_width, std::size_t max_shift) {
  const float reach = kCenterReachCells * median_width;
  for (std::size_t i = 0; i < grid.lines[line].size(); ++i) {
    BoxMeta& meta = grid.metas[line][i];
    if (meta.snap != SnapKind::Center) continue;
    const TextItem& item = grid.lines[line][i].item;
    if (right_edge(item) < span_start - reach || item.x > span_end + reach) continue;
    const auto cells = numeric::roundedSaturatingCast<std::size_t>((item.x - x0) / median_width);
    std::string& row = grid.rows[line];
    const std::size_t cap = character_count(row) + max_shift;
    const std::size_t target = (cells >= cap || base >= cap - cells) ? cap : cells + base;
    if (target <= meta.column) continue;
    const std::string_view old = row;
    const std::string_view head = first_characters(old, meta.column);
    std::string rebuilt = trimmed_end(head);
    pad_to(rebuilt, target);
    rebuilt += uni::trimTrailing(old.substr(head.size()), uni::isWhiteSpace);
    row = std::move(rebuilt);
    meta.column = target;
  }
}

void realign_line(Grid& grid, const Block& block, std::size_t line, float median_width, std::size_t max_shift) {
  std::vector<std::size_t> collected;
  for (std::size_t i = 0; i < grid.lines[line].size(); ++i) {
    if (grid.lines[line][i].was_rotated && !grid.metas[line][i].snap) collected.push_back(i);
  }
  if (collected.empty()) return;
  const float x0 = grid.lines[line][collected.front()].item.x;
  const std::size_t c0 = grid.metas[line][collected.front()].column;
  const std::optional<Candidate> candidate = find_candidate(grid, block, line, x0, median_width);
  if (!candidate || c0 <= candidate->column) return;
  // Rebuilding the row from c0 on keeps only the collected texts: with other text there, the
  // move would lose it, so the line stays as it is.
  for (std::size_t i = 0; i < grid.lines[line].size(); ++i) {
    if (std::find(collected.begin(), collected.end(), i) == collected.end() && grid.metas[line][i].column >= c0) return;
  }
  const std::size_t shift = c0 - candidate->column;
  std::string row = trimmed_end(first_characters(grid.rows[line], c0));
  float span_start = kInfinity;
  float span_end = -kInfinity;
  for (std::size_t i : collected) {
    const TextItem& item = grid.lines[line][i].item;
    BoxMeta& meta = grid.metas[line][i];
    pad_to(row, meta.column >= shift ? meta.column - shift : 0);
    meta.column = character_count(row);
    row += item.text;
    span_start = std::fmin(span_start, item.x);
    span_end = std::fmax(span_end, right_edge(item));
  }
  grid.rows[line] = std::move(row);
  const std::size_t base = grid.metas[line][collected.front()].column;
  if (line >= 1 && line - 1 >= block.first) {
    move_adjacent_centred(grid, line - 1, x0, base, span_start, span_end, median_width, max_shift);
  }
  if (line + 1 < block.end) move_adjacent_centred(grid, line + 1, x0, base, span_start, span_end, median_width, max_shift);
}

bool is_blank(std::string_view line) { return uni::trimWhiteSpace(line).empty(); }

std::size_t leading_whitespace_bytes(std::string_view line) {
  return line.size() - uni::trimLeading(line, uni::isWhiteSpace).size();
}

// The byte offset `offset` moved back to the start of the character it falls in.
std::size_t character_boundary_at_or_before(std::string_view text, std::size_t offset) {
  while (offset > 0 && offset < text.size() && (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80) --offset;
  return offset;
}

std::string collapse_long_space_runs(std::string_view row) {
  std::string out;
  out.reserve(row.size());
  for (std::size_t at = 0; at < row.size();) {
    if (row[at] != ' ') {
      out += row[at++];
      continue;
    }
    std::size_t run = 0;
    while (at + run < row.size() && row[at + run] == ' ') ++run;
    out.append(run >= kLongRun ? kShortRun : run, ' ');
    at += run;
  }
  return out;
}

}  // namespace

void realign_rotated_text(Grid& grid, const std::vector<Block>& blocks, float median_width, float page_width) {
  const auto cells = numeric::saturatingCast<std::size_t>(std::ceil(page_width / median_width));
  const std::size_t max_shift = std::min(cells, kMaxCenterShiftCells);
  for (const Block& block : blocks) {
    const std::size_t end = std::min(block.end, grid.lines.size());
    const Block range{std::min(block.first, end), end};
    for (std::size_t line = range.first; line < range.end; ++line) realign_line(grid, range, line, median_width, max_shift);
  }
}

void compact_sparse_blocks(std::vector<std::string>& rows, const std::vector<Block>& blocks) {
  for (const Block& block : blocks) {
    const std::size_t end = std::min(block.end, rows.size());
    std::size_t bytes = 0;
    std::size_t spaces = 0;
    for (std::size_t l = block.first; l < end; ++l) {
      trim_row_end(rows[l]);
      bytes += rows[l].size();
      for (std::size_t at = 0; at < rows[l].size();) {
        // Grid rows are mostly padding: an ASCII byte is judged without decoding, and no printable
        // ASCII character is white space.
        const auto byte = static_cast<unsigned char>(rows[l][at]);
        if (byte < 0x80) {
          ++at;
          if (byte == ' ' || (byte < ' ' && uni::isWhiteSpace(byte))) ++spaces;
          continue;
        }
        const auto c = uni::decodeUTF8(rows[l], at);
        if (c && uni::isWhiteSpace(*c)) ++spaces;
      }
    }
    if (bytes < kSparseBytes || !(static_cast<float>(spaces) / static_cast<float>(bytes) > kSparseShare)) continue;
    for (std::size_t l = block.first; l < end; ++l) rows[l] = collapse_long_space_runs(rows[l]);
  }
}

std::vector<ProjectedTextItem> returned_items(std::vector<Line> lines, const LineMetas& metas) {
  std::size_t total = 0;
  for (const Line& line : lines) total += line.size();
  std::vector<ProjectedTextItem> items;
  items.reserve(total);
  for (std::size_t l = 0; l < lines.size(); ++l) {
    for (std::size_t i = 0; i < lines[l].size(); ++i) {
      ProjectedTextItem& projected = lines[l][i];
      if (l < metas.size() && i < metas[l].size()) {
        const BoxMeta& meta = metas[l][i];
        projected.pad_before = meta.should_space;
        projected.left_unsnapped = meta.left_unsnapped;
        if (meta.snap) {
          projected.snap = *meta.snap;
          projected.anchor = static_cast<types::Anchor>(*meta.snap);
        }
      }
      items.push_back(std::move(projected));
    }
  }
  return items;
}

void drop_lone_page_numbers(std::vector<ProjectedTextItem>& items) {
  const auto row_key = [](const ProjectedTextItem& projected) {
    return numeric::roundedSaturatingCast<std::int32_t>(projected.item.y);
  };
  std::unordered_set<std::int32_t> body_rows;
  for (const ProjectedTextItem& projected : items) {
    if (!projected.is_page_number) body_rows.insert(row_key(projected));
  }
  std::erase_if(items, [&](const ProjectedTextItem& projected) {
    return projected.is_page_number && !body_rows.contains(row_key(projected));
  });
}

std::string page_text(const std::vector<std::string>& rows) {
  std::string joined;
  for (std::size_t l = 0; l < rows.size(); ++l) {
    if (l > 0) joined += '\n';
    joined += uni::trimTrailing(rows[l], uni::isWhiteSpace);
  }
  std::replace(joined.begin(), joined.end(), '\0', ' ');
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = joined.find('\n', start);
    lines.push_back(std::string_view(joined).substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const auto first = std::find_if_not(lines.begin(), lines.end(), is_blank);
  if (first == lines.end()) return {};
  const auto last = std::find_if_not(lines.rbegin(), lines.rend(), is_blank).base();
  std::size_t indent = std::numeric_limits<std::size_t>::max();
  for (auto line = first; line != last; ++line) {
    if (!is_blank(*line)) indent = std::min(indent, leading_whitespace_bytes(*line));
  }
  std::string text;
  for (auto line = first; line != last; ++line) {
    if (line != first) text += '\n';
    std::string_view kept = *line;
    // Leading white space of several bytes per character can make the shared margin end inside a
    // character of some line; such a line keeps that character whole.
    if (kept.size() > indent) kept.remove_prefix(character_boundary_at_or_before(kept, indent));
    text += uni::trimTrailing(kept, uni::isWhiteSpace);
  }
  return text;
}

}  // namespace quorrel::projection
