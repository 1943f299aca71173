/*
 * Picks between two readings of the same lines by counting filled cells, with a handicap in favour
 * of the ruled one. Ruled runs are judged first, while the text runs are all still intact; text
 * runs then fill the places left free. The survivors are sorted by first line, and their wrapped
 * rows are folded last, so folding does not affect the counts that decided the choice.
 */
#include "quorrel/markdown_layout/tables/run_merge.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/tables/run_geometry.h"
#include "quorrel/markdown_layout/tables/value_label.h"

namespace quorrel::markdown_layout::tables {

namespace unicode = zyvocr::base::unicode;

namespace {

// Ends are exclusive: runs 3 to 7 and 7 to 9 touch but do not overlap.
bool overlap(const TableRun& a, const TableRun& b) { return a.first_line < b.end_line && b.first_line < a.end_line; }

bool blank(const blocks::Cell& cell) { return unicode::trimWhiteSpace(cell.text).empty(); }

std::size_t filled_cells(const blocks::Table& table) {
  std::size_t filled = 0;
  const auto count = [&](const std::vector<blocks::Cell>& row) {
    filled += static_cast<std::size_t>(std::count_if(row.begin(), row.end(), [](const auto& c) { return !blank(c); }));
  };
  if (table.header) count(*table.header);
  for (const auto& row : table.rows) count(row);
  return filled;
}

// A table with a body whose first row has two cells or more.
bool proper(const TableRun& run) {
  const auto* table = std::get_if<blocks::Table>(&run.block);
  return table != nullptr && !table->rows.empty() && table->rows.front().size() >= 2;
}

std::size_t ruled_score(const TableRun& run) {
  const auto* table = std::get_if<blocks::Table>(&run.block);
  // The score a text table must reach to win: 10 filled ruled cells ask for 24. A ruled run
  // without a table asks for just 4.
  return table == nullptr ? 4 : 2 * filled_cells(*table) + 4;
}

bool keep_ruled(const TableRun& ruled, const std::vector<TableRun>& text) {
  if (text.empty()) return true;
  const auto* table = std::get_if<blocks::Table>(&ruled.block);
  if (table != nullptr && (table->rows.empty() || table->rows.front().size() < 2)) {
    // A ruled table without a body, or with a one-column first row, loses to any overlapping
    // proper text table, whatever the counts.
    const bool displaced = std::any_of(text.begin(), text.end(), [&](const TableRun& t) {
      return proper(t) && overlap(ruled, t);
    });
    if (displaced) return false;
  }
  const std::size_t score = ruled_score(ruled);
  // Text runs are weighed one by one, not added up: two of 12 filled cells do not displace a ruled
  // score of 24.
  return std::none_of(text.begin(), text.end(), [&](const TableRun& t) {
    const auto* text_table = std::get_if<blocks::Table>(&t.block);
    return text_table != nullptr && overlap(ruled, t) && filled_cells(*text_table) >= score;
  });
}

// A position of `row` reads as a new sentence after the same position of `prev`.
bool starts_sentence(std::string_view prev, std::string_view text) {
  const std::string_view before = unicode::trimTrailing(prev, unicode::isWhiteSpace);
  if (before.empty() || (before.back() != '.' && before.back() != '!' && before.back() != '?')) return false;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto c = unicode::decodeUTF8(text, at);
    // The first letter decides, after digits and punctuation: below "See note.", the text "(2)
    // Applies" starts a sentence and "(2) applies" does not. Text without letters is no new
    // sentence.
    if (c && unicode::isAlphabetic(*c)) return unicode::isUppercase(*c);
  }
  return false;
}

bool folds_into(const std::vector<blocks::Cell>& prev, const std::vector<blocks::Cell>& row) {
  if (prev.size() != row.size() || row.size() < 2) return false;
  // The empty first cell marks a possible continuation, and the row above must have a label to own
  // it.
  if (!blank(row.front()) || blank(prev.front())) return false;
  bool any = false;
  bool continues = false;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (blank(row[i])) continue;
    any = true;
    // A filled cell under an empty one, or one that reads as a value, marks a row of its own and
    // stops the fold.
    if (blank(prev[i]) || is_value_like(unicode::trimWhiteSpace(row[i].text))) return false;
    // One continuing cell is enough; other cells of the row may start new sentences.
    if (!starts_sentence(prev[i].text, row[i].text)) continues = true;
  }
  return any && continues;
}

void fold(std::vector<blocks::Cell>& prev, const std::vector<blocks::Cell>& row) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    const std::string_view text = unicode::trimWhiteSpace(row[i].text);
    if (text.empty()) continue;
    // Indexing prev by row's positions relies on folds_into having checked equal lengths.
    prev[i].text += ' ';
    prev[i].text += text;
    if (row[i].bbox) prev[i].bbox = unite_boxes(prev[i].bbox, *row[i].bbox);
  }
}

}  // namespace

void fold_wrapped_rows(blocks::Table& table) {
  if (table.rows.size() < 2) return;
  const auto labelled = static_cast<std::size_t>(
      std::count_if(table.rows.begin(), table.rows.end(), [](const auto& row) { return !row.empty() && !blank(row.front()); }));
  // With few labels an empty first cell says little about wrapping: 2 labelled rows of 5 leave the
  // table as it is, 3 of 5 allow folding.
  if (2 * labelled < table.rows.size()) return;
  std::vector<std::vector<blocks::Cell>> rows;
  for (auto& row : table.rows) {
    // The comparison is with the row as folded so far, so a cell wrapped over three lines collects
    // both continuations. The first body row has nothing above it here and is kept, even under a
    // header.
    if (!rows.empty() && folds_into(rows.back(), row)) {
      fold(rows.back(), row);
      continue;
    }
    rows.push_back(std::move(row));
  }
  table.rows = std::move(rows);
}

std::vector<TableRun> merge_table_runs(std::vector<TableRun> ruled, std::vector<TableRun> text) {
  std::vector<TableRun> out;
  for (TableRun& run : ruled) {
    if (keep_ruled(run, text)) out.push_back(std::move(run));
  }
  for (TableRun& run : text) {
    // The list already includes accepted text runs, so of two overlapping text runs the earlier in
    // the input wins.
    const bool taken = std::any_of(out.begin(), out.end(), [&](const TableRun& kept) { return overlap(kept, run); });
    if (!taken) out.push_back(std::move(run));
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const TableRun& a, const TableRun& b) { return a.first_line < b.first_line; });
  for (TableRun& run : out) {
    if (auto* table = std::get_if<blocks::Table>(&run.block)) fold_wrapped_rows(*table);
  }
  return out;
}

}  // namespace quorrel::markdown_layout::tables
