/*
 * Chooses the formulas worth showing as TeX and supplies the pass's size and median helpers and
 * the default entry points. `emitted` asks `shows_structure` about each span and gathers the
 * chosen ones with their character indices.
 */
#include "quorrel/tex_math/tex_math.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/numeric/median.h"

namespace quorrel::tex_math {

namespace {

bool shows_structure(std::string_view tex) {
  constexpr std::string_view kCommands[] = {"\\frac",     "\\sqrt",    "\\overline", "\\mathbb",    "\\mathcal",
                                            "\\mathfrak", "\\mathscr", "\\hat",      "\\tilde",     "\\bar",
                                            "\\dot",      "\\ddot",    "\\acute",    "\\grave",     "\\check",
                                            "\\breve",    "\\vec",     "\\widehat",  "\\widetilde", "\\begin{"};
  if (tex.find_first_of("^_") != std::string_view::npos) return true;
  return std::ranges::any_of(kCommands, [tex](std::string_view c) { return tex.find(c) != std::string_view::npos; });
}

}  // namespace

EmittedMath emitted(const std::vector<MathSpan>& spans) {
  EmittedMath chosen;
  for (const MathSpan& span : spans) {
    if (!shows_structure(span.text)) continue;
    // Stores a reference into `spans`, so the caller's list must outlive the result and must not
    // be reallocated meanwhile.
    chosen.spans.emplace_back(span);
    chosen.consumed.insert(span.consumed.begin(), span.consumed.end());
  }
  return chosen;
}

// NaN already fails the comparison; `isfinite` is needed for positive infinity, which would pass
// it.
float glyph_size(float size) { return std::isfinite(size) && size > 0.0f ? size : 0.0f; }

float median(std::vector<float> values) { return zyvocr::base::numeric::median(std::move(values)).value_or(0.0f); }

const TexMath& default_tex_math() {
  static const TexMath entryPoints;
  return entryPoints;
}

}  // namespace quorrel::tex_math
