// structures: fractions, square roots and overlines, which a PDF draws as glyphs and a thin
// horizontal rule. `fold` replaces the glyphs of each such structure by one synthetic glyph whose
// text is the structure's TeX, so that later steps treat a whole fraction or root as one glyph:
// it sits on a line, carries scripts, and can stand inside a larger fraction.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "quorrel/tex_math/construction.h"
#include "quorrel/tex_math/tex_math.h"

namespace quorrel::tex_math {

// A thin horizontal rule of the page; `y` is measured upward from the bottom of the page.
using MathRule = Rule;

namespace structures {

// Folds every rule of the page, narrowest first, into a square root, a fraction or an overline
// where its glyphs make one. `live` lists the glyphs still in play; the result is that list without
// the folded glyphs, followed by the synthetic glyphs in the order they were made (appended to
// `glyphs`).
GlyphList fold(std::vector<G>& glyphs, GlyphList live, std::span<const MathRule> rules, float pageHeight);

// The numerator (above) or denominator (below) of a rule: the line of glyphs next to it.
GlyphList stack(const std::vector<G>& glyphs, std::span<const std::size_t> live, const MathRule& rule, float pageHeight,
                bool above);

// True when the group holds running words: three or more text letters in a row that spell no
// operator name.
bool wordy(const std::vector<G>& glyphs, std::span<const std::size_t> group);

// The TeX of a group (empty for none).
std::string tex_of(std::vector<G>& glyphs, std::span<const std::size_t> group);

// The synthetic glyph that stands for `members`: text U+0000 followed by `tex`, font "SYN", the
// members' characters, and their vertical extent.
G stand_in(const std::vector<G>& glyphs, std::string tex, std::span<const std::size_t> members, float x0, float x1,
           float baseline, float size);

// Stores `synthetic` and returns the live list without `members`, followed by its index.
GlyphList replace(std::vector<G>& glyphs, GlyphList live, std::span<const std::size_t> members, G synthetic);

// The baseline (measured upward) of the line whose math axis passes through the middle of a glyph
// reaching from `top` to `bottom` (viewport y): TeX centres fraction bars, big operators and big
// delimiters on the axis, a quarter of the size above the baseline.
float axis_baseline(float top, float bottom, float size, float pageHeight);

}  // namespace structures
}  // namespace quorrel::tex_math
