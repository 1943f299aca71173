// The inline style of text items and the style questions asked about a whole line.
#pragma once

#include <optional>
#include <span>

#include "quorrel/types/projected_line.h"
#include "quorrel/types/text_item.h"

namespace quorrel::markdown_layout::inline_md {

struct InlineStyle {
  bool bold = false;
  bool italic = false;
  bool code = false;
  bool strikethrough = false;
  bool operator==(const InlineStyle&) const = default;
};

// Bold and italic by the font's style (projection::font_style), code by projection::is_mono_item;
// struck through when a rule crosses the item.
InlineStyle item_style(const types::TextItem& item);

// The item's text is empty once Unicode white space is trimmed.
bool is_blank_item(const types::TextItem& item);

// The line has a non-blank item and every non-blank item is bold and not monospaced.
bool line_all_bold(const types::ProjectedLine& line);

// The style all non-blank items share; nothing when there is none, when two differ, or when any
// of them carries a link.
std::optional<InlineStyle> line_uniform_style(std::span<const types::TextItem> items);

}  // namespace quorrel::markdown_layout::inline_md
