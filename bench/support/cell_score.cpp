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
    if (!text.empty()) ++cells[std::move(text)];
  }
  return cells;
}

std::size_t size(const Cells& cells) {
  std::size_t n = 0;
  for (const auto& [text, count] : cells) n += count;
  return n;
}

std::size_t shared(const Cells& a, const Cells& b) {
  std::size_t n = 0;
  for (const auto& [text, count] : a) {
    const auto found = b.find(text);
    if (found != b.end()) n += std::min(count, found->second);
  }
  return n;
}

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
    std::size_t& available = left[text];
    const std::size_t taken = std::min(count, available);
    available -= taken;
    missing.insert(missing.end(), count - taken, text);
  }
  return missing;
}

CellScore scoreCells(const std::vector<CellRow>& reference, const std::vector<CellRow>& detected) {
  CellScore score;
  for (const CellRow& row : detected) score.detected += size(cellsOf(row));
  const std::vector<std::size_t> matches = matchRows(reference, detected);
  for (std::size_t r = 0; r < reference.size(); ++r) {
    const Cells cells = cellsOf(reference[r]);
    score.reference += size(cells);
    if (matches[r] < detected.size()) score.matched += shared(cells, cellsOf(detected[matches[r]]));
  }
  return score;
}

std::vector<CellRow> layoutTextRows(const std::string& text) {
  std::vector<CellRow> rows;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\n\f", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    CellRow row;
    std::size_t i = 0;
    while (i < line.size()) {
      const std::size_t cellStart = line.find_first_not_of(' ', i);
      if (cellStart == std::string::npos) break;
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
