// limits: big operators with their limits. Display style sets the limits of a sum, a product or a
// \lim above and below the operator, and those of an integral beside its top and bottom ends;
// text style sets them as scripts beside the operator. Set apart like that, a limit lies too far
// from its line to join it, so `fold` gathers each operator with its limits into one synthetic
// glyph ("\sum_{k=0}^{\infty}") before lines are made.
#pragma once

#include <vector>

#include "quorrel/tex_math/construction.h"
#include "quorrel/tex_math/tex_math.h"

namespace quorrel::tex_math::limits {

// Folds every big operator (a sum, product, integral, big union and the like, or an operator name
// that takes limits: lim, max, sup, ...) that has a limit above or below it, together with its
// limits. `live` lists the glyphs still in play; the result is that list without the folded
// glyphs, followed by the synthetic glyphs (appended to `glyphs`). An operator without limits
// stays as it is.
GlyphList fold(std::vector<G>& glyphs, GlyphList live, float pageHeight);

}  // namespace quorrel::tex_math::limits
