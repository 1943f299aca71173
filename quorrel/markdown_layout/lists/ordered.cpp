/*
 * Finds the lines whose letter or Roman markers belong to a real sequence. Lines are visited in
 * order, each marker is turned into its possible readings, and the line either extends a chain
 * that expects one of them or starts a new chain at 1. Ambiguity is thus settled by the chain and
 * not by the label, and chains left with a single line are dropped at the end.
 */
#include "quorrel/markdown_layout/lists/ordered.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "base/unicode/case.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/lists/markers.h"

namespace quorrel::markdown_layout::lists {
namespace {

constexpr std::size_t kMaxLineDistance = 12;

// True for an empty text, so callers check the size as well.
bool all_in(std::string_view text, char first, char last) {
  return std::all_of(text.begin(), text.end(), [&](char c) { return c >= first && c <= last; });
}

bool accepts(const OrderedRun& run, const OrderedCandidate& candidate) {
  // The subtraction is unsigned and cannot wrap, because lines are visited in rising order and
  // last_index is always an earlier line.
  if (candidate.line_index - run.last_index > kMaxLineDistance) return false;
  // Written as a negation so that an indent of NaN, for which the comparison is false, is refused.
  if (!(std::fabs(run.indent - candidate.indent) <= kSameLevelIndent)) return false;
  return std::any_of(candidate.readings.begin(), candidate.readings.end(),
                     [&](const Reading& r) { return r.scheme == run.scheme && r.value == run.next_value; });
}

}  // namespace

std::vector<Reading> label_readings(std::string_view label) {
  std::vector<Reading> readings;
  if (label.size() == 1 && (all_in(label, 'a', 'z') || all_in(label, 'A', 'Z'))) {
    const bool upper = all_in(label, 'A', 'Z');
    const char letter = label.front();
    readings.push_back({upper ? Scheme::UpperLetter : Scheme::LowerLetter,
                        static_cast<std::uint32_t>(letter - (upper ? 'A' : 'a') + 1)});
    // roman_value knows lower-case digits alone, so capitals are lowered first and the scheme
    // remembers the case: "C" reads as letter 3 and Roman 100.
    if (const auto roman = roman_value(zyvocr::base::unicode::asciiLowercased(label))) {
      readings.push_back({upper ? Scheme::UpperRoman : Scheme::LowerRoman, *roman});
    }
  } else if (label.size() > 1 && all_in(label, 'a', 'z')) {
    if (const auto roman = roman_value(label)) readings.push_back({Scheme::LowerRoman, *roman});
  } else if (label.size() > 1 && all_in(label, 'A', 'Z')) {
    if (const auto roman = roman_value(zyvocr::base::unicode::asciiLowercased(label))) {
      readings.push_back({Scheme::UpperRoman, *roman});
    }
  }
  return readings;
}

std::set<std::size_t> detect_ordered_list_lines(std::span<const types::ProjectedLine> lines,
                                                const std::set<std::size_t>& covered) {
  std::vector<OrderedRun> runs;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (covered.contains(i)) continue;
    const auto split = split_ordered_marker(zyvocr::base::unicode::trimWhiteSpace(lines[i].text));
    if (!split) continue;
    OrderedCandidate candidate{label_readings(split->label), i, lines[i].indent};
    if (candidate.readings.empty()) continue;

    // Searched from the newest chain back, so when two chains would accept the line, the one
    // started last takes it.
    const auto run = std::find_if(runs.rbegin(), runs.rend(), [&](const OrderedRun& r) { return accepts(r, candidate); });
    if (run != runs.rend()) {
      run->line_indices.push_back(i);
      // The indent is left at that of the first item, so small shifts cannot add up to a different
      // level.
      run->last_index = i;
      ++run->next_value;
      continue;
    }
    // "i" starts a Roman chain here, since its letter reading is 9; after "h" in a letter chain
    // within reach it would have been taken above as the ninth letter.
    const auto first = std::find_if(candidate.readings.begin(), candidate.readings.end(),
                                    [](const Reading& r) { return r.value == 1; });
    if (first != candidate.readings.end()) runs.push_back({{i}, i, 2, candidate.indent, first->scheme});
  }
  std::set<std::size_t> result;
  for (const OrderedRun& run : runs) {
    // Chains may interleave, and the set puts their lines back in order.
    if (run.line_indices.size() >= 2) result.insert(run.line_indices.begin(), run.line_indices.end());
  }
  return result;
}

}  // namespace quorrel::markdown_layout::lists
