/*
 * Searches raw PDF bytes, without parsing them, for the markers that end each saved section and
 * for the last /ID pair. Marker counting pulls its data through a callback into overlapping
 * windows, and a limit on where a match may start keeps markers in the overlap from counting
 * twice. Counts stop at the 32-bit maximum.
 */
#include "quorrel/document_metadata/raw_scan.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace quorrel::document_metadata {

namespace {

// Bytes of a window handed on to the next one, so a marker across the border is seen whole there.
constexpr std::size_t kCarryBytes = 64;

std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
  return b > std::numeric_limits<std::uint32_t>::max() - a ? std::numeric_limits<std::uint32_t>::max() : a + b;
}

void count_window(std::string_view window, std::size_t limit, MarkerCounts& counts) {
  counts.eof_sections = saturating_add(counts.eof_sections, count_occurrences_before(window, "%%EOF", limit));
  counts.startxrefs = saturating_add(counts.startxrefs, count_occurrences_before(window, "startxref", limit));
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::uint32_t count_occurrences_before(std::string_view haystack, std::string_view needle, std::size_t limit) {
  // An empty needle would be found at the same position again and again, as the search moves on by
  // the needle's length.
  if (needle.empty()) return 0;
  std::uint32_t count = 0;
  // `limit` bounds where a match starts, not where it ends: in "ab%%EOF" with limit 3 the marker
  // at 2 counts, though it ends at 7.
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos && at < limit;
       at = haystack.find(needle, at + needle.size())) {
    if (count == std::numeric_limits<std::uint32_t>::max()) break;
    ++count;
  }
  return count;
}

std::optional<MarkerCounts> count_markers(const ReadBytes& read) {
  MarkerCounts counts;
  std::vector<char> window(kScanWindowBytes);
  std::size_t held = 0;  // carried over from the window before
  for (;;) {
    const std::size_t before = held;
    while (held < window.size()) {
      const std::int64_t got = read(window.data() + held, window.size() - held);
      if (got < 0) return std::nullopt;
      if (got == 0) break;
      held += static_cast<std::size_t>(got);
    }
    const std::string_view data(window.data(), held);
    // No new bytes arrived, so what is held is the carried tail, or nothing, and it is now counted
    // in full.
    if (held == before) {
      count_window(data, held, counts);
      return counts;
    }
    if (held <= kCarryBytes) {
      count_window(data, held, counts);
      held = 0;
      continue;
    }
    // With 1000 bytes held, markers starting before 936 count now; the last 64 bytes move to the
    // front, and markers starting in them count in the next round.
    count_window(data, held - kCarryBytes, counts);
    std::memmove(window.data(), window.data() + held - kCarryBytes, kCarryBytes);
    held = kCarryBytes;
  }
}

std::optional<bool> trailer_id_pair_differs(std::string_view bytes) {
  std::optional<std::pair<std::string_view, std::string_view>> pair;
  for (std::size_t match = bytes.find("/ID"); match != std::string_view::npos; match = bytes.find("/ID", match + 3)) {
    std::size_t at = match + 3;
    while (at < bytes.size() && is_blank(bytes[at])) ++at;
    if (at >= bytes.size() || bytes[at] != '[') continue;
    std::vector<std::string_view> strings;
    // For "/ID [<AB><CD>]" this collects "AB" and "CD", so the pair differs. Strings not written
    // in angle brackets are passed over, and with fewer than two the match is ignored.
    for (++at; at < bytes.size() && bytes[at] != ']' && strings.size() < 2; ++at) {
      if (bytes[at] != '<') continue;
      const std::size_t close = bytes.find('>', at + 1);
      if (close == std::string_view::npos) break;
      strings.push_back(bytes.substr(at + 1, close - at - 1));
      at = close;
    }
    // A later pair replaces an earlier one, so the last complete pair decides.
    if (strings.size() == 2) pair.emplace(strings[0], strings[1]);
  }
  if (!pair) return std::nullopt;
  return pair->first != pair->second;
}

}  // namespace quorrel::document_metadata
