// construction: the TeX of one formula's glyphs. `attach_accents` takes the accent glyphs out of a
// glyph list and wraps the glyphs each accent stands over in the accent command; `build` writes
// the TeX of what is left: the main line with its subscripts and superscripts, operator names,
// TeX from the code tables, Greek letters, math alphabets and symbols.
//
// Glyph lists are indices into the page's glyph vector, left to right (sorted by `x0`). A caller
// sorts the list, calls `attach_accents`, then `build` with the list's `formula_size` and
// `formula_baseline`.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quorrel/tex_math/tex_math.h"

namespace quorrel::tex_math {

using GlyphList = std::vector<std::size_t>;

// The accent a glyph stands for, as a bare accent name ("hat", "widetilde"), or none. Math italic
// glyphs count only for the accent characters math fonts draw as accents (not "^", "`" or "~").
std::optional<std::string> accent_of(const G& glyph);

// The list without its accent glyphs, in the same order. Each accent wraps the glyphs it stands
// over ("\hat{" before, "}" after); an accent over nothing is dropped. Accents on one glyph nest,
// the later one inside.
GlyphList attach_accents(std::vector<G>& glyphs, std::span<const std::size_t> list);

// The TeX token of one glyph, as `build` writes it between the glyph's prefix and suffix: TeX from
// a code table or a folded structure, Greek letters, math alphabets and symbols, else the text.
std::string glyph_token(const G& glyph);

// The least `x0` and the greatest `x1` of the list's glyphs (NaN skipped); for none, the largest
// float and its negative.
std::pair<float, float> horizontal_extent(const std::vector<G>& glyphs, std::span<const std::size_t> list);

// The largest size of the list's glyphs (NaN sizes skipped); the lowest float for none.
float largest_size(const std::vector<G>& glyphs, std::span<const std::size_t> list);
// The baseline of a formula's main line: the median baseline of its glyphs of at least 0.92 of
// `size`.
float formula_baseline(const std::vector<G>& glyphs, std::span<const std::size_t> list, float size);

// The TeX of a group of glyphs as a formula: the group sorted left to right, accents attached, and
// built at the size of its largest glyph and its main baseline. `glyphs` (what was written, accents
// taken out) is empty, and `tex` too, when the group held only accents.
struct FormulaTex {
  GlyphList glyphs;
  float size = 0;
  float baseline = 0;
  std::string tex;
};
FormulaTex formula_tex(std::vector<G>& glyphs, std::span<const std::size_t> group);

// The TeX of a glyph list whose main line lies at `baseline` (measured upward) with full glyph
// size `size`, without "$" delimiters and trimmed. Scripts are written by the same rules, at most
// 64 levels deep; a list deeper than that is written glyph by glyph.
std::string build(const std::vector<G>& glyphs, std::span<const std::size_t> list, float baseline, float size);

}  // namespace quorrel::tex_math
