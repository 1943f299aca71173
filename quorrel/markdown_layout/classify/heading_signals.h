// Whether a line of a region stands as a heading by what the document says of it (a heading tag,
// a bookmark, a contents title) or by its font size, and at which level.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "quorrel/markdown_layout/headings/body_size.h"
#include "quorrel/types/outline.h"
#include "quorrel/types/projected_line.h"
#include "quorrel/types/structure.h"

namespace quorrel::markdown_layout::classify {

// What a region's walk knows of the page and the document when it judges a line.
struct HeadingContext {
  std::span<const types::StructNode> struct_nodes;
  std::span<const types::OutlineTarget> outline;
  std::span<const headings::HeadingSize> heading_map;
  float page_height = 0;
  bool toc_page = false;  // only the first contents title heads a contents page
};

struct HeadingSignals {
  bool candidate = false;   // a heading by tag, bookmark, first contents title or size
  std::uint8_t level = 1;   // 1 to 6
  bool suppressed = false;  // a contents page's line other than its first title: no size, bookmark or bold heading
  bool toc_title = false;   // the text is a contents title
};

// `t` is the line's trimmed text, `previous` the open paragraph's last line or the open list's
// line. A line sized like a mapped heading size (within 0.6) is no heading when it is a caption,
// figure or table text, more than 140 characters, a credit line, or a line that reads on from the
// previous one (a lower-case start or a word broken by a hyphen above, where the text flows on or
// a lower-case sentence closes while the one above stays open), or when it breaks off at a hyphen
// after ". " or ": ", or with an estimated size.
HeadingSignals heading_signals(const types::ProjectedLine& line, std::string_view t,
                               const types::ProjectedLine* previous, bool toc_title_seen,
                               const HeadingContext& context);

}  // namespace quorrel::markdown_layout::classify
