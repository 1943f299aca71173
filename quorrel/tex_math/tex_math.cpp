#include "quorrel/tex_math/tex_math.h"

#include "base/unicode/case.h"

namespace quorrel::tex_math {

std::string family(std::string_view fontName) {
  const std::size_t plus = fontName.rfind('+');
  if (plus != std::string_view::npos) fontName.remove_prefix(plus + 1);
  std::string key = zyvocr::base::unicode::toUpper(fontName);
  constexpr std::string_view kRegular = "-REGULAR";
  if (key.ends_with(kRegular)) key.resize(key.size() - kRegular.size());
  while (!key.empty() && key.back() >= '0' && key.back() <= '9') key.pop_back();
  return key;
}

FontInfo font_info(std::string_view /*family*/) { return FontInfo{0, kRoleText}; }

std::vector<MathSpan> page_math(float /*viewportHeight*/, const std::vector<RawChar>& /*chars*/,
                                const std::vector<Rule>& /*rules*/) {
  return {};
}

std::unordered_set<std::uint32_t> emitted(const std::vector<MathSpan>& spans) {
  std::unordered_set<std::uint32_t> indices;
  for (const MathSpan& span : spans) indices.insert(span.consumed.begin(), span.consumed.end());
  return indices;
}

bool is_math_font(const FontInfo& info) {
  if (info.role != kRoleText) return true;
  return info.encoding == 2 || info.encoding == 4 || info.encoding == 5 || info.encoding == 6;
}

const TexMath& default_tex_math() {
  static const TexMath entryPoints;
  return entryPoints;
}

}  // namespace quorrel::tex_math
