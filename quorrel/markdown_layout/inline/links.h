// Links inside a line: the stretches of an item's text under one link target, read from the
// targets extraction puts on the item's words, and the join of a link that a line break cuts in
// two (a URL broken over two lines by pdflatex), so that it stays one link.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quorrel/types/projected_line.h"
#include "quorrel/types/text_item.h"

namespace quorrel::markdown_layout::inline_md {

// A stretch of an item's text (trimmed, never empty) under one link target, or under none.
struct LinkedPiece {
  std::string_view text;
  const std::string* link = nullptr;  // the target, or none
  bool glued = false;                 // no white space between it and the stretch before it
};

// Both targets absent, or both present and equal.
bool same_link(const std::string* a, const std::string* b);

// The item or one of its words carries a link target.
bool has_link(const types::TextItem& item);

// The item's text cut where the targets of its words change, in text order. A word its text no
// longer shows as it was (a bullet glyph replaced) joins the stretch before it; an item whose
// words carry no target is one stretch under the item's own target.
std::vector<LinkedPiece> linked_pieces(const types::TextItem& item);

// Link text cut into the punctuation before it, the words, and the punctuation after it. A link
// lands on whole words, and a word takes the comma or bracket set against it, which the link did
// not cover: sentence punctuation after the words, a bracket or quote pair around all of them,
// and an opening or closing bracket or quote without its partner inside them stay outside. Text that spells part of the target (a URL) is kept
// whole.
struct LinkText {
  std::string_view before;
  std::string_view words;
  std::string_view after;
};
LinkText split_link_punctuation(std::string_view text, std::string_view url);

// Appends a continuation line's Markdown (`rendered`, as render_line_inline wrote it) to
// `accumulated`, whose last line is `previous`. When `previous` ends and `line` starts under the
// same allowed link target, the two halves become one link: joined without a space when together
// they spell part of the target (a URL broken at the line's end), without the hyphen of a word
// broken by one, with one space otherwise. Any
// other continuation goes through the hyphen-aware join of paragraphs, `plain` (white space
// collapsed) deciding it.
void append_line_continuation(std::string& accumulated, const types::ProjectedLine& previous,
                              const types::ProjectedLine& line, std::string_view plain, std::string_view rendered);

}  // namespace quorrel::markdown_layout::inline_md
