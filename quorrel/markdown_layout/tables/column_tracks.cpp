/*
 * Sorts a cell into a table column by three tests in turn, centre, left edge, then right edge,
 * where a later test runs only when the one before found no track, and tells by the vertical gap
 * whether two lines are neighbours. The tests share one nearest-candidate search over the tracks.
 * A NaN coordinate of the cell fails the tests that use it.
 */
#include "quorrel/markdown_layout/tables/column_tracks.h"

#include <cmath>

namespace quorrel::markdown_layout::tables {

namespace {

constexpr float kReach = 6.0f;

// The first track passing `fits`, replaced by a later one with a strictly smaller `distance`.
template <typename Fits, typename Distance>
std::optional<std::size_t> nearest(std::span<const ColumnTrack> tracks, Fits fits, Distance distance) {
  std::optional<std::size_t> choice;
  float best = 0;
  for (std::size_t t = 0; t < tracks.size(); ++t) {
    if (!fits(tracks[t])) continue;
    const float d = distance(tracks[t]);
    // Strictly smaller, so the earlier track keeps a tie; `choice` is tested first because `best`
    // means nothing until one track has passed.
    if (!choice || d < best) {
      choice = t;
      best = d;
    }
  }
  return choice;
}

}  // namespace

std::optional<std::size_t> match_track_idx(const TableCell& cell, std::span<const ColumnTrack> tracks) {
  const float centre = (cell.x0 + cell.x1) / 2;
  if (auto by_centre = nearest(
          tracks, [&](const ColumnTrack& t) { return t.x0 - kReach <= centre && centre <= t.x1 + kReach; },
          [&](const ColumnTrack& t) { return std::fabs(centre - (t.x0 + t.x1) / 2); })) {
    return by_centre;
  }
  const auto left = [&](const ColumnTrack& t) { return std::fabs(cell.x0 - t.x0); };
  if (auto by_left = nearest(tracks, [&](const ColumnTrack& t) { return left(t) <= kReach; }, left)) return by_left;
  const auto right = [&](const ColumnTrack& t) { return std::fabs(cell.x1 - t.x1); };
  return nearest(tracks, [&](const ColumnTrack& t) { return right(t) <= kReach; }, right);
}

bool lines_adjacent(const types::ProjectedLine& a, const types::ProjectedLine& b) {
  const float gap = b.y - (a.y + a.height);
  const float h = std::fmax(std::fmax(a.height, b.height), 1.0f);
  // With heights 10 and 12, h is 12 and gaps from -12 to 30 pass, so lines overlapping by up to
  // one height still count as neighbours.
  return -h <= gap && gap <= 2.5f * h;
}

}  // namespace quorrel::markdown_layout::tables
