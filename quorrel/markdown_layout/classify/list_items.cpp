#include "quorrel/markdown_layout/classify/list_items.h"

#include <array>

#include "base/numeric/numeric.h"
#include "quorrel/markdown_layout/inline/escape.h"
#include "quorrel/markdown_layout/inline/render.h"
#include "quorrel/markdown_layout/inline/style.h"
#include "quorrel/markdown_layout/paragraphs/collapse_whitespace.h"

namespace quorrel::markdown_layout::classify {
namespace {

constexpr float kIndentPerLevel = 12.0f;
constexpr std::array<std::string_view, 4> kMarkerWrappers = {"***", "**", "*", "`"};

}  // namespace

std::string list_item_text(const types::ProjectedLine& line, std::string_view marker, std::string_view body) {
  if (const auto style = inline_md::line_uniform_style(line.items)) {
    return inline_md::render_span(paragraphs::collapse_whitespace(body), *style);
  }
  const std::string rendered = inline_md::render_line_inline(line);
  for (const std::string_view wrap : kMarkerWrappers) {
    const std::string prefix = std::string(wrap) + std::string(marker) + std::string(wrap) + " ";
    if (rendered.starts_with(prefix)) return rendered.substr(prefix.size());
  }
  const std::string plain = std::string(marker) + " ";
  if (rendered.starts_with(plain)) return rendered.substr(plain.size());
  return inline_md::escape_inline(paragraphs::collapse_whitespace(body));
}

std::uint8_t list_depth(float indent, float list_base) {
  return zyvocr::base::numeric::roundedSaturatingCast<std::uint8_t>((indent - list_base) / kIndentPerLevel);
}

}  // namespace quorrel::markdown_layout::classify
