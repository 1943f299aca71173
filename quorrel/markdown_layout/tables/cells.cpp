/*
 * Turns positioned text into table cells in two ways, and judges whether a text can serve as a
 * label. Without known columns, a line's items are sorted by x, optionally cut at wide spaces
 * inside them, and merged until a gap exceeds the limit. With known column anchors, each piece
 * goes to the anchors it covers, cut at word boxes first and at estimated character positions if
 * that fails. Finished rows can then be spread over a layout with more columns.
 */
#include "quorrel/markdown_layout/tables/cells.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/numeric/numeric.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/paragraphs/collapse_whitespace.h"
#include "quorrel/markdown_layout/tables/cell_placement.h"
#include "quorrel/markdown_layout/tables/text_append.h"
#include "quorrel/markdown_layout/tables/value_label.h"
#include "quorrel/projection/projected_lines.h"

namespace quorrel::markdown_layout::tables {

namespace unicode = zyvocr::base::unicode;
namespace numeric = zyvocr::base::numeric;
using paragraphs::collapse_whitespace;
using projection::is_bold_item;

namespace {

// Serves both to decide which anchors a piece covers and how far a cut may lie from its anchor, so
// changing it shifts both tests.
constexpr float kAnchorReach = 6.0f;

// A negative or NaN width counts as zero, so the right edge never falls left of x.
float right_edge(float x, float width) { return x + std::fmax(width, 0.0f); }

std::string collapsed(std::string_view text) { return collapse_whitespace(unicode::trimWhiteSpace(text)); }

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
// Only I, V and X count, which covers the numerals of short lists.
bool is_roman_letter(char32_t c) {
  return c == U'I' || c == U'V' || c == U'X' || c == U'i' || c == U'v' || c == U'x';
}
bool is_bullet(char32_t c) {
  switch (c) {
    case U'\u2013': case U'\u2014': case U'\u2022': case U'\u2023': case U'\u2043': case U'*': case U'-':
    case U'\u25A0': case U'\u25A1': case U'\u25AA': case U'\u25B6': case U'\u25BA': case U'\u25CB':
    case U'\u25CF': case U'\u25E6': case U'\u2B9A': case U'\uF0B7':
      return true;
    default:
      return false;
  }
}

template <typename Predicate>
bool all_chars(std::u32string_view text, Predicate predicate) {
  return std::all_of(text.begin(), text.end(), predicate);
}

// An item, or the words of an item on one side of a gap wider than a cell gap.
struct ItemPart {
  std::string text;
  float x0 = 0;
  float x1 = 0;
  // Not owned: it points into the line's items, which must outlive the part, and is read for the
  // bold test.
  const types::TextItem* item = nullptr;
};

// The item cut between its verified words wherever they lie more than `gap_limit` apart: a
// producer may set two cells as one text with a wide space between them ("TOTAL     RURAL"),
// and the space decides the cells as a gap between two texts would. Whole when no gap is that
// wide or its words cannot be verified.
void add_parts(const types::TextItem& item, float gap_limit, std::vector<ItemPart>& parts) {
  const auto words = verified_words(item);
  bool cut = false;
  if (words) {
    for (std::size_t i = 1; i < words->size() && !cut; ++i) {
      const types::WordBox& before = (*words)[i - 1];
      cut = (*words)[i].get().x - right_edge(before.x, before.width) > gap_limit;
    }
  }
  // `cut` is set only when the words were verified, so the code below may dereference `words`
  // without a test.
  if (!cut) {
    parts.push_back(ItemPart{item.text, item.x, right_edge(item.x, item.width), &item});
    return;
  }
  for (std::size_t i = 0; i < words->size(); ++i) {
    const types::WordBox& word = (*words)[i];
    // The first word opens a new part without a gap test, because parts.back() may still belong to
    // the item before. With a limit of 10, words at 0 to 30 and 60 to 90 lie 30 apart and become
    // two parts.
    if (i == 0 || word.x - parts.back().x1 > gap_limit) {
      parts.push_back(ItemPart{word.text, word.x, right_edge(word.x, word.width), &item});
    } else {
      append_spaced(parts.back().text, word.text);
      parts.back().x1 = right_edge(word.x, word.width);
    }
  }
}

// A cell being filled by split_cells.
struct OpenCell {
  explicit OpenCell(float left) : x0(left), x1(left) {}

  std::string buffer;
  float x0 = 0;
  float x1 = 0;
  std::size_t chars = 0;
  std::size_t bold_chars = 0;

  void add(const ItemPart& part) {
    append_unless_spaced(buffer, part.text);
    const std::size_t n = unicode::codePointCount(part.text);
    chars += n;
    if (is_bold_item(*part.item)) bold_chars += n;
    x1 = part.x1;
  }

  // Bold needs more than half of the characters: of 10, 5 bold ones are too few (10 < 10 fails)
  // and 6 are enough (10 < 12).
  TableCell close() const { return TableCell{collapsed(buffer), x0, x1, chars > 0 && chars < 2 * bold_chars}; }
};

// The piece's text cut between its words at the word nearest each interior anchor (within 6
// points); nothing when that fails.
std::optional<std::vector<std::string>> split_at_words(const SpanPiece& piece, std::span<const float> interior) {
  const auto& words = piece.words;
  std::vector<std::size_t> splits;
  for (const float anchor : interior) {
    std::optional<std::size_t> best;
    float best_distance = 0;
    // Starts at word 1, since a cut before word 0 would leave the first part empty. A word already
    // taken is skipped, so each anchor gets its own cut and no part is empty. Words at 10, 52 and
    // 95 with anchors 50 and 100 are cut before the second and third word, 2 and 5 points off.
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (std::find(splits.begin(), splits.end(), i) != splits.end()) continue;
      const float distance = std::fabs(words[i].get().x - anchor);
      if (!best || distance < best_distance) {
        best = i;
        best_distance = distance;
      }
    }
    if (!best || best_distance > kAnchorReach) return std::nullopt;
    splits.push_back(*best);
  }
  // Cuts are found in anchor order, which need not be word order, while the loop below needs them
  // ascending. The word count is added as the end of the last part.
  std::sort(splits.begin(), splits.end());
  splits.push_back(words.size());
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (const std::size_t to : splits) {
    std::string joined;
    for (std::size_t i = from; i < to; ++i) {
      if (i > from) joined += ' ';
      joined += words[i].get().text;
    }
    parts.push_back(collapse_whitespace(joined));
    from = to;
  }
  return parts;
}

}  // namespace

std::vector<TableCell> split_cells(const types::ProjectedLine& line, bool cut_items) {
  std::vector<const types::TextItem*> items;
  for (const auto& item : line.items) {
    if (!unicode::trimWhiteSpace(item.text).empty()) items.push_back(&item);
  }
  // The total order gives NaN a fixed place, which the sort needs for a consistent comparison;
  // items at equal x keep their order in the line.
  std::stable_sort(items.begin(), items.end(),
                   [](const auto* a, const auto* b) { return numeric::totalOrderLess(a->x, b->x); });
  std::vector<TableCell> cells;
  if (items.empty()) return cells;

  // The font size sets the cell gap; without one the line height stands in, at least 1 point.
  const float gap_limit = line.font_size > 0 ? line.font_size : std::fmax(line.height, 1.0f);
  std::vector<ItemPart> parts;
  for (const types::TextItem* item : items) {
    if (cut_items) {
      add_parts(*item, gap_limit, parts);
    } else {
      parts.push_back(ItemPart{item->text, item->x, right_edge(item->x, item->width), item});
    }
  }
  OpenCell open(parts.front().x0);
  open.add(parts.front());
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const ItemPart& part = parts[i];
    // With a limit of 10, parts at 0 to 30, 35 to 60 and 90 to 110 give two cells: the gap of 5
    // joins, the gap of 30 separates. A gap equal to the limit, or a NaN one, joins too.
    if (part.x0 - open.x1 > gap_limit) {
      cells.push_back(open.close());
      open = OpenCell(part.x0);
    }
    open.add(part);
  }
  // The loop closes a cell only when the next one begins, so the last is closed here.
  cells.push_back(open.close());
  return cells;
}

// Gives one cell per anchor, in anchor order, with empty text where no piece landed. A single
// piece that cannot be placed fails the whole row, so callers never get part of one.
std::optional<std::vector<TableCell>> cells_from_pieces(std::span<const SpanPiece> pieces,
                                                        std::span<const float> anchors, bool allow_single) {
  if (pieces.empty() || (pieces.size() == 1 && !allow_single)) return std::nullopt;
  std::vector<TableCell> cells;
  for (const float anchor : anchors) cells.push_back(TableCell{"", anchor, anchor, false});

  for (const SpanPiece& piece : pieces) {
    std::vector<std::size_t> candidates;
    for (std::size_t k = 0; k < anchors.size(); ++k) {
      if (piece.x0 - kAnchorReach <= anchors[k] && anchors[k] <= piece.x1 + kAnchorReach) candidates.push_back(k);
    }
    if (candidates.empty()) return std::nullopt;
    const bool bold = is_bold_item(piece.item);
    if (candidates.size() == 1) {
      TableCell& cell = cells[candidates.front()];
      append_unless_spaced(cell.text, unicode::trimWhiteSpace(piece.text));
      cell.x1 = std::fmax(cell.x1, piece.x1);
      // One bold piece is enough here, unlike the majority that split_cells asks for.
      if (bold) cell.bold = true;
      continue;
    }
    // A piece over several columns must begin at the first of them, or its leading words would
    // belong to no column: one from 60 to 200 over anchors 100 and 150 starts 40 points early and
    // is refused.
    if (std::fabs(piece.x0 - anchors[candidates.front()]) > kAnchorReach) return std::nullopt;
    std::vector<float> interior;
    // The first anchor is the piece's own start, not a cut, so n columns need n - 1 cuts.
    for (std::size_t i = 1; i < candidates.size(); ++i) interior.push_back(anchors[candidates[i]]);

    std::optional<std::vector<std::string>> parts;
    // Cutting at n anchors takes at least n + 1 words; with fewer, or with no word near an anchor,
    // the cuts are estimated from character positions.
    if (interior.size() < piece.words.size()) parts = split_at_words(piece, interior);
    if (!parts) parts = split_text_at_x_anchors(piece.text, interior, piece.x0, piece.x1 - piece.x0);
    if (!parts) return std::nullopt;
    for (std::size_t l = 0; l < std::min(parts->size(), candidates.size()); ++l) {
      // The estimated split can yield empty pieces, and one of those rejects the row.
      if ((*parts)[l].empty()) return std::nullopt;
      TableCell& cell = cells[candidates[l]];
      append_unless_spaced(cell.text, unicode::trimWhiteSpace((*parts)[l]));
      if (bold) cell.bold = true;
    }
  }
  for (auto& cell : cells) cell.text = collapsed(cell.text);
  return cells;
}

// Accepts one to four words in at most 40 characters, surrounding white space included in that
// count, and turns away bullets, list markers and text that runs into a new sentence.
bool is_label_like(std::string_view text) {
  if (text.empty() || unicode::toCodePoints(text).size() >= 41) return false;
  const std::string_view trimmed = unicode::trimWhiteSpace(text);
  const std::u32string t = unicode::toCodePoints(trimmed);
  if (t.empty() || all_chars(t, is_bullet)) return false;

  bool marker_check = false;
  if (t.front() == U'(' && t.back() == U')') {
    const std::u32string_view inner = std::u32string_view(t).substr(1, t.size() >= 2 ? t.size() - 2 : 0);
    // Up to three digits in brackets read as a list number, so "(12)" is refused while "(2019)",
    // six characters long, passes. Empty brackets count as all digits and are refused too.
    if (all_chars(inner, is_ascii_digit)) {
      if (t.size() < 6) return false;
    } else if (t.size() == 3 && is_ascii_letter(t[1])) {
      return false;
    }
    marker_check = true;
  } else {
    marker_check = t.back() == U'.' || t.back() == U')';
  }
  if (marker_check) {
    // Without its closing mark, a body of digits, Roman letters or one letter is a list marker:
    // "12.", "iv)" and "b." are refused, "Total." is not.
    const std::u32string_view body = std::u32string_view(t).substr(0, t.size() - 1);
    if (!body.empty()) {
      if (all_chars(body, is_ascii_digit) || all_chars(body, is_roman_letter)) return false;
      if (body.size() == 1 && is_ascii_letter(body.front())) return false;
    }
  }

  std::size_t words = 0;
  bool in_word = false;
  for (const char32_t c : t) {
    const bool blank = unicode::isWhiteSpace(c);
    if (!blank && !in_word) ++words;
    in_word = !blank;
  }
  if (words < 1 || words > 4) return false;
  // Comparing bytes works because ASCII values never occur inside a longer UTF-8 sequence. "Fig.
  // A" is refused, "No. 5" passes.
  for (std::size_t i = 0; i + 2 < trimmed.size(); ++i) {
    if (trimmed[i] == '.' && trimmed[i + 1] == ' ' && trimmed[i + 2] >= 'A' && trimmed[i + 2] <= 'Z') return false;
  }
  return true;
}

// Allows longer text than is_label_like and sets no word limit, but refuses closing punctuation
// and text that reads as a value.
bool is_label_fragment(std::string_view text) {
  const std::u32string chars = unicode::toCodePoints(text);
  if (chars.empty() || chars.size() > 60) return false;
  const char32_t last = chars.back();
  if (last == U',' || last == U'.' || last == U':' || last == U';') return false;
  return is_alpha_dominant(text) && !is_value_like(text);
}

// Cells A and B with columns 0 and 2 in a layout of 4 give A, blank, B, blank. A column outside
// the layout is dropped, and of two cells sent to one column the later stays.
std::vector<blocks::Cell> pad_row_to_layout(std::span<const blocks::Cell> cells, std::span<const std::size_t> columns,
                                            std::size_t column_count) {
  std::vector<blocks::Cell> row(column_count);
  for (std::size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
    if (columns[i] < column_count) row[columns[i]] = cells[i];
  }
  return row;
}

}  // namespace quorrel::markdown_layout::tables
