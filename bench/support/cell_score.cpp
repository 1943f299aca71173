/*
 * Scores table rows by reducing each one to a multiset of its collapsed, non-empty cell texts and
 * counting what two multisets have in common. scoreCells takes its row pairing from matchRows and
 * adds up the shared cells of each pair, while unmatchedCells lists what one pair fails to share.
 * joinHeaderRows, foldQuotes and layoutTextRows prepare rows or cells for that comparison. No
 * state is kept between calls.
 */
#include "bench/support/cell_score.h"

#include <algorithm>
#include <map>

#include "quorrel/markdown_layout/paragraphs/collapse_whitespace.h"

namespace zyvocr::bench {

namespace {

using Cells = std::map<std::string, std::size_t>;  // a row's non-empty cells as a multiset

Cells cellsOf(const CellRow& row) {
  Cells cells;
  for (const std::string& cell : row) {
    std::string text = quorrel::markdown_layout::paragraphs::collapse_whitespace(cell);
    // A new key starts from a count of 0, so the row "1", "1", "2" becomes 1 twice and 2 once.
    if (!text.empty()) ++cells[std::move(text)];
  }
  return cells;
}

std::size_t size(const Cells& cells) {
  std::size_t n = 0;
  for (const auto& [text, count] : cells) n += count;
  return n;
}

// Each common text counts with the smaller of its two counts: {1, 1, 2} against {1, 2, 2} gives 1
// + 1 = 2.
std::size_t shared(const Cells& a, const Cells& b) {
  std::size_t n = 0;
  for (const auto& [text, count] : a) {
    const auto found = b.find(text);
    if (found != b.end()) n += std::min(count, found->second);
  }
  return n;
}

// A zero whole gives 0 instead of a division by zero, so a page with nothing detected has
// precision 0.
double ratio(std::size_t part, std::size_t whole) {
  return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
}

}  // namespace

double CellScore::precision() const { return ratio(matched, detected); }
double CellScore::recall() const { return ratio(matched, reference); }

double CellScore::f1() const {
  const double p = precision();
  const double r = recall();
  return p + r == 0 ? 0.0 : 2 * p * r / (p + r);
}

// Adds the counts, not the ratios, so the scores of a sum weigh every cell alike, whichever page
// or file it came from.
CellScore& CellScore::operator+=(const CellScore& other) {
  matched += other.matched;
  detected += other.detected;
  reference += other.reference;
  return *this;
}

std::vector<std::size_t> matchRows(const std::vector<CellRow>& reference, const std::vector<CellRow>& detected) {
  std::vector<Cells> candidates;
  for (const CellRow& row : detected) candidates.push_back(cellsOf(row));
  std::vector<bool> used(candidates.size(), false);
  std::vector<std::size_t> matches;
  for (const CellRow& row : reference) {
    const Cells cells = cellsOf(row);
    // Starting from 0 with a strict comparison leaves bestIndex at candidates.size() when nothing
    // is shared, and keeps the earliest row on a tie.
    std::size_t best = 0;
    std::size_t bestIndex = candidates.size();
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (used[i]) continue;
      const std::size_t n = shared(cells, candidates[i]);
      if (n > best) {
        best = n;
        bestIndex = i;
      }
    }
    if (bestIndex < candidates.size()) used[bestIndex] = true;
    matches.push_back(bestIndex);
  }
  return matches;
}

std::vector<std::string> unmatchedCells(const CellRow& row, const CellRow& detected) {
  Cells left = cellsOf(detected);
  std::vector<std::string> missing;
  for (const auto& [text, count] : cellsOf(row)) {
    // A text that the detected row lacks is inserted here with count 0, so all its copies are
    // reported missing. The result follows the map's sorted order, not the column order.
    std::size_t& available = left[text];
    const std::size_t taken = std::min(count, available);
    available -= taken;
    missing.insert(missing.end(), count - taken, text);
  }
  return missing;
}

CellScore scoreCells(const std::vector<CellRow>& reference, const std::vector<CellRow>& detected) {
  CellScore score;
  // Detected rows count here whether or not they find a partner, so surplus rows lower precision.
  for (const CellRow& row : detected) score.detected += size(cellsOf(row));
  const std::vector<std::size_t> matches = matchRows(reference, detected);
  for (std::size_t r = 0; r < reference.size(); ++r) {
    const Cells cells = cellsOf(reference[r]);
    score.reference += size(cells);
    if (matches[r] < detected.size()) score.matched += shared(cells, cellsOf(detected[matches[r]]));
  }
  return score;
}

std::vector<CellRow> joinHeaderRows(const std::vector<CellRow>& rows, std::size_t first, std::size_t count) {
  // The order of these tests matters: first is known to be within rows.size() before it is
  // subtracted, so the unsigned difference cannot wrap, and first + count is not formed until it
  // is known to fit.
  if (count < 2 || first > rows.size() || count > rows.size() - first) return rows;
  std::size_t width = 0;
  for (std::size_t r = first; r < first + count; ++r) width = std::max(width, rows[r].size());
  CellRow headings(width);
  for (std::size_t r = first; r < first + count; ++r) {
    const bool last = r + 1 == first + count;
    std::string span;  // the label whose span an empty cell continues
    for (std::size_t c = 0; c < width; ++c) {
      std::string text = c < rows[r].size() ? quorrel::markdown_layout::paragraphs::collapse_whitespace(rows[r][c])
                                            : std::string();
      if (!text.empty()) {
        span = text;
      } else if (!last) {
        text = span;
      }
      if (text.empty()) continue;
      if (!headings[c].empty()) headings[c] += ' ';
      headings[c] += text;
    }
  }
  std::vector<CellRow> out(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(first));
  out.push_back(std::move(headings));
  out.insert(out.end(), rows.begin() + static_cast<std::ptrdiff_t>(first + count), rows.end());
  return out;
}

std::string foldQuotes(const std::string& cell) {
  std::string out;
  for (std::size_t i = 0; i < cell.size(); ++i) {
    // U+2018, U+2019, U+201A and U+2032 are E2 80 98, E2 80 99, E2 80 9A and E2 80 B2.
    if (i + 2 < cell.size() && static_cast<unsigned char>(cell[i]) == 0xE2 &&
        static_cast<unsigned char>(cell[i + 1]) == 0x80) {
      const auto third = static_cast<unsigned char>(cell[i + 2]);
      if (third == 0x98 || third == 0x99 || third == 0x9A || third == 0xB2) {
        out += '\'';
        // Skips two bytes; the loop's own increment passes the third.
        i += 2;
        continue;
      }
    }
    out += cell[i];
  }
  return out;
}

std::vector<CellRow> layoutTextRows(const std::string& text) {
  std::vector<CellRow> rows;
  std::size_t start = 0;
  // The last line sets end to text.size(), so start becomes one more than that and the loop ends.
  // A closing newline leads to one more, empty line, which yields no row.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\n\f", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    CellRow row;
    std::size_t i = 0;
    while (i < line.size()) {
      const std::size_t cellStart = line.find_first_not_of(' ', i);
      if (cellStart == std::string::npos) break;
      // Only two adjacent spaces end a cell, so "Tamil Nadu" stays whole. The next turn starts on
      // those spaces and skips the entire run.
      std::size_t cellEnd = line.find("  ", cellStart);
      if (cellEnd == std::string::npos) cellEnd = line.size();
      row.push_back(line.substr(cellStart, cellEnd - cellStart));
      i = cellEnd;
    }
    if (!row.empty()) rows.push_back(std::move(row));
    start = end + 1;
  }
  return rows;
}

}  // namespace zyvocr::bench
