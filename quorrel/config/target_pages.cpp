/*
 * Splits a selection at commas and gathers every number into one vector, with append_range
 * handling parts that hold a dash and page_number_or_fail the rest. Both routes check
 * kMaxTargetPages before the vector grows, and sorting and duplicate removal come last, so repeats
 * count towards the limit. A malformed part throws through fail, so the caller gets a whole
 * selection or none.
 */
#include "quorrel/config/target_pages.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>

#include "base/unicode/properties.h"
#include "quorrel/error/error.h"

namespace quorrel::config {

namespace {

using error::QuorrelError;

[[noreturn]] void fail(std::string message) { throw QuorrelError(QuorrelError::Kind::Message, std::move(message)); }

// An optional "+" and ASCII digits only; a value beyond 32 bits is not a number.
std::optional<std::uint32_t> page_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checking after each digit keeps value below 2^32 before the next multiplication, so the
    // 64-bit sum cannot wrap however long the text is.
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::uint32_t page_number_or_fail(std::string_view text) {
  const auto number = page_number(text);
  if (!number) fail("invalid page number: " + std::string(text));
  return *number;
}

void append_range(std::string_view part, std::vector<std::uint32_t>& pages) {
  const std::size_t dash = part.find('-');
  // For "1-2-9" rest is "2-9", and cutting it at its own first dash leaves 2 as the end.
  const std::string_view rest = part.substr(dash + 1);
  const std::uint32_t start = page_number_or_fail(zyvocr::base::unicode::trimWhiteSpace(part.substr(0, dash)));
  const std::uint32_t end =
      page_number_or_fail(zyvocr::base::unicode::trimWhiteSpace(rest.substr(0, rest.find('-'))));
  if (end < start) fail("invalid range: " + std::to_string(start) + "-" + std::to_string(end));
  // Counted in 64 bits: 0-4294967295 holds 4294967296 pages, which would wrap to 0 in 32 bits and
  // pass the limit.
  const std::uint64_t count = std::uint64_t{end} - start + 1;
  if (count + pages.size() > kMaxTargetPages) {
    fail("too many target pages: " + std::to_string(start) + "-" + std::to_string(end) + " exceeds the limit of " +
         std::to_string(kMaxTargetPages));
  }
  // A 32-bit counter could never exceed an end of 4294967295, so the loop would not stop.
  for (std::uint64_t page = start; page <= end; ++page) pages.push_back(static_cast<std::uint32_t>(page));
}

}  // namespace

std::vector<std::uint32_t> parse_target_pages(std::string_view text) {
  std::vector<std::uint32_t> pages;
  std::size_t from = 0;
  while (true) {
    const std::size_t comma = text.find(',', from);
    const std::string_view part =
        zyvocr::base::unicode::trimWhiteSpace(text.substr(from, comma == std::string_view::npos ? comma : comma - from));
    if (part.empty()) fail("invalid page number: ");
    if (part.find('-') != std::string_view::npos) {
      append_range(part, pages);
    } else {
      const std::uint32_t page = page_number_or_fail(part);
      if (pages.size() >= kMaxTargetPages) {
        fail("too many target pages: exceeds the limit of " + std::to_string(kMaxTargetPages));
      }
      pages.push_back(page);
    }
    if (comma == std::string_view::npos) break;
    // After a trailing comma, from equals the text's length; substr still accepts that and yields
    // an empty part, which is rejected.
    from = comma + 1;
  }
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  return pages;
}

}  // namespace quorrel::config
