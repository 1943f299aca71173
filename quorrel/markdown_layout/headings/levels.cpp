/*
 * Finds the heading level that a document states for a line, either through a structure node
 * holding the line's marked-content id or through a bookmark. The structure path parses the node's
 * role; the bookmark path normalises both texts, then filters by position, length and sentence
 * breaks before it compares prefixes. Both take the first match in the order given and return
 * nothing when none fits.
 */
#include "quorrel/markdown_layout/headings/levels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "base/unicode/case.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/paragraphs/collapse_whitespace.h"

namespace quorrel::markdown_layout::headings {
namespace {

namespace unicode = zyvocr::base::unicode;

constexpr std::uint8_t kMaxLevel = 6;

// A decimal number of one byte after an optional "+": '+5' and '05' read, '+', '-1' and '256' do not.
std::optional<unsigned> parse_u8(std::string_view text) {
  // Only one sign is removed, so '++5' fails at the second '+'.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Tested after each digit, so value never exceeds 255 * 10 + 9 = 2559 and a long run of digits
    // cannot overflow it.
    if (value > 255) return std::nullopt;
  }
  return value;
}

// 'H2' gives 2; 'H' alone is too short, 'H7' is out of range, and 'Heading' fails at its first
// letter after the H.
std::optional<std::uint8_t> role_level(std::string_view role) {
  const std::string_view trimmed = unicode::trimWhiteSpace(role);
  if (trimmed.size() < 2 || (trimmed.front() != 'H' && trimmed.front() != 'h')) return std::nullopt;
  const auto level = parse_u8(trimmed.substr(1));
  if (!level || *level < 1 || *level > kMaxLevel) return std::nullopt;
  return static_cast<std::uint8_t>(*level);
}

// Counts ". " pairs. The caller passes trimmed text, so a full stop at the very end does not
// count.
std::size_t count_sentence_breaks(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = text.find(". "); at != std::string_view::npos; at = text.find(". ", at + 2)) ++n;
  return n;
}

}  // namespace

std::optional<std::uint8_t> struct_heading_level(const types::ProjectedLine& line,
                                                 std::span<const types::StructNode> nodes) {
  if (!line.mcid) return std::nullopt;
  for (const types::StructNode& node : nodes) {
    if (std::find(node.mcids.begin(), node.mcids.end(), *line.mcid) == node.mcids.end()) continue;
    // A holding node with some other role does not end the search; a later one may still give a
    // level.
    if (const auto level = role_level(node.role)) return level;
  }
  return std::nullopt;
}

std::string normalize_outline_text(std::string_view text) {
  std::string lowered;
  lowered.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const auto c = unicode::decodeUTF8(text, i);
    const std::string_view piece = text.substr(start, i - start);
    // Each character alone, so that no context rule (a final sigma) applies.
    lowered += c && *c >= 0x80 ? unicode::toLower(piece) : unicode::asciiLowercased(piece);
  }
  return paragraphs::collapse_whitespace(lowered);
}

std::optional<std::uint8_t> outline_heading_level(const types::ProjectedLine& line,
                                                  std::span<const types::OutlineTarget> targets,
                                                  std::string_view text, float page_height) {
  if (targets.empty()) return std::nullopt;
  const std::string l = normalize_outline_text(text);
  if (l.empty()) return std::nullopt;
  const float tolerance = std::fmax(line.height, 8.0f) * 1.5f;
  const std::size_t n_l = unicode::codePointCount(l);
  const std::size_t breaks = count_sentence_breaks(l);
  for (const types::OutlineTarget& target : targets) {
    const std::string t = normalize_outline_text(target.title);
    if (t.empty()) continue;
    // A bookmark without a vertical position is judged by its text alone.
    if (target.top) {
      const float d = page_height - *target.top;  // from the top of the page
      // A destination off the page (or NaN) sets no condition.
      if (d >= 0 && d <= page_height && !(std::fabs(d - line.y) <= tolerance)) continue;
    }
    const std::size_t n_t = unicode::codePointCount(t);
    // A title of 10 characters allows lines up to 120, one of 50 allows 150.
    if (n_l > std::max<std::size_t>(3 * n_t, 120)) continue;
    // One break is tolerated because a numbered title such as "1. scope" contains one; with those
    // 8 characters as the title, the line may have up to 23.
    if (breaks >= 2 || (breaks == 1 && n_l > n_t + 15)) continue;
    // The prefix may run either way: the line can continue past the title, or hold only its
    // beginning. Bookmarks nested deeper than 6 give 6.
    if (l.starts_with(t) || t.starts_with(l)) return std::min(target.level, kMaxLevel);
  }
  return std::nullopt;
}

}  // namespace quorrel::markdown_layout::headings
