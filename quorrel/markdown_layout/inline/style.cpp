/*
 * Reads the inline style of single items and reduces a line to one answer about it. Both line
 * checks skip blank items, so a space set in another font changes nothing, and a line of blanks
 * alone gives false or no style.
 */
#include "quorrel/markdown_layout/inline/style.h"

#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/inline/links.h"
#include "quorrel/projection/font_style.h"
#include "quorrel/projection/projected_lines.h"

namespace quorrel::markdown_layout::inline_md {

InlineStyle item_style(const types::TextItem& item) {
  const projection::FontStyle font = projection::font_style(item);
  return {.bold = font.bold,
          .italic = font.italic,
          .code = projection::is_mono_item(item),
          .strikethrough = item.strikethrough};
}

bool is_blank_item(const types::TextItem& item) { return zyvocr::base::unicode::trimWhiteSpace(item.text).empty(); }

bool line_all_bold(const types::ProjectedLine& line) {
  bool any = false;
  for (const types::TextItem& item : line.items) {
    if (is_blank_item(item)) continue;
    if (!projection::is_bold_item(item) || projection::is_mono_item(item)) return false;
    any = true;
  }
  return any;
}

std::optional<InlineStyle> line_uniform_style(std::span<const types::TextItem> items) {
  std::optional<InlineStyle> common;
  for (const types::TextItem& item : items) {
    if (is_blank_item(item)) continue;
    // A link rules out a shared style even when all styles agree: render_line_inline writes such a
    // line as one span of its text, which would lose the target.
    if (has_link(item)) return std::nullopt;
    const InlineStyle style = item_style(item);
    if (common && !(*common == style)) return std::nullopt;
    common = style;
  }
  return common;
}

}  // namespace quorrel::markdown_layout::inline_md
