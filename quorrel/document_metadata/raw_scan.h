// Facts read straight from a PDF's bytes: how many "%%EOF" markers and "startxref" keywords it
// holds (one of each per save or incremental update), and whether the two halves of its trailer's
// last /ID pair differ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace quorrel::document_metadata {

// The number of non-overlapping occurrences of `needle` in `haystack`, found left to right, that
// start before byte `limit`; saturates at 4294967295. An empty needle occurs nowhere.
std::uint32_t count_occurrences_before(std::string_view haystack, std::string_view needle, std::size_t limit);

struct MarkerCounts {
  std::uint32_t eof_sections = 0;  // "%%EOF"
  std::uint32_t startxrefs = 0;    // "startxref"
};

// Fills `into` with up to `capacity` bytes: the count read, 0 at the end, or -errno on failure.
using ReadBytes = std::function<std::int64_t(char* into, std::size_t capacity)>;

// The size of the windows the markers are counted in.
inline constexpr std::size_t kScanWindowBytes = 1'048'576;

// Both markers counted over everything `read` gives, one window of kScanWindowBytes at a time, a
// marker across two windows counted once. Nothing when a read fails: counts of part of a file
// would pass for a file with fewer updates.
std::optional<MarkerCounts> count_markers(const ReadBytes& read);

// Whether the two strings of the last complete /ID array in `bytes` differ (compared as written,
// hexadecimal text with its case); nothing when no /ID array of two strings is found.
std::optional<bool> trailer_id_pair_differs(std::string_view bytes);

}  // namespace quorrel::document_metadata
