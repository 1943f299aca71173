#include "quorrel/markdown_layout/repetition/repeats.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/numeric/median.h"
#include "base/numeric/numeric.h"

namespace quorrel::markdown_layout::repetition {

namespace numeric = zyvocr::base::numeric;

namespace {

// Longer numbers are no page numbers; they are compared as printed only.
constexpr std::size_t kMaxPageNumberDigits = 9;
// Points: a running text keeps its place to within a line height, and at least this.
constexpr float kMinPlaceTolerance = 1.0f;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::vector<std::string_view> digit_runs(std::string_view text) {
  std::vector<std::string_view> runs;
  for (std::size_t i = 0; i < text.size();) {
    if (!is_digit(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && is_digit(text[end])) ++end;
    runs.push_back(text.substr(i, end - i));
    i = end;
  }
  return runs;
}

// A number as printed ("=12"), or as its distance from the page number ("+-2" on page 14).
std::string printed(std::string_view run) { return "=" + std::string(run); }

std::optional<std::string> from_page(std::string_view run, std::uint32_t page_num) {
  if (run.size() > kMaxPageNumberDigits) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : run) value = value * 10 + (c - '0');
  return "+" + std::to_string(value - static_cast<std::int64_t>(page_num));
}

// For each number of the key, the reading most lines share: a number printed alike on the pages,
// or a page number with one offset. A tie goes to the printed reading.
std::vector<std::string> usual_numbers(std::span<const ZoneLine* const> lines,
                                       const std::vector<std::vector<std::string_view>>& runs, std::size_t count) {
  std::vector<std::string> usual(count);
  for (std::size_t k = 0; k < count; ++k) {
    std::map<std::string, std::size_t> tally;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (runs[i].size() != count) continue;
      ++tally[printed(runs[i][k])];
      if (const auto offset = from_page(runs[i][k], lines[i]->page_num)) ++tally[*offset];
    }
    std::size_t most = 0;
    for (const auto& [label, n] : tally) {
      if (n > most || (n == most && label.front() == '=' && (usual[k].empty() || usual[k].front() != '='))) {
        most = n;
        usual[k] = label;
      }
    }
  }
  return usual;
}

bool numbered_as_usual(const ZoneLine& line, const std::vector<std::string_view>& runs,
                       const std::vector<std::string>& usual) {
  if (line.chrome) return true;
  if (runs.size() != usual.size()) return false;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    if (printed(runs[k]) != usual[k] && from_page(runs[k], line.page_num) != usual[k]) return false;
  }
  return true;
}

// The most lines whose distances from the edge lie within `tolerance` of each other.
std::size_t largest_place(std::vector<float> distances, float tolerance) {
  std::sort(distances.begin(), distances.end(), [](float a, float b) { return numeric::totalOrderLess(a, b); });
  std::size_t most = 0;
  for (std::size_t first = 0, last = 0; last < distances.size(); ++last) {
    while (distances[last] - distances[first] > tolerance) ++first;
    most = std::max(most, last - first + 1);
  }
  return most;
}

}  // namespace

std::size_t running_page_count(std::span<const ZoneLine> lines) {
  std::unordered_map<std::uint32_t, std::size_t> per_page;
  for (const ZoneLine& line : lines) ++per_page[line.page_num];
  std::vector<const ZoneLine*> once;
  for (const ZoneLine& line : lines) {
    if (per_page[line.page_num] == 1) once.push_back(&line);
  }
  if (once.empty()) return 0;

  std::vector<std::vector<std::string_view>> runs;
  for (const ZoneLine* line : once) runs.push_back(digit_runs(line->text));
  const std::vector<std::string> usual = usual_numbers(once, runs, runs.front().size());
  const bool texts_differ =
      std::any_of(once.begin(), once.end(), [&](const ZoneLine* line) { return line->text != once.front()->text; });

  std::vector<float> distances;
  std::vector<float> heights;
  for (std::size_t i = 0; i < once.size(); ++i) {
    const ZoneLine& line = *once[i];
    if (!numbered_as_usual(line, runs[i], usual)) continue;
    if (texts_differ && line.heading_sized && !line.chrome) continue;
    distances.push_back(line.edge_distance);
    heights.push_back(line.height);
  }
  const float tolerance = std::fmax(kMinPlaceTolerance, numeric::upperMedian(heights).value_or(0.0f));
  return largest_place(std::move(distances), tolerance);
}

}  // namespace quorrel::markdown_layout::repetition
