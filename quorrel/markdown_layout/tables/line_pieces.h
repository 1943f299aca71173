// The pieces of a projected line: each text item cut at its gutters (wide blank gaps between its
// words), the pieces of the line ordered left to right. Pieces borrow the line's items and word
// boxes and must not outlive them.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "quorrel/markdown_layout/tables/records.h"
#include "quorrel/types/projected_line.h"
#include "quorrel/types/text_item.h"

namespace quorrel::markdown_layout::tables {

// The pieces of every item with text, stable-sorted by x0 (total order of floats).
std::vector<SpanPiece> line_pieces(const types::ProjectedLine& line);

// One or more pieces of an item with text, in word order. The item is cut only when it has at
// least three verified words and the sorted gaps between them jump at least 2.5-fold to a gap of
// 3 points or more; otherwise it is one piece. With QUORREL_DEBUG_GUTTER on, a cut writes a
// "[gutter]" line to standard error.
std::vector<SpanPiece> split_span_at_gutters(const types::TextItem& item);

// One piece over `words` (word boxes of `item`, possibly none: then the item's box).
SpanPiece piece_from_words(std::span<const std::reference_wrapper<const types::WordBox>> words,
                           const types::TextItem& item);

}  // namespace quorrel::markdown_layout::tables
