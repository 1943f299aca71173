// The page selection syntax of `target_pages`: comma-separated page numbers and ranges.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quorrel::config {

// Most page numbers one selection may name, counted before duplicates are removed.
inline constexpr std::uint64_t kMaxTargetPages = 100000;

// "1,3,5-7" -> 1, 3, 5, 6, 7: parts split at commas and trimmed of white space; a part with "-" is
// the range from its first to its second piece (further pieces ignored); numbers are decimal
// unsigned 32-bit, optionally after one "+". The result is sorted without duplicates. Throws
// QuorrelError (Message) with "invalid page number: X", "invalid range: A-B" or "too many target
// pages: ..." when the text is not a selection.
std::vector<std::uint32_t> parse_target_pages(std::string_view text);

}  // namespace quorrel::config
