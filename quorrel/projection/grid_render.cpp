/*
 * Turns lines of positioned items into rows of text, one block of lines at a time. render_block
 * first decides from the block's edge groups whether all of it is flowing text. If not, items are
 * snapped to anchors, lines that read as prose are still written as flowing text, and the rest
 * goes onto a character grid, where passes over free items alternate with writing one anchor's
 * members. The Grid's lines, metas and rows run parallel by line index, and the rendered flags
 * tell later steps what is already written. Text is added at the end of a row, so the order of
 * writing matters.
 */
#include "quorrel/projection/grid_render.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include "base/numeric/median.h"
#include "base/numeric/numeric.h"
#include "base/trace/switches.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/projection/text_measure.h"

namespace quorrel::projection {
namespace {

namespace numeric = zyvocr::base::numeric;
namespace trace = zyvocr::base::trace;
namespace uni = zyvocr::base::unicode;
using types::ProjectedTextItem;
using types::TextItem;

// Serves as the starting value of a minimum and as a term that drops out of a minimum when there
// is nothing to measure.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Flowing text: at most this many spaces of indent; a gap wider than the smaller of
// kGapHeightShare x the item's height and kGapCharShare x the median character width (never
// below kMinJoinGap) is a word break.
constexpr std::int64_t kMaxFlowingIndent = 8;
constexpr float kGapHeightShare = 0.15f;
constexpr float kGapCharShare = 0.3f;
constexpr float kMinJoinGap = 0.3f;

// A block with more column edges than these is a table, never prose.
constexpr std::size_t kMaxFlowingLeftGroups = 3;
constexpr std::size_t kMaxFlowingGroups = 4;
// Prose has at least this many lines, fewer than kMaxGutterLines split down the middle, and
// more than kWideLineShare of its lines wider than half the page.
constexpr std::size_t kMinFlowingLines = 3;
constexpr std::size_t kMaxGutterLines = 2;
constexpr float kWideLineShare = 0.6f;
// A prose line has no gap of kProseGapWidths median character widths or more, and a seed line
// at least kMinProseSeedItems items.
constexpr float kProseGapWidths = 4.0f;
constexpr std::size_t kMinProseSeedItems = 3;

constexpr std::size_t kTraceTextChars = 30;

// Needs a non-empty line, which both callers check first. The width runs from the first item's
// left to the last item's right edge, so it relies on the items being sorted by x.
bool is_wide(const Line& line, float half_width) {
  return right_edge(line.back().item) - line.front().item.x > half_width;
}

// The flag is kept twice, on the item and on its meta, and the two must agree: the floating pass
// and the leftovers read the meta.
void mark_rendered(Grid& grid, const AnchorMember& at) {
  grid.lines[at.line][at.item].rendered = true;
  grid.metas[at.line][at.item].rendered = true;
}

// All items that carry a snap snap the same way.
bool snaps_consistent(const std::vector<BoxMeta>& metas) {
  // Items without a snap are passed over, so a line where nothing snapped counts as consistent.
  std::optional<SnapKind> seen;
  for (const BoxMeta& meta : metas) {
    if (!meta.snap) continue;
    if (seen && *seen != *meta.snap) return false;
    seen = meta.snap;
  }
  return true;
}

// Gives 0 for a line of fewer than two items and where neighbours touch or overlap, since negative
// gaps do not count.
float largest_gap(const Line& line) {
  float largest = 0;
  for (std::size_t i = 1; i < line.size(); ++i) {
    const float gap = line[i].item.x - right_edge(line[i - 1].item);
    if (gap > largest) largest = gap;
  }
  return largest;
}

// A gap wider than this many median character widths may be a gutter between columns.
constexpr float kGutterWidths = 2.0f;
// A gutter away from the middle of the page shows as a wide gap at one x in this many lines.
constexpr std::size_t kMinGutterLines = 3;

// Empty stretch between two neighbouring items of a line: from the right edge of the one to the x
// of the next.
struct Gap {
  float left = 0;
  float right = 0;
};

std::vector<Gap> wide_gaps(const Line& line, float median_width) {
  std::vector<Gap> gaps;
  for (std::size_t i = 1; i < line.size(); ++i) {
    const float left = right_edge(line[i - 1].item);
    const float right = line[i].item.x;
    if (right - left > kGutterWidths * median_width) gaps.push_back({left, right});
  }
  return gaps;
}

}  // namespace

// Tries the middle of each wide gap of the block as a gutter and keeps it when at least
// kMinGutterLines gaps hold that x strictly inside. The gaps 90-130, 100-140 and 110-150 have the
// middles 110, 120 and 130; only 120 lies inside all three, so it alone is kept. The result
// follows the order of the gaps, is not sorted and may hold equal or close values.
std::vector<float> block_gutters(const std::vector<Line>& lines, const Block& block, float median_width) {
  // The gaps of one line never overlap, so the gaps holding x are as many as the lines.
  std::vector<Gap> gaps;
  for (std::size_t l = block.first; l < block.end && l < lines.size(); ++l) {
    const std::vector<Gap> line_gaps = wide_gaps(lines[l], median_width);
    gaps.insert(gaps.end(), line_gaps.begin(), line_gaps.end());
  }
  std::vector<float> lefts;
  std::vector<float> rights;
  for (const Gap& gap : gaps) {
    lefts.push_back(gap.left);
    rights.push_back(gap.right);
  }
  std::sort(lefts.begin(), lefts.end());
  std::sort(rights.begin(), rights.end());
  std::vector<float> gutters;
  for (const Gap& gap : gaps) {
    const float middle = 0.5f * (gap.left + gap.right);
    // Counts the gaps that start left of the middle; closed counts those that end at or before it.
    // A gap that has ended has also started, so the difference is the number of gaps still open at
    // the middle. Sorting the two edge lists separately makes each count a binary search.
    const auto opened = std::lower_bound(lefts.begin(), lefts.end(), middle) - lefts.begin();
    const auto closed = std::upper_bound(rights.begin(), rights.end(), middle) - rights.begin();
    if (opened - closed >= static_cast<std::ptrdiff_t>(kMinGutterLines)) gutters.push_back(middle);
  }
  return gutters;
}

namespace {

// The line is split by a column gutter: down the middle of the page, or at a gutter of its block.
bool has_gutter(const Line& line, const GridScale& scale, std::span<const float> gutters) {
  // The middle of the page is tested first and needs no support from other lines; the block's
  // gutters count only where this line itself has a wide gap around them.
  if (has_middle_gutter(line, scale.width.half_width, scale.median_width)) return true;
  for (const Gap& gap : wide_gaps(line, scale.median_width)) {
    if (std::any_of(gutters.begin(), gutters.end(), [&gap](float x) { return gap.left < x && x < gap.right; })) {
      return true;
    }
  }
  return false;
}

bool passes_gap_test(const Line& line, const GridScale& scale, std::span<const float> gutters) {
  // Written as a negated comparison so that a NaN gap or width fails as well. A median width of 0
  // also fails every line, even one with a single item. Gaps between 2 and 4 median widths get
  // past this test and are refused below only if they are gutters.
  if (!(largest_gap(line) < kProseGapWidths * scale.median_width)) return false;
  return line.size() < 2 || !has_gutter(line, scale, gutters);
}

void append_spaces(std::string& row, std::size_t count) { row.append(count, ' '); }

// The item is ready for the floating pass: it snaps to nothing and no pending anchor lies left of
// it (an item whose left snap was taken back waits for every anchor).
bool is_ready(const TextItem& item, const BoxMeta& meta, const KeyLists& keys) {
  // Such an item has no snap any more, but its place is only known once all anchors have been
  // written.
  if (meta.left_unsnapped) return !keys.anchors_left();
  // A snapped item is written together with the other members of its anchor, not by the floating
  // pass.
  if (meta.snap) return false;
  const std::int32_t left = anchor_key(item.x);
  const std::int32_t center = anchor_key(item.x + 0.5f * item.width);
  // Only the front of each list is compared, which is enough as long as the lists are in ascending
  // order. An anchor with the same key as the item does not hold it back. Center anchors are
  // compared with the item's middle, left and right anchors with its left edge.
  return (keys.left.empty() || keys.left.front() >= left) && (keys.right.empty() || keys.right.front() >= left) &&
         (keys.center.empty() || keys.center.front() >= center);
}

void trace_floating(const Grid& grid, const AnchorMember& at, std::size_t target) {
  const TextItem& item = grid.lines[at.line][at.item].item;
  const std::string& row = grid.rows[at.line];
  trace::writeTraceLine("[debug] FLOATING render '" + std::string(first_characters(item.text, kTraceTextChars)) +
                        "' line=" + std::to_string(at.line) + " target_x=" + std::to_string(target) +
                        " last_snap_left=" +
                        std::to_string(largest_column_up_to(grid.columns.left, anchor_key(item.x))) +
                        " raw_len=" + std::to_string(character_count(row)) +
                        " should_space=" + std::to_string(grid.metas[at.line][at.item].should_space) + "\n");
  trace::writeTraceLine("[debug]   raw_line so far: '" + row + "'\n");
}

// Once every anchor is placed, free text right of the row's last item keeps its distance from it
// in characters (up to kMaxKeptGap): a note far right of its label stays apart from it.
constexpr std::size_t kMaxKeptGap = 40;

// Returns a column counted from the row's start, not a number of spaces; 0 asks for nothing,
// because the caller takes the larger of this and its own target. With the row "Total:  " (8
// characters, 2 of them trailing), a gap of 50 and a median width of 5, the result is 8 - 2 + 10 =
// 16.
std::size_t kept_gap(const Line& line, std::size_t index, std::string_view row, float median_width) {
  if (index == 0 || !(median_width > 0)) return 0;
  const float gap = line[index].item.x - right_edge(line[index - 1].item);
  if (!(gap > 0)) return 0;
  const auto characters = std::min<std::int64_t>(numeric::roundedSaturatingCast<std::int64_t>(gap / median_width),
                                                 static_cast<std::int64_t>(kMaxKeptGap));
  return character_count(row) - trailing_whitespace_count(row) + static_cast<std::size_t>(characters);
}

void write_floating(Grid& grid, const AnchorMember& at, const KeyLists& keys, const GridScale& scale, bool trace) {
  ProjectedTextItem& projected = grid.lines[at.line][at.item];
  BoxMeta& meta = grid.metas[at.line][at.item];
  std::string& row = grid.rows[at.line];
  // The target is worked out while the row still has its trailing spaces; they are trimmed only
  // afterwards.
  std::size_t target = floating_column(projected.item, meta, row, grid.columns, scale.median_width);
  if (!keys.anchors_left()) target = std::max(target, kept_gap(grid.lines[at.line], at.item, row, scale.median_width));
  if (trace && projected.item.text.find("Translation") != std::string::npos) trace_floating(grid, at, target);
  trim_row_end(row);
  const std::size_t trimmed = character_count(row);
  if (trimmed < target) append_spaces(row, target - trimmed);
  const std::size_t column = character_count(row);
  row += projected.item.text;
  // The padding is measured from the trimmed end, so old trailing spaces count as part of it. For
  // the row "ab  " and target 6, trimmed is 2, four spaces are added, the text starts at column 6
  // and pad_before is 4.
  projected.pad_before = column - trimmed;
  meta.column = column;
  mark_rendered(grid, at);
  // Comes last because it is handed the row and the metas, which must already contain the new text
  // and its column.
  raise_after_write(at, grid.lines, grid.metas, grid.rows, keys, grid.columns);
}

// One floating pass over the block's lines; true when it placed an item.
bool floating_pass(Grid& grid, const Block& block, const KeyLists& keys, const GridScale& scale, bool trace) {
  bool progress = false;
  for (std::size_t l = block.first; l < block.end; ++l) {
    const Line& line = grid.lines[l];
    std::size_t cursor = 0;
    while (cursor < line.size()) {
      std::optional<std::size_t> found;
      for (std::size_t i = cursor; i < line.size() && !found; ++i) {
        if (!grid.metas[l][i].rendered && is_ready(line[i].item, grid.metas[l][i], keys)) found = i;
      }
      // Readiness can change once an anchor is removed from the key lists, so the line is simply
      // left for a later pass.
      if (!found) break;
      // A ready item must not overtake an unwritten one on its left: text is added at the row's
      // end, so the left item would then land to the right of it. The line waits until the earlier
      // item is written.
      const auto before = grid.metas[l].begin();
      if (std::any_of(before, before + static_cast<std::ptrdiff_t>(*found), [](const BoxMeta& m) { return !m.rendered; })) {
        break;
      }
      write_floating(grid, {l, *found}, keys, scale, trace);
      progress = true;
      cursor = *found + 1;
    }
  }
  return progress;
}

// Last resort for items that neither the floating passes nor an anchor wrote, for example one that
// has a snap but was in no anchor's members. They go to the end of the row in item order, without
// regard to their x, so that no text is lost.
void place_leftovers(Grid& grid, const Block& block) {
  for (std::size_t l = block.first; l < block.end; ++l) {
    std::string& row = grid.rows[l];
    for (std::size_t i = 0; i < grid.lines[l].size(); ++i) {
      if (grid.metas[l][i].rendered) continue;
      // One space keeps the text apart from what stands before it; an empty row or one that
      // already ends in a space needs none.
      if (!row.empty() && row.back() != ' ') row += ' ';
      grid.metas[l][i].column = character_count(row);
      row += grid.lines[l][i].item.text;
      mark_rendered(grid, {l, i});
    }
  }
}

void render_flowing(Grid& grid, std::size_t line, float min_x, float median_width) {
  // Replaces the row instead of adding to it, so it has to run before anything else is written to
  // that line.
  grid.rows[line] = render_line_as_flowing_text(grid.lines[line], grid.metas[line], min_x, median_width);
}

// The block's range clipped to the page's lines.
Block clipped(const Block& block, std::size_t line_count) {
  // Both ends are clipped, so first never exceeds end. A block 12-20 on a page of 10 lines becomes
  // the empty range 10-10, and loops over it do nothing.
  const std::size_t end = std::min(block.end, line_count);
  return {std::min(block.first, end), end};
}

}  // namespace

Grid Grid::for_lines(std::vector<Line> lines) {
  Grid grid;
  // The metas and rows take their sizes from the lines, so this must happen before the lines are
  // moved into the grid.
  grid.metas.reserve(lines.size());
  for (const Line& line : lines) grid.metas.emplace_back(line.size());
  grid.rows.resize(lines.size());
  grid.lines = std::move(lines);
  return grid;
}

float block_min_x(const std::vector<Line>& lines, const Block& block) {
  float min_x = kInfinity;
  for (std::size_t l = block.first; l < block.end && l < lines.size(); ++l) {
    // Looks only at the first item of a line, which is the leftmost because lines are sorted by x.
    // A block with no items gives 0.
    if (!lines[l].empty()) min_x = std::fmin(min_x, lines[l].front().item.x);
  }
  return std::isfinite(min_x) ? min_x : 0.0f;
}

std::string render_line_as_flowing_text(Line& line, std::vector<BoxMeta>& metas, float min_x, float median_width) {
  if (line.empty()) return {};
  // With min_x 72 and a median width of 6, a line starting at 90 is indented by 3 spaces; one
  // starting at 200 would get 21 and is held to 8. A line left of min_x gets 0.
  const auto indent = std::clamp<std::int64_t>(
      numeric::roundedSaturatingCast<std::int64_t>((line.front().item.x - min_x) / median_width), 0, kMaxFlowingIndent);
  std::vector<float> char_widths;
  for (const ProjectedTextItem& projected : line) {
    const std::string_view text = projected.item.text;
    std::size_t visible = 0;
    // The loop has no step of its own and relies on decodeUTF8 to advance the position. Bytes that
    // do not decode count as visible characters.
    for (std::size_t at = 0; at < text.size();) {
      const auto c = uni::decodeUTF8(text, at);
      if (!c || !uni::isWhiteSpace(*c)) ++visible;
    }
    // Items of white space only, or without a width, say nothing about character width; skipping
    // them also avoids a division by zero.
    if (visible > 0 && projected.item.width > 0) char_widths.push_back(projected.item.width / static_cast<float>(visible));
  }
  // The word-gap limit uses the median of this line's own items, so a line in small or large type
  // is judged by its own size; the page's median width serves only for the indent. If no item
  // could be measured, the infinite value leaves the height to decide.
  const auto char_width = numeric::upperMedian(std::move(char_widths));
  const float typical = char_width ? kGapCharShare * *char_width : kInfinity;

  std::string text(static_cast<std::size_t>(indent), ' ');
  text += line.front().item.text;
  line.front().rendered = true;
  metas.front().rendered = true;
  for (std::size_t i = 1; i < line.size() && i < metas.size(); ++i) {
    const TextItem& before = line[i - 1].item;
    const TextItem& item = line[i].item;
    // For a height of 10 and a character width of 4 the limits are 1.5 and 1.2, so a gap over 1.2
    // is a word break; at a width of 6 the height's 1.5 decides. For tiny type the floor of 0.3
    // applies.
    const float threshold = std::fmax(std::fmin(kGapHeightShare * item.height, typical), kMinJoinGap);
    if (item.x - right_edge(before) > threshold && !ends_with_space(text)) text += ' ';
    text += item.text;
    line[i].rendered = true;
    metas[i].rendered = true;
  }
  return text;
}

bool is_flowing_block(const AnchorGroups& groups, const std::vector<Line>& lines, const Block& block,
                      const GridScale& scale, std::span<const float> gutters) {
  // Three left edges plus one right edge still pass; four left edges, or five groups in all, make
  // the block a table whatever its lines look like.
  if (groups.left.size() > kMaxFlowingLeftGroups ||
      groups.left.size() + groups.right.size() + groups.center.size() > kMaxFlowingGroups) {
    return false;
  }
  std::size_t non_empty = 0;
  std::size_t split = 0;
  std::size_t wide = 0;
  for (std::size_t l = block.first; l < block.end && l < lines.size(); ++l) {
    const Line& line = lines[l];
    if (line.empty()) continue;
    ++non_empty;
    if (has_gutter(line, scale, gutters)) ++split;
    if (is_wide(line, scale.width.half_width)) ++wide;
  }
  // The minimum of lines is tested first, so the division is not reached with zero lines. One
  // split line is tolerated, two are not. The share must be exceeded: 2 wide lines of 3 are
  // enough, 3 of 5 are not.
  return non_empty >= kMinFlowingLines && split < kMaxGutterLines &&
         static_cast<float>(wide) / static_cast<float>(non_empty) > kWideLineShare;
}

std::vector<std::size_t> prose_lines(const std::vector<Line>& lines, const LineMetas& metas, const Block& block,
                                     const GridScale& scale, std::span<const float> gutters) {
  const Block range = clipped(block, std::min(lines.size(), metas.size()));
  // An ordered set, so the result comes out in ascending line order without duplicates.
  std::set<std::size_t> prose;
  for (std::size_t l = range.first; l < range.end; ++l) {
    const Line& line = lines[l];
    if (line.size() >= kMinProseSeedItems && snaps_consistent(metas[l]) && is_wide(line, scale.width.half_width) &&
        passes_gap_test(line, scale, gutters)) {
      prose.insert(l);
    }
  }
  // A neighbour of prose needs neither the width nor the item count of a seed, so the short last
  // line of a paragraph can join. An empty line cannot join and therefore stops the spread.
  const auto joins = [&](std::size_t l, std::size_t neighbour) {
    return !prose.contains(l) && !lines[l].empty() && snaps_consistent(metas[l]) && prose.contains(neighbour) &&
           passes_gap_test(lines[l], scale, gutters);
  };
  for (std::size_t l = range.first + 1; l < range.end; ++l) {
    if (joins(l, l - 1)) prose.insert(l);
  }
  for (std::size_t l = range.end; l-- > range.first + 1;) {
    if (joins(l - 1, l)) prose.insert(l - 1);
  }
  return {prose.begin(), prose.end()};
}

void write_anchor_member(Grid& grid, const AnchorMember& member, SnapKind kind, std::size_t target,
                         const KeyLists& keys) {
  ProjectedTextItem& projected = grid.lines[member.line][member.item];
  std::string& row = grid.rows[member.line];
  const std::size_t text_chars = character_count(projected.item.text);
  // A right-aligned text has to end at the target, so spaces left at the row's end must not use up
  // room it needs.
  if (kind == SnapKind::Right) trim_row_end(row);
  const std::size_t before = character_count(row);
  switch (kind) {
    case SnapKind::Left:
      if (before < target) append_spaces(row, target - before);
      break;
    case SnapKind::Center:
      // Puts the text's middle on the target. With 5 characters, target 20 and a row of 8, 20 - 2
      // - 8 = 10 spaces are added and the text covers columns 18 to 22.
      if (before + text_chars / 2 < target) append_spaces(row, target - text_chars / 2 - before);
      break;
    case SnapKind::Right:
      // With 5 characters, target 20 and a row of 8, 7 spaces are added, so the text starts at
      // column 15 and ends just before 20. If the row is already too long, the text follows
      // without padding.
      if (before + text_chars < target) append_spaces(row, target - text_chars - before);
      break;
  }
  const std::size_t column = character_count(row);
  row += projected.item.text;
  projected.pad_before = column >= before ? column - before : 0;
  grid.metas[member.line][member.item].column = column;
  mark_rendered(grid, member);
  raise_after_write(member, grid.lines, grid.metas, grid.rows, keys, grid.columns);
}

void place_block_items(Grid& grid, const Block& block, KeyLists& keys, const GridScale& scale, bool trace) {
  const Block range = clipped(block, grid.lines.size());
  bool progress = true;
  // Each round makes one floating pass and then writes and removes at most one anchor. The loop
  // ends when a pass places nothing and no anchor is left. It relies on next_anchor returning an
  // anchor whenever anchors_left is true; otherwise it would not end.
  while (progress || keys.anchors_left()) {
    progress = floating_pass(grid, range, keys, scale, trace);
    const std::optional<AnchorRef> anchor = next_anchor(keys);
    if (!anchor) continue;
    const std::vector<AnchorMember> members = anchor_members(*anchor, range, grid.metas);
    if (!members.empty()) {
      // The column is fixed once, before any member is written, so that all members line up on the
      // same target.
      const std::size_t target =
          anchor_column(*anchor, members, grid.lines, grid.metas, grid.rows, grid.columns, scale.median_width, trace);
      for (const AnchorMember& member : members) write_anchor_member(grid, member, anchor->kind, target, keys);
    }
    // Removed even when the anchor had no members in this block, as it would otherwise hold back
    // the items right of it. It stays in the list while its members are written.
    keys.of(anchor->kind).pop_front();
    // Items waiting right of this anchor (or for the last one) get their floating pass now, so
    // they keep their distance instead of being appended as leftovers.
    progress = true;
  }
  place_leftovers(grid, range);
}

void render_block(Grid& grid, const Block& block, const GridScale& scale, bool trace) {
  const Block range = clipped(block, grid.lines.size());
  AnchorGroups groups = anchor_groups_for_block(grid.lines, range, scale.page_height);
  // Adoption comes before the drop, so small groups are judged with the items they have gained.
  adopt_neighbour_items(groups, grid.lines, range);
  drop_small_groups(groups);
  const std::vector<float> gutters = block_gutters(grid.lines, range, scale.median_width);
  if (is_flowing_block(groups, grid.lines, range, scale, gutters)) {
    const float min_x = block_min_x(grid.lines, range);
    for (std::size_t l = range.first; l < range.end; ++l) {
      if (!grid.lines[l].empty()) render_flowing(grid, l, min_x, scale.median_width);
    }
    // Nothing has been snapped at this point, and every item of the block is already written, so
    // the grid steps are skipped.
    return;
  }
  // Must come before prose_lines, which reads the snaps to tell whether a line's items agree.
  snap_items(groups, grid.lines, range, grid.metas, scale.width, trace);
  const std::vector<std::size_t> prose = prose_lines(grid.lines, grid.metas, range, scale, gutters);
  if (!prose.empty()) {
    const float min_x = block_min_x(grid.lines, range);
    // Writing the prose now marks its items as rendered, so the floating passes and the leftovers
    // leave these rows alone.
    for (std::size_t l : prose) render_flowing(grid, l, min_x, scale.median_width);
  }
  assign_should_space(grid.lines, range, grid.metas, scale.width, scale.median_width);
  KeyLists keys = make_key_lists(groups, grid.lines, range, grid.metas);
  place_block_items(grid, range, keys, scale, trace);
}

}  // namespace quorrel::projection
