/*
 * Works out the emphasis of one line and folds it into that of the paragraph.
 */
#include "quorrel/markdown_layout/paragraphs/para_accum.h"

#include "quorrel/markdown_layout/inline/math_runs.h"
#include "quorrel/markdown_layout/inline/style.h"

namespace quorrel::markdown_layout::paragraphs {

std::optional<Emphasis> line_emphasis(const types::ProjectedLine& line) {
  // A display formula is written as it renders, never as emphasised text.
  if (inline_md::display_formula(line)) return std::nullopt;
  const auto style = inline_md::line_uniform_style(line.items);
  if (!style || style->strikethrough) return std::nullopt;
  return Emphasis{style->bold, style->italic};
}

// Once the result is nothing it stays so, whatever lines follow; a paragraph must therefore start
// from its first line's emphasis, not from an empty one.
std::optional<Emphasis> merge_emphasis(const std::optional<Emphasis>& paragraph, const std::optional<Emphasis>& line) {
  if (paragraph && line && *paragraph == *line) return paragraph;
  return std::nullopt;
}

}  // namespace quorrel::markdown_layout::paragraphs
