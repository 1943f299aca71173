/*
 * Judges from letter case, punctuation and spacing whether text was cut out of running sentences.
 * The row test walks neighbouring filled cells, asking continues_sentence about their text and
 * close_cut about the space between them. rows_read_as_prose takes a vote over such rows, and
 * run_reads_as_prose feeds it the rows of a finished table. reads_as_sentence stands apart and
 * judges a single line. ProseCell only views the text of the cells it is made from, so those cells
 * must stay alive and unchanged while it is in use.
 */
#include "quorrel/markdown_layout/tables/prose.h"

#include <algorithm>
#include <cmath>
#include <variant>

#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/paragraphs/dehyphenate.h"
#include "quorrel/markdown_layout/paragraphs/letters.h"
#include "quorrel/markdown_layout/tables/value_label.h"
#include "quorrel/markdown_layout/tables/words.h"

namespace quorrel::markdown_layout::tables {

namespace unicode = zyvocr::base::unicode;

namespace {

constexpr std::size_t kSentenceWords = 3;  // fewer words make a label ("Total:", "Continued", "a | b")
constexpr float kGutterHeights = 1.5f;     // review/markdown/ocr-phototest.pdf: word gaps of 1.07 line heights

bool filled(std::string_view text) { return !unicode::trimWhiteSpace(text).empty(); }

bool begins_lower_case(std::string_view text) {
  const auto c = paragraphs::first_char(unicode::trimLeading(text, unicode::isWhiteSpace));
  return c && paragraphs::is_lowercase_start(*c);
}

// Whether the cut between two cells is no column gutter: they lie closer than one and a half line
// heights (a recogniser's text layer spaces its words up to a line height apart), or where either
// lies is not known.
bool close_cut(const ProseCell& left, const ProseCell& right, float line_height) {
  if (!left.x1 || !right.x0) return true;
  // The negated comparison makes a NaN distance count as close. At line height 10 a gap of 15 is a
  // gutter and one of 14 is not.
  return !(*right.x0 - *left.x1 >= kGutterHeights * std::fmax(line_height, 1.0f));
}

std::size_t filled_count(std::span<const ProseCell> cells) {
  return static_cast<std::size_t>(std::count_if(cells.begin(), cells.end(), [](const ProseCell& c) { return filled(c.text); }));
}

}  // namespace

bool continues_sentence(std::string_view left, std::string_view right) {
  const auto end = paragraphs::last_char(unicode::trimTrailing(left, unicode::isWhiteSpace));
  return end && (is_letter(*end) || *end == U',') && begins_lower_case(right);
}

bool row_reads_as_prose(std::span<const ProseCell> cells, float line_height) {
  std::size_t words = 0;
  std::size_t cuts = 0;
  std::size_t inside = 0;
  const ProseCell* last = nullptr;
  for (const ProseCell& cell : cells) {
    // Blank cells are passed over, so a cut next to one is measured between the filled cells on
    // both sides of it.
    if (!filled(cell.text)) continue;
    words += white_space_words(cell.text).size();
    if (last != nullptr) {
      ++cuts;
      if (continues_sentence(last->text, cell.text) && close_cut(*last, cell, line_height)) ++inside;
    }
    last = &cell;
  }
  // Past this point at least two cells were filled, so `last` is not null below.
  if (words < kSentenceWords || cuts == 0) return false;
  // One sentence cut out of one is enough (2 > 1), but one out of two is not (2 > 2 fails) unless
  // the last cell ends in a broken word.
  return 2 * inside > cuts || (inside > 0 && paragraphs::ends_broken_word(last->text));
}

bool reads_as_sentence(std::string_view text) {
  const std::vector<std::string_view> words = white_space_words(text);
  if (words.size() < kSentenceWords) return false;
  const auto end = paragraphs::last_char(words.back());
  if (!end || !(*end == U'.' || *end == U'!' || *end == U'?' || *end == U':')) return false;
  std::size_t lower = 0;
  // The first word is left out because a sentence normally opens with a capital.
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (begins_lower_case(words[i])) ++lower;
  }
  // "See the notes below." has 3 lower-case words of 3 and passes; "See Table Four below." has 1
  // of 3 and fails, as 2 < 3.
  return 2 * lower >= words.size() - 1;
}

std::vector<ProseCell> prose_cells(std::span<const TableCell> cells) {
  std::vector<ProseCell> out;
  for (const TableCell& c : cells) out.push_back(ProseCell{c.text, c.x0, c.x1});
  return out;
}

std::vector<ProseCell> prose_cells(std::span<const blocks::Cell> cells) {
  std::vector<ProseCell> out;
  for (const blocks::Cell& c : cells) {
    if (c.bbox) {
      out.push_back(ProseCell{c.text, c.bbox->x, c.bbox->x + std::fmax(c.bbox->width, 0.0f)});
    } else {
      // Without a box the extents stay empty, and close_cut then treats the cuts beside this cell
      // as close.
      out.push_back(ProseCell{c.text, std::nullopt, std::nullopt});
    }
  }
  return out;
}

bool rows_read_as_prose(std::span<const std::pair<std::vector<ProseCell>, float>> rows) {
  std::size_t counted = 0;
  std::size_t prose = 0;
  for (const auto& [cells, height] : rows) {
    // A row with fewer than two filled cells has no cut to judge, so it does not weigh in the
    // vote.
    if (filled_count(cells) < 2) continue;
    ++counted;
    if (row_reads_as_prose(cells, height)) ++prose;
  }
  return counted > 0 && 2 * prose >= counted;
}

bool run_reads_as_prose(const TableRun& run) {
  const auto* table = std::get_if<blocks::Table>(&run.block);
  if (table == nullptr) return false;
  std::vector<std::pair<std::vector<ProseCell>, float>> rows;
  const auto add = [&](const std::vector<blocks::Cell>& row) {
    // The tallest box sets the row's height. With no boxes it stays 0, which close_cut raises to
    // 1.
    float height = 0;
    for (const blocks::Cell& c : row) {
      if (c.bbox) height = std::fmax(height, c.bbox->height);
    }
    rows.emplace_back(prose_cells(row), height);
  };
  if (table->header) add(*table->header);
  for (const auto& row : table->rows) add(row);
  return rows_read_as_prose(rows);
}

}  // namespace quorrel::markdown_layout::tables
