#include "quorrel/markdown_layout/inline/style.h"

#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/inline/links.h"
#include "quorrel/projection/projected_lines.h"

namespace quorrel::markdown_layout::inline_md {

namespace {
constexpr std::int32_t kSymbolicFontFlag = 4;
constexpr std::int32_t kItalicFontFlag = 64;

// A symbol font's italic flag tells the slant of its glyphs, not emphasis: TeX's bullet comes from
// the slanted math symbol font (CMSY), and the item it starts is no italic text.
bool italic_flag(std::optional<std::int32_t> flags) {
  return flags && (*flags & kItalicFontFlag) != 0 && (*flags & kSymbolicFontFlag) == 0;
}
}  // namespace

InlineStyle item_style(const types::TextItem& item) {
  InlineStyle style;
  style.bold = projection::is_bold_item(item);
  style.italic = italic_flag(item.fontFlags) ||
                 (item.fontName && (item.fontName->find("Italic") != std::string::npos ||
                                    item.fontName->find("Oblique") != std::string::npos));
  style.code = projection::is_mono_item(item);
  style.strikethrough = item.strikethrough;
  return style;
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
    if (has_link(item)) return std::nullopt;
    const InlineStyle style = item_style(item);
    if (common && !(*common == style)) return std::nullopt;
    common = style;
  }
  return common;
}

}  // namespace quorrel::markdown_layout::inline_md
