#include "quorrel/tex_math/tex_math.h"

#include <algorithm>
#include <cmath>

#include "base/numeric/numeric.h"

namespace quorrel::tex_math {

std::vector<MathSpan> page_math(float /*viewportHeight*/, const std::vector<RawChar>& /*chars*/,
                                const std::vector<Rule>& /*rules*/) {
  return {};
}

std::unordered_set<std::uint32_t> emitted(const std::vector<MathSpan>& spans) {
  std::unordered_set<std::uint32_t> indices;
  for (const MathSpan& span : spans) indices.insert(span.consumed.begin(), span.consumed.end());
  return indices;
}

float glyph_size(float size) { return std::isfinite(size) && size > 0.0f ? size : 0.0f; }

float median(std::vector<float> values) {
  if (values.empty()) return 0.0f;
  std::ranges::stable_sort(values, zyvocr::base::numeric::TotalOrderLess{});
  const std::size_t mid = values.size() / 2;
  if (values.size() % 2 == 1) return values[mid];
  return (values[mid - 1] + values[mid]) * 0.5f;
}

const TexMath& default_tex_math() {
  static const TexMath entryPoints;
  return entryPoints;
}

}  // namespace quorrel::tex_math
