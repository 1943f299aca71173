// tex_math: the entry points through which page extraction hands text set in TeX math fonts to the
// math reconstruction. `family` names a font's family; `font_info` says what the reconstruction
// knows of a family; `page_math` turns a page's characters and thin bars into formulas; `emitted`
// lists the characters those formulas used up, which ordinary text then leaves out.
//
// The reconstruction itself is not built yet: `font_info` knows no math font and `page_math`
// finds no formulas, so extraction never runs its math pre-pass. `TexMath` bundles the four so
// that a caller (or a test) can put its own in their place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quorrel::tex_math {

// One character offered to the reconstruction. Boxes are in viewport space (y downward).
struct RawChar {
  // 1 when `ch` is the font's character code standing in for an unusable Unicode value.
  std::uint32_t raw_code = 0;
  char32_t ch = 0;
  std::shared_ptr<const std::string> font_name;
  float loose_top = 0;
  float loose_bottom = 0;
  // 1 when the tight box's left and right are known.
  std::uint32_t has_tight = 0;
  float tight_left = 0;
  float tight_right = 0;
  std::uint32_t index = 0;  // in the text page's order
  // Font size scaled by the text matrix; the loose box's height when that is not positive.
  float size = 0;
  float descent = 0;  // scaled like the size
  float origin_x = 0;
  float loose_left = 0;
  float loose_right = 0;
};

// A thin horizontal bar (a fraction bar): its ends, its middle measured upward from the bottom of
// the viewport, and its length.
struct Rule {
  float left = 0;
  float right = 0;
  float y = 0;
  float length = 0;
};

// One reconstructed formula.
struct MathSpan {
  std::string text;                    // TeX, without dollar signs
  std::vector<std::uint32_t> consumed;  // the characters it used, by index
  float left = 0;
  float right = 0;
  float top = 0;
  float bottom = 0;
  float font_size = 0;
};

// What the reconstruction knows of a font family: an encoding code and a role code.
struct FontInfo {
  std::uint8_t encoding = 0;
  std::uint8_t role = 0;
};

// The role of a family that is not a math font.
inline constexpr std::uint8_t kRoleText = 4;

// The family key of a PDF font name: the part after the last "+" (a subset prefix is dropped),
// upper-cased, a trailing "-REGULAR" and then trailing decimal digits removed ("ABCDEF+CMMI10"
// gives "CMMI").
std::string family(std::string_view fontName);
// What is known of a family; no family is a math font yet.
FontInfo font_info(std::string_view family);
// The formulas on a page, in the order they are emitted; none yet.
std::vector<MathSpan> page_math(float viewportHeight, const std::vector<RawChar>& chars, const std::vector<Rule>& rules);
// Every character index the spans consumed.
std::unordered_set<std::uint32_t> emitted(const std::vector<MathSpan>& spans);

// True when the text pass treats a font with this information as a math font.
bool is_math_font(const FontInfo& info);

// The four entry points as one replaceable set; the defaults are the functions above.
class TexMath {
 public:
  virtual ~TexMath() = default;
  virtual std::string family(std::string_view fontName) const { return tex_math::family(fontName); }
  virtual FontInfo font_info(std::string_view familyKey) const { return tex_math::font_info(familyKey); }
  virtual std::vector<MathSpan> page_math(float viewportHeight, const std::vector<RawChar>& chars,
                                          const std::vector<Rule>& rules) const {
    return tex_math::page_math(viewportHeight, chars, rules);
  }
  virtual std::unordered_set<std::uint32_t> emitted(const std::vector<MathSpan>& spans) const {
    return tex_math::emitted(spans);
  }
};

// The product's entry points.
const TexMath& default_tex_math();

}  // namespace quorrel::tex_math
