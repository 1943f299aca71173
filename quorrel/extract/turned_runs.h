// Turned runs put back in reading order. On pages turned a half or a quarter turn, and for text
// drawn sideways or upside down, PDFium hands a line's text objects over out of reading order
// (last piece first, or a piece on a line of its own), so a line comes out as several runs cut at
// every kern. Here each run of a turned page is joined to the run that continues it on its line,
// with the tests the character stream applies between two characters in reading order.
#pragma once

#include <vector>

#include "quorrel/extract/gap_samples.h"
#include "quorrel/extract/segment_builder.h"
#include "quorrel/types/text_item.h"

namespace quorrel::extract {

// Joins, among `items` made from the runs `ends` (one per item, in the same order), each turned,
// left-to-right run to the one that follows it on its line: the first character of that run lies
// just past the run's last (overlapping it by less than half a character, short of 15 units), in
// the same band and not a line below, and no dot leader separates them. A space goes between the
// two when a drawn white-space character followed the first, or when the gap is wider than the
// character stream's missing-space threshold (`samples` are the page's word gaps), whatever the
// characters. The joined item takes the place of its earliest piece; upright runs are left alone.
// `ends` is consumed.
void join_turned_runs(std::vector<types::TextItem>& items, std::vector<RunEnds> ends, const GapSamples& samples);

}  // namespace quorrel::extract
