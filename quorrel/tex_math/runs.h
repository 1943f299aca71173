// runs: which glyphs of one line belong to formulas. A line mixes running text and math; the
// line classification flags each glyph as math or not (math fonts and small glyphs first, then
// footnote marks taken out, words of text letters, accents, operators and digits drawn in) and
// cuts the flagged stretches into formulas.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "quorrel/tex_math/construction.h"
#include "quorrel/tex_math/tex_math.h"

namespace quorrel::tex_math {

// True for a one-character footnote mark: a digit, one of ∗ * † ‡ § ¶ ⋆, or (not right after a
// word) a comma that continues a run of marks.
bool is_marker(std::string_view text, bool after_word);

// The formulas of one line (glyph indices ordered by x0), each a contiguous part of the line.
std::vector<GlyphList> formula_runs(const std::vector<G>& glyphs, std::span<const std::size_t> line);

// One step of the classification, open for testing: digits, brackets and operator signs next to
// math (within 0.6 of their size) become math, until nothing changes. `flags` has one entry per
// position of the line.
void draw_in_operators(const std::vector<G>& glyphs, std::span<const std::size_t> line,
                       std::vector<std::uint8_t>& flags);

}  // namespace quorrel::tex_math
