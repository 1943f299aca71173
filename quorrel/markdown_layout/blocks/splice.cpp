/*
 * Works in three stages on paragraphs: a paragraph is built from accumulated lines, a word split
 * between neighbouring blocks is rejoined, and text cut by a page break is carried back to the
 * earlier page. Both joins touch only paragraphs with neither bold nor italic set, and they edit
 * the earlier paragraph in place.
 */
#include "quorrel/markdown_layout/blocks/splice.h"

#include <utility>

#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/inline/escape.h"
#include "quorrel/markdown_layout/paragraphs/dehyphenate.h"
#include "quorrel/markdown_layout/paragraphs/letters.h"
#include "quorrel/markdown_layout/tables/run_geometry.h"

namespace quorrel::markdown_layout::blocks {
namespace {

// Null for other block types and for a wholly bold or italic paragraph, whose flags would
// otherwise spread over the joined text.
Paragraph* plain_paragraph(Block& block) {
  auto* p = std::get_if<Paragraph>(&block);
  return p != nullptr && !p->bold && !p->italic ? p : nullptr;
}

}  // namespace

std::vector<PositionedBlock> splice_soft_hyphens(std::vector<PositionedBlock> blocks) {
  std::vector<PositionedBlock> out;
  out.reserve(blocks.size());
  for (PositionedBlock& block : blocks) {
    // Looks at the last block kept, not the last one read, so a paragraph that has just been
    // joined can take the next one too.
    Paragraph* earlier = out.empty() ? nullptr : plain_paragraph(out.back().block);
    Paragraph* later = plain_paragraph(block.block);
    if (earlier == nullptr || later == nullptr || !paragraphs::is_soft_hyphen_break(earlier->text, later->text)) {
      out.push_back(std::move(block));
      continue;
    }
    // Whitespace after the hyphen goes first, so that the byte removed next is not a space.
    earlier->text.resize(zyvocr::base::unicode::trimTrailing(earlier->text, zyvocr::base::unicode::isWhiteSpace).size());
    earlier->text.pop_back();  // the hyphen
    earlier->text += later->text;
    std::optional<types::Rect>& box = out.back().bbox;
    // A later paragraph without a box leaves the earlier box as it was.
    if (block.bbox) box = tables::unite_boxes(box, *block.bbox);
  }
  return out;
}

bool join_across_page_break(std::vector<PositionedBlock>& earlier, std::vector<PositionedBlock>& later) {
  if (earlier.empty() || later.empty()) return false;
  Paragraph* before = plain_paragraph(earlier.back().block);
  const Paragraph* after = plain_paragraph(later.front().block);
  if (before == nullptr || after == nullptr || paragraphs::ends_sentence_final(before->text)) return false;
  const auto first = paragraphs::first_char(zyvocr::base::unicode::trimLeading(after->text, zyvocr::base::unicode::isWhiteSpace));
  // Text with no first character after trimming is not joined.
  if (!first || !paragraphs::is_lowercase_start(*first)) return false;
  paragraphs::dehyphenate_join(before->text, after->text, after->text);
  // Erased only after the join, because `after` points into this element.
  later.erase(later.begin());
  return true;
}

Paragraph paragraph_from_accum(paragraphs::ParaAccum accum) {
  // Lines of mixed emphasis carry their marks in the rendered text already, so both flags stay
  // false and nothing is wrapped twice.
  if (!accum.emphasis) return Paragraph{std::move(accum.rendered), false, false};
  return Paragraph{inline_md::escape_inline(accum.text), accum.emphasis->bold, accum.emphasis->italic};
}

}  // namespace quorrel::markdown_layout::blocks
