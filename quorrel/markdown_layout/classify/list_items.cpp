#include "quorrel/markdown_layout/classify/list_items.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/inline/escape.h"
#include "quorrel/markdown_layout/inline/render.h"
#include "quorrel/markdown_layout/inline/style.h"
#include "quorrel/markdown_layout/lists/ordered.h"
#include "quorrel/markdown_layout/paragraphs/collapse_whitespace.h"

namespace quorrel::markdown_layout::classify {
namespace {

// Markdown shows at most this many levels below the outermost one.
constexpr std::size_t kDeepestLevel = 6;
constexpr std::array<std::string_view, 4> kMarkerWrappers = {"***", "**", "*", "`"};

// The style the words of an item with a bullet glyph show. A run of text keeps the font of its
// first character, so an item opening with the glyph carries the glyph's font (a symbol font,
// slanted by design) over the words set after it: its style is no evidence of theirs, and only the
// line's other items speak for them. A hyphen typed as the marker is set in the text's own font.
std::optional<inline_md::InlineStyle> bullet_body_style(const types::ProjectedLine& line, std::string_view marker) {
  std::vector<types::TextItem> rest;
  bool opening = true;
  for (const types::TextItem& item : line.items) {
    if (inline_md::is_blank_item(item)) continue;
    const bool holds_marker = opening && zyvocr::base::unicode::trimLeading(item.text, zyvocr::base::unicode::isWhiteSpace)
                                             .starts_with(marker);
    opening = false;
    if (!holds_marker) rest.push_back(item);
  }
  if (rest.empty()) return std::nullopt;
  return inline_md::line_uniform_style(rest);
}

}  // namespace

std::string list_item_text(const types::ProjectedLine& line, std::string_view marker, std::string_view body) {
  const bool bullet = zyvocr::base::unicode::codePointCount(marker) == 1 && marker != "-";
  const auto style = bullet ? bullet_body_style(line, marker) : inline_md::line_uniform_style(line.items);
  if (style) return inline_md::render_span(paragraphs::collapse_whitespace(body), *style);
  const std::string rendered = inline_md::render_line_inline(line);
  for (const std::string_view wrap : kMarkerWrappers) {
    const std::string prefix = std::string(wrap) + std::string(marker) + std::string(wrap) + " ";
    if (rendered.starts_with(prefix)) return rendered.substr(prefix.size());
  }
  const std::string plain = std::string(marker) + " ";
  if (rendered.starts_with(plain)) return rendered.substr(plain.size());
  return inline_md::escape_inline(paragraphs::collapse_whitespace(body));
}

std::uint8_t nest_list_item(std::vector<float>& levels, float indent) {
  if (levels.empty()) {
    levels.push_back(indent);
    return 0;
  }
  if (std::isnan(indent)) return static_cast<std::uint8_t>(std::min<std::size_t>(levels.size() - 1, kDeepestLevel));
  while (levels.size() > 1 && indent < levels.back() - lists::kSameLevelIndent) levels.pop_back();
  if (indent > levels.back() + lists::kSameLevelIndent && levels.size() <= kDeepestLevel) levels.push_back(indent);
  return static_cast<std::uint8_t>(levels.size() - 1);
}

}  // namespace quorrel::markdown_layout::classify
