/*
 * Checks how much of the source text a table run still carries. One function compares character
 * totals and another finds lines whose words are missing from the cells; both read the cells
 * through for_each_cell_text, so interstitial text counts as kept. A separate helper counts the
 * runs that detection yields.
 */
#include "quorrel/markdown_layout/tables/line_accounting.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/tables/text_entry.h"
#include "quorrel/markdown_layout/tables/words.h"

namespace quorrel::markdown_layout::tables {

namespace unicode = zyvocr::base::unicode;

namespace {

// Calls `visit` with the text of every cell of a table run: header, body rows, interstitial.
template <typename Visit>
void for_each_cell_text(const blocks::Table& table, const TableRun& run, Visit visit) {
  if (table.header) {
    for (const blocks::Cell& cell : *table.header) visit(cell.text);
  }
  for (const auto& row : table.rows) {
    for (const blocks::Cell& cell : row) visit(cell.text);
  }
  for (const blocks::Cell& cell : run.interstitial) visit(cell.text);
}

}  // namespace

std::optional<float> run_text_kept(const TableRun& run, std::span<const types::ProjectedLine> lines) {
  const auto* table = std::get_if<blocks::Table>(&run.block);
  // An empty or out-of-range span has no meaningful ratio, so the result is empty rather than 0.
  if (table == nullptr || run.first_line >= run.end_line || run.end_line > lines.size()) return std::nullopt;
  std::size_t source = 0;
  for (std::size_t i = run.first_line; i < run.end_line; ++i) source += non_white_space_count(lines[i].text);
  if (source == 0) return std::nullopt;
  std::size_t kept = 0;
  for_each_cell_text(*table, run, [&](const std::string& text) { kept += non_white_space_count(text); });
  // Cells with 38 characters for 40 in the lines give 0.95. Nothing caps the ratio, so it exceeds
  // 1 when the cells hold more text than the lines.
  return static_cast<float>(kept) / static_cast<float>(source);
}

std::vector<std::size_t> lines_left_out(const TableRun& run, std::span<const types::ProjectedLine> lines) {
  std::vector<std::size_t> left_out;
  const auto* table = std::get_if<blocks::Table>(&run.block);
  if (table == nullptr) return left_out;
  // Remaining occurrences of each cell word; a word is dropped once it has none left.
  std::unordered_map<std::string_view, std::size_t> unclaimed;
  // The map's keys are views, so the cell texts must stay unchanged while it is in use.
  for_each_cell_text(*table, run, [&](const std::string& text) {
    for (const std::string_view word : white_space_words(text)) ++unclaimed[word];
  });
  const std::size_t end = std::min(run.end_line, lines.size());
  for (std::size_t i = run.first_line; i < end; ++i) {
    bool taken = false;
    // One matching word is enough to count the line as taken, but the loop goes on so that the
    // line uses up all its words. If the cells hold "Total" once, the first line with it claims
    // it, and a later line reading just "Total" is left out.
    for (const std::string_view word : white_space_words(lines[i].text)) {
      const auto found = unclaimed.find(word);
      if (found == unclaimed.end()) continue;
      taken = true;
      if (--found->second == 0) unclaimed.erase(found);
    }
    if (!taken && !unicode::trimWhiteSpace(lines[i].text).empty()) left_out.push_back(i);
  }
  return left_out;
}

std::size_t count_text_table_runs(std::span<const types::ProjectedLine> lines) {
  return detect_tables_impl(lines, false).size();
}

}  // namespace quorrel::markdown_layout::tables
