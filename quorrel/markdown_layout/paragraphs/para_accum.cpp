#include "quorrel/markdown_layout/paragraphs/para_accum.h"

#include "quorrel/markdown_layout/inline/style.h"

namespace quorrel::markdown_layout::paragraphs {

std::optional<Emphasis> line_emphasis(const types::ProjectedLine& line) {
  const auto style = inline_md::line_uniform_style(line.items);
  if (!style || style->strikethrough) return std::nullopt;
  return Emphasis{style->bold, style->italic};
}

std::optional<Emphasis> merge_emphasis(const std::optional<Emphasis>& paragraph, const std::optional<Emphasis>& line) {
  if (paragraph && line && *paragraph == *line) return paragraph;
  return std::nullopt;
}

}  // namespace quorrel::markdown_layout::paragraphs
