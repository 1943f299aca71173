// arrays: matrices and cases. A matrix is set as rows of cells between two tall delimiters that an
// extension font draws as one glyph or as a stack of pieces (top, extenders, bottom); cases are
// rows after a tall left brace alone. Read line by line, the rows would break apart ("1 3 42" for
// a two by two matrix), so `fold` writes each as one environment ("\begin{pmatrix}1 & 2\\ 3 &
// 4\end{pmatrix}") and puts one synthetic glyph in its place before lines are made. Tall
// delimiters around a single row are left as they are.
#pragma once

#include <vector>

#include "quorrel/tex_math/construction.h"
#include "quorrel/tex_math/tex_math.h"

namespace quorrel::tex_math::arrays {

// Folds every pair of tall delimiters (and every tall left brace without a partner) that holds two
// rows or more, innermost first. `live` lists the glyphs still in play; the result is that list
// without the folded glyphs, followed by the synthetic glyphs (appended to `glyphs`).
GlyphList fold(std::vector<G>& glyphs, GlyphList live, float pageHeight);

}  // namespace quorrel::tex_math::arrays
