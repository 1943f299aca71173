// The document's typographic signals: the body font size (the size that carries the running text)
// and the heading map (up to six sizes above it, each with a heading level), both derived once
// from the lines of all pages.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorrel/markdown_layout/headings/page_source.h"
#include "quorrel/types/parsed_page.h"
#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::headings {

// One heading size of the map; level 1 is the largest size.
struct HeadingSize {
  float size = 0;
  std::uint8_t level = 0;

  bool operator==(const HeadingSize&) const = default;
};

// Sizes from largest to smallest, levels 1, 2, ... in that order; at most six.
using HeadingMap = std::vector<HeadingSize>;

// The size all size comparisons of the Markdown layout use for a line.
inline float line_size(const types::ProjectedLine& line) { return line.font_size; }

// The level of the first entry of `heading_map`, in map order, whose size differs from `size` by
// less than 0.6: the heading level a line of that size takes; nothing when no entry is that close.
std::optional<std::uint8_t> mapped_heading_level(std::span<const HeadingSize> heading_map, float size);

// The group of a size: hundredths, rounded half away from zero, saturated to 0 and 2^32 - 1 (NaN
// gives 0), so two sizes that agree to 0.01 share a group.
std::uint32_t size_key(float size);

// The largest size that carries at least half as much text (characters, at least 1 per line) as
// the most common size, over the lines of positive size that read upright on their page
// (page_turn.h); 0 without any. With QUORREL_DEBUG_MD set (read at every call) writes one
// "[MD body-size]" line with the six heaviest sizes.
float compute_body_size(const PageSource& pages);
inline float compute_body_size(std::span<const types::ParsedPage> pages) { return compute_body_size(PageSource(pages)); }

// The sizes above `body_size` (by more than 0.5, or 1.5 for estimated sizes) of lines reading
// upright on their page that are neither captions nor figure or table text, where the size's lines
// (texts repeated three or more times left out) have at least 10 visible characters (or are all
// numbered titles, "1 Formulas"), at least half of them letters, and 5 to 200 visible characters a
// line on average; the six largest get levels.
// Reads the pages twice.
HeadingMap build_heading_map(const PageSource& pages, float body_size);
inline HeadingMap build_heading_map(std::span<const types::ParsedPage> pages, float body_size) {
  return build_heading_map(PageSource(pages), body_size);
}

// The comparison key of a repeated text: white-space runs as one space, trimmed, lower-cased.
std::string normalize_repeat_key(std::string_view text);

}  // namespace quorrel::markdown_layout::headings
