// Joining neighbouring text-table runs that continue one another: a run cut in two by a row that
// failed alignment, with at most one short line between the pieces, and a narrow block of header
// lines found as a run of its own above a table one column wider. Also the comparison of two runs'
// column tracks that clustering shares.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "quorrel/markdown_layout/tables/records.h"
#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::tables {

// How far a narrow track lies from a wide one: 0 when its centre falls in the wide track's middle
// half, else the nearer of the left-edge and right-edge distances; NaN when both are NaN (callers
// count that as beyond any limit).
float track_cost(const ColumnTrack& narrow, const ColumnTrack& wide);

// The largest cost at which a narrow track still pairs with a wide one.
inline constexpr float kTrackCostLimit = 12.0f;

// Same number of tracks, each centre within 6 points of its partner's.
bool tracks_align_same(std::span<const ColumnTrack> a, std::span<const ColumnTrack> b);

// For a wide list of exactly one track more than the narrow one: the wide track of every narrow
// track, skipping the one wide track that leaves the cheapest pairing with no pair over the cost
// limit (the earliest on equal totals); nothing when no skip fits.
std::optional<std::vector<std::size_t>> subset_mapping(std::span<const ColumnTrack> narrow,
                                                       std::span<const ColumnTrack> wide);

// The number of columns of a table run: its header's length, else its first row's; nothing for a
// run that holds no table or neither.
std::optional<std::size_t> run_column_count(const TableRun& run);

// The runs in scan order with each run that continues the one before it joined into it.
std::vector<TableRun> join_adjacent_runs(std::vector<TableRun> runs, std::span<const types::ProjectedLine> lines);

}  // namespace quorrel::markdown_layout::tables
