/*
 * Gives a header-less table the header standing in the lines above it. For each such run the
 * body's column extents are measured as tracks, the lines above are read upwards while their items
 * fit those tracks, and the fitting lines are joined column by column into one header, which is
 * written back into the run with its new first line and box. Runs must come in line order, since
 * the end of each one is the limit the next search may not climb past. Tracing only reports and
 * changes no result.
 */
#include "quorrel/markdown_layout/tables/header_union.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "base/trace/trace.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/tables/cells.h"
#include "quorrel/markdown_layout/tables/column_tracks.h"
#include "quorrel/markdown_layout/tables/prose.h"
#include "quorrel/markdown_layout/tables/run_geometry.h"
#include "quorrel/markdown_layout/tables/run_trace.h"
#include "quorrel/markdown_layout/tables/text_append.h"

namespace quorrel::markdown_layout::tables {

namespace trace = zyvocr::base::trace;
namespace unicode = zyvocr::base::unicode;

namespace {

constexpr float kReach = 6.0f;
constexpr float kSkipReach = 6.0f;
constexpr float kMinNearestReach = 12.0f;
constexpr std::size_t kMaxLayers = 4;
constexpr const char* kTag = "[tbl-cross-region-header] ";

// Rejects NaN, infinite and inverted extents, so a column nobody could measure takes no item.
bool valid(const ColumnTrack& t) { return std::isfinite(t.x0) && std::isfinite(t.x1) && t.x0 <= t.x1; }
// From 2 upwards neighbouring floats lie further apart than epsilon, so there this amounts to `x0
// == x1`.
bool is_point(const ColumnTrack& t) { return std::fabs(t.x1 - t.x0) <= std::numeric_limits<float>::epsilon(); }

// A line's item with text: its trimmed text and box (extent never negative).
struct HeaderItem {
  // A view into the line's own item, so the line must outlive it.
  std::string_view text;
  types::Rect box;
  float x0() const { return box.x; }
  float x1() const { return box.x + box.width; }
  float centre() const { return (x0() + x1()) / 2; }
};

std::vector<HeaderItem> items_of(const types::ProjectedLine& line) {
  std::vector<HeaderItem> items;
  for (const types::TextItem& it : line.items) {
    const std::string_view text = unicode::trimWhiteSpace(it.text);
    if (text.empty()) continue;
    // fmax turns a NaN extent into 0 as well as a negative one.
    items.push_back(HeaderItem{text, types::Rect{it.x, it.y, std::fmax(it.width, 0.0f), std::fmax(it.height, 0.0f)}});
  }
  return items;
}

// The midpoint of a valid track. `column` is kept because invalid tracks are left out, so a
// position in the list of centres need not be the column number.
struct Centre {
  float x;
  std::size_t column;
};

// Assigns header items to columns. It holds only a view of the tracks, which must outlive it.
class ColumnFit {
 public:
  ColumnFit(std::span<const ColumnTrack> tracks, bool allow_skip) : tracks_(tracks), allow_skip_(allow_skip) {
    for (std::size_t c = 0; c < tracks.size(); ++c) {
      if (valid(tracks[c])) centres_.push_back(Centre{(tracks[c].x0 + tracks[c].x1) / 2, c});
    }
  }

  // The columns the item goes to: every track it matches, else the nearest one within reach.
  std::vector<std::size_t> targets(const HeaderItem& item) const {
    std::vector<std::size_t> out;
    for (std::size_t c = 0; c < tracks_.size(); ++c) {
      if (matches(item, tracks_[c])) out.push_back(c);
    }
    // The nearest-centre fallback runs only for an item no track matched, and needs at least one
    // valid track.
    if (!out.empty() || centres_.empty()) return out;
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < centres_.size(); ++i) {
      if (std::fabs(centres_[i].x - item.centre()) < std::fabs(centres_[nearest].x - item.centre())) nearest = i;
    }
    // The spacing is measured to the next centre, or to the previous one for the last column. A
    // lone column keeps infinity and so takes an item at any finite distance.
    float spacing = std::numeric_limits<float>::infinity();
    if (nearest + 1 < centres_.size()) {
      spacing = std::fabs(centres_[nearest + 1].x - centres_[nearest].x);
    } else if (nearest > 0) {
      spacing = std::fabs(centres_[nearest].x - centres_[nearest - 1].x);
    }
    // With centres 100 and 180 the spacing is 80 and the reach 40, or 46 with `allow_skip_`: an
    // item centred at 225 lies 45 from the last column and is placed only in the second case. The
    // minimum keeps narrow columns from getting too small a reach.
    const float reach = std::fmax(0.5f * spacing + (allow_skip_ ? kSkipReach : 0.0f), kMinNearestReach);
    if (std::fabs(item.centre() - centres_[nearest].x) <= reach) out.push_back(centres_[nearest].column);
    return out;
  }

 private:
  static bool matches(const HeaderItem& item, const ColumnTrack& t) {
    if (!valid(t)) return false;
    // A point has no width for a centre to fall into, so the item has to cover it: an item from
    // 100 to 200 matches points at 110, 150 and 205, and goes to all three columns.
    if (is_point(t)) return item.x0() - kReach <= t.x0 && t.x0 <= item.x1() + kReach;
    const float centre = item.centre();
    return (t.x0 - kReach <= centre && centre <= t.x1 + kReach) || std::fabs(item.x0() - t.x0) <= kReach ||
           std::fabs(item.x1() - t.x1) <= kReach;
  }

  std::span<const ColumnTrack> tracks_;
  bool allow_skip_;
  std::vector<Centre> centres_;
};

std::size_t with_text(std::span<const blocks::Cell> cells) {
  return static_cast<std::size_t>(
      std::count_if(cells.begin(), cells.end(), [](const blocks::Cell& c) { return !c.text.empty(); }));
}

std::string tracks_text(std::span<const ColumnTrack> tracks) {
  std::string out;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    if (i > 0) out += ',';
    out += trace::fixed(tracks[i].x0, 1) + ".." + trace::fixed(tracks[i].x1, 1);
  }
  return out;
}

// One cell per column from the layers (found bottom-up), top layer first; a text repeating the
// one above it is given once.
std::vector<blocks::Cell> unite_layers(const std::vector<std::vector<blocks::Cell>>& layers, std::size_t columns) {
  std::vector<blocks::Cell> header(columns);
  for (std::size_t c = 0; c < columns; ++c) {
    const std::string* previous = nullptr;
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
      const blocks::Cell& cell = (*layer)[c];
      if (cell.text.empty()) continue;
      // Only the nearest non-empty text above is compared: A, A, B gives A and B, while A, B, A
      // keeps all three. The box below grows even for a repeated text.
      if (previous == nullptr || *previous != cell.text) append_spaced(header[c].text, cell.text);
      previous = &cell.text;
      if (cell.bbox) header[c].bbox = unite_boxes(header[c].bbox, *cell.bbox);
    }
  }
  return header;
}

}  // namespace

// Climbs from the line above `start`, with `k` as the topmost line taken so far, and stops at the
// first line that does not qualify; the layers gathered until then still count.
std::optional<HeaderUnion> union_header_from_above(std::span<const types::ProjectedLine> lines, std::size_t start,
                                                   std::size_t floor, std::span<const ColumnTrack> tracks,
                                                   bool allow_skip) {
  const bool verbose = allow_skip && tracing_tables();
  if (verbose) trace_table(std::string(kTag) + "body tracks=[" + tracks_text(tracks) + "]");
  const ColumnFit fit(tracks, allow_skip);

  std::size_t k = start;
  std::vector<std::vector<blocks::Cell>> layers;
  std::optional<std::size_t> skipped;
  // `lines[k]` is the lower partner of the adjacency test, so a `start` at or past the end finds
  // nothing.
  while (k > floor && k < lines.size()) {
    if (layers.size() == kMaxLayers) break;
    const std::size_t idx = k - 1;
    if (!lines_adjacent(lines[idx], lines[k])) {
      if (verbose) {
        trace_table(std::string(kTag) + "stop @" + std::to_string(idx) + ": not adjacent to line " + std::to_string(k));
      }
      break;
    }
    // A sentence above the table is no header line and nothing to step over.
    if (reads_as_sentence(lines[idx].text)) break;
    const std::vector<HeaderItem> items = items_of(lines[idx]);
    if (items.size() < 2) {
      // One single-item line may be stepped over, and only before the first layer. `k` moves onto
      // it, so the next line up must be adjacent to it rather than to the body.
      if (allow_skip && items.size() == 1 && layers.empty() && !skipped) {
        if (tracing_tables()) trace_table(std::string(kTag) + "skip single-cell line @" + std::to_string(idx));
        skipped = idx;
        k = idx;
        continue;
      }
      break;
    }
    std::vector<blocks::Cell> layer(tracks.size());
    bool aligned = true;
    for (const HeaderItem& item : items) {
      const std::vector<std::size_t> columns = fit.targets(item);
      // One item without a column disqualifies the whole line, including items already placed in
      // `layer`.
      if (columns.empty()) {
        if (verbose) {
          trace_table(std::string(kTag) + "unassigned @" + std::to_string(idx) + " " + trace::debugQuoted(item.text) +
                      " x=" + trace::fixed(item.x0(), 1) + ".." + trace::fixed(item.x1(), 1));
        }
        aligned = false;
        break;
      }
      // An item matching several columns puts its full text and box into each of them.
      for (const std::size_t c : columns) {
        append_spaced(layer[c].text, item.text);
        layer[c].bbox = unite_boxes(layer[c].bbox, item.box);
      }
    }
    // Counted again by column, since two items may have landed in the same one.
    const std::size_t filled = with_text(layer);
    if (!aligned || filled < 2) {
      if (verbose) trace_table(std::string(kTag) + "stop @" + std::to_string(idx) + ": spans don't align");
      break;
    }
    // Only here does a line become part of the header; a line that failed above leaves `k` on the
    // last one taken.
    layers.push_back(std::move(layer));
    k = idx;
  }
  if (layers.empty()) {
    if (verbose) trace_table(std::string(kTag) + "no aligned header layers");
    return std::nullopt;
  }

  HeaderUnion out;
  out.header = unite_layers(layers, tracks.size());
  const std::size_t named = with_text(out.header);
  if (named == 0) return std::nullopt;
  // After stepping over a line, at least a third of the columns must be named: of 10 columns, 3
  // are too few (9 < 10) and 4 suffice.
  if (skipped && 3 * named < tracks.size()) {
    if (tracing_tables()) {
      trace_table(std::string(kTag) + "reject sparse header: " + std::to_string(named) + "/" +
                  std::to_string(tracks.size()) + " columns");
    }
    return std::nullopt;
  }
  out.first_line = k;
  // The line stepped over lies between `first_line` and the body, so its text is handed back
  // separately instead of being lost from the run.
  if (skipped) {
    const types::ProjectedLine& line = lines[*skipped];
    out.interstitial.push_back(blocks::Cell{std::string(unicode::trimWhiteSpace(line.text)), line_box(line)});
  }
  return out;
}

namespace {

// The column extents a header-less run's body measures: its cells with text and a box, and its
// lines that split into as many cells as it has columns. Unset extents stay empty.
std::vector<std::optional<ColumnTrack>> body_extents(const blocks::Table& table, const TableRun& run,
                                                     std::span<const types::ProjectedLine> lines) {
  // Needs at least one row, which the caller checks; the first row sets the column count for all
  // that follows.
  const std::size_t columns = table.rows.front().size();
  std::vector<std::optional<ColumnTrack>> extents(columns);
  const auto widen = [&](std::size_t c, float left, float right) {
    auto& e = extents[c];
    // The first extent is taken as it is, later ones can only widen it: 100..140 and then 95..130
    // give 95..140.
    e = e ? ColumnTrack{std::fmin(e->x0, left), std::fmax(e->x1, right)} : ColumnTrack{left, right};
  };
  for (const auto& row : table.rows) {
    // A row of another length cannot be matched to columns by position.
    if (row.size() != columns) continue;
    for (std::size_t c = 0; c < columns; ++c) {
      if (unicode::trimWhiteSpace(row[c].text).empty() || !row[c].bbox) continue;
      widen(c, row[c].bbox->x, row[c].bbox->x + std::fmax(row[c].bbox->width, 0.0f));
    }
  }
  // Adds extents from the lines themselves, which also serves cells that carry no box. A line cut
  // into a different number of cells is passed over.
  for (std::size_t i = run.detected_start; i < std::min(run.end_line, lines.size()); ++i) {
    const std::vector<TableCell> cells = split_cells(lines[i]);
    if (cells.size() != columns) continue;
    for (std::size_t c = 0; c < columns; ++c) widen(c, cells[c].x0, cells[c].x1);
  }
  return extents;
}

}  // namespace

// Changes the runs in place; those that have a header, have no rows or hold another kind of block
// are left as they are.
void absorb_cross_region_headers(std::span<const types::ProjectedLine> lines, std::vector<TableRun>& runs) {
  std::size_t floor = 0;
  for (TableRun& run : runs) {
    auto* table = std::get_if<blocks::Table>(&run.block);
    if (table != nullptr && !table->header && !table->rows.empty()) {
      const auto extents = body_extents(*table, run, lines);
      std::vector<ColumnTrack> tracks;
      bool measured = false;
      for (const auto& e : extents) {
        measured = measured || e.has_value();
        // An unmeasured column gets an inverted extent that fails `valid`, but keeps its place so
        // that track numbers stay column numbers.
        tracks.push_back(e.value_or(ColumnTrack{std::numeric_limits<float>::infinity(),
                                                -std::numeric_limits<float>::infinity()}));
      }
      if (!measured) {
        if (tracing_tables()) trace_table(std::string(kTag) + "skip run: no body tracks");
      } else if (auto found = union_header_from_above(lines, run.detected_start, floor, tracks, true)) {
        if (tracing_tables()) {
          trace_table(std::string(kTag) + "absorbed lines " + std::to_string(found->first_line) + ".." +
                      std::to_string(run.detected_start) + " into " + std::to_string(found->header.size()) +
                      " columns");
        }
        // Set before the box is computed, which then takes in the header lines; `detected_start`
        // still marks where the body began.
        run.first_line = found->first_line;
        run.bbox = lines_bbox(lines, run.first_line, run.end_line);
        run.interstitial = std::move(found->interstitial);
        table->header = std::move(found->header);
      }
    }
    // Updated for every run, changed or not, so that a later header search does not take lines
    // from the run before it.
    floor = run.end_line;
  }
}

}  // namespace quorrel::markdown_layout::tables
