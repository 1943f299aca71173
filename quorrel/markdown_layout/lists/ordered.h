// Letter and Roman list markers ('a.', 'iv)', '(b)'): one such line alone is ambiguous (an
// initial, the pronoun 'I.', a word in parentheses), so lines count as list items only inside a
// chain that numbers up one by one at about the same indent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "quorrel/types/projected_line.h"

namespace quorrel::markdown_layout::lists {

// List markers standing within this many points of each other are at one level of a list: LaTeX's
// right-aligned labels "(a)" and "(b)" differ by 0.6 points (review/markdown/f1-structure.pdf),
// while nested levels stand 18 points (LibreOffice) to 23 points (LaTeX) further in.
inline constexpr float kSameLevelIndent = 8.0f;

enum class Scheme : std::uint8_t { LowerLetter = 0, UpperLetter = 1, LowerRoman = 2, UpperRoman = 3 };

struct Reading {
  Scheme scheme = Scheme::LowerLetter;
  std::uint32_t value = 0;
  bool operator==(const Reading&) const = default;
};

// One line carrying a letter or Roman marker, with every reading of it.
struct OrderedCandidate {
  std::vector<Reading> readings;
  std::size_t line_index = 0;
  float indent = 0;
};

// A chain being built.
struct OrderedRun {
  std::vector<std::size_t> line_indices;
  std::size_t last_index = 0;
  std::uint32_t next_value = 0;
  float indent = 0;  // of its first item
  Scheme scheme = Scheme::LowerLetter;
};

// The readings of a marker's label, in order: a single letter reads as a letter and then, when it
// is a Roman digit, as a Roman numeral ('i' is letter 9 and Roman 1); several letters of one case
// read as a Roman numeral when they form one; anything else has no reading.
std::vector<Reading> label_readings(std::string_view label);

// The lines (not covered by tables) of every chain of at least two items: each item's reading
// has its chain's scheme and the next value, lies at most 12 lines after the previous item and at
// most 8 points from the first item's indent; a chain starts at a reading of 1.
std::set<std::size_t> detect_ordered_list_lines(std::span<const types::ProjectedLine> lines,
                                                const std::set<std::size_t>& covered);

}  // namespace quorrel::markdown_layout::lists
