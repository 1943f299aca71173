// tex_math: the entry points through which page extraction hands text set in TeX math fonts to the
// math reconstruction. `family` names a font's family; `font_info` says what a family's glyphs are
// and which code table decodes them, and `is_math_font` whether they make a page mathematical;
// `page_math` turns a page's characters and thin bars into formulas; `emitted` lists the
// characters those formulas used up, which ordinary text then leaves out. `TexMath` bundles the
// four so that a caller (or a test) can put its own in their place.
//
// The records of the math pass live here too: `RawChar` (a page character), `G` (a glyph) and
// `MathSpan` (a formula), with `median`, the median of the whole pass. The TeX of a glyph list is
// written by construction.h; the code tables are in encodings.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
  // 1 when the tight (glyph outline) box's top and bottom are known.
  std::uint32_t has_tight = 0;
  float tight_top = 0;
  float tight_bottom = 0;
  std::uint32_t index = 0;  // in the text page's order
  // Font size scaled by the text matrix; the loose box's height when that is not positive.
  float size = 0;
  float descent = 0;   // scaled like the size
  float origin_y = 0;  // of the character's origin, on its baseline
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
  std::string text;                     // TeX, without dollar signs
  std::vector<std::uint32_t> consumed;  // the characters it used, by index
  float left = 0;
  float right = 0;
  float top = 0;
  float bottom = 0;
  float font_size = 0;
};

// What a font family's glyphs are.
enum class FontRole : std::uint8_t {
  Italic,        // math italic letters
  Symbol,        // symbol fonts
  Blackboard,    // letters set as \mathbb
  Extension,     // big operators and big delimiters
  Fraktur,       // letters set as \mathfrak
  Script,        // letters set as \mathscr
  Calligraphic,  // letters set as \mathcal
  Text,          // not a math font
};

// The code tables of the classic TeX math fonts: math italic, math symbols, math extension and
// AMS symbols A.
enum class GlyphEncoding : std::uint8_t { Oml, Oms, Omx, Msam };

// What the reconstruction knows of a font family. Without an encoding a glyph's own Unicode text
// is used unchanged. Ordinary text fonts are { Text, none }.
struct FontInfo {
  FontRole role = FontRole::Text;
  std::optional<GlyphEncoding> encoding;

  bool operator==(const FontInfo&) const = default;
};

// The family key of a PDF font name: the part after the last "+" (a subset prefix is dropped),
// upper-cased, a trailing "-REGULAR" and then trailing decimal digits removed ("ABCDEF+CMMI10"
// gives "CMMI").
std::string family(std::string_view fontName);
// What is known of a family key (the output of `family`): the TeX math fonts by their names.
FontInfo font_info(std::string_view family);
// The formulas of a page, line by line from the top and left to right within a line; nothing when
// no character is set in a math font (see is_math_font), an empty list when there are such
// characters but no formula.
std::optional<std::vector<MathSpan>> page_math(const std::vector<RawChar>& chars, const std::vector<Rule>& rules,
                                               float viewportHeight);

// The formulas that replace page text and the characters they use up. Only formulas that show
// structure (a script, a fraction, a root, an accent, a math alphabet, a matrix) are chosen: the
// others read as well as the characters they were made from.
struct EmittedMath {
  std::vector<std::reference_wrapper<const MathSpan>> spans;  // into the list handed in, in its order
  std::unordered_set<std::uint32_t> consumed;
};
EmittedMath emitted(const std::vector<MathSpan>& spans);

// True when glyphs of a font with this information make a page mathematical: the font has a code
// table, or sets letters in a math alphabet (blackboard, fraktur, script, calligraphic). Math
// italic, symbol and extension fonts without a code table do not by themselves.
bool is_math_font(const FontInfo& info);

// One glyph of the math pass, kept in one vector per page and always addressed by its index there.
// Geometry is in viewport space (y downward) except `baseline`, which is measured upward from the
// bottom of the page.
struct G {
  // What the glyph stands for: its Unicode text, or U+0000 followed by TeX from a code table or
  // from a folded structure (see code_table_text). It may hold U+0000: never read it as a C string.
  std::string text;
  std::string font;  // the family key of its font; "SYN" for glyphs made by folding structures
  // TeX written before and after the glyph's token; empty when made, filled when accents attach.
  std::string prefix;
  std::string suffix;
  std::vector<std::uint32_t> chars;  // the page characters it stands for, by index
  float loose_top = 0;
  float loose_bottom = 0;
  float size = 0;  // see glyph_size
  float baseline = 0;
  float x0 = 0;
  float x1 = 0;
  float top = 0;
  float bottom = 0;
  FontRole role = FontRole::Text;
};

// The size a glyph is made with: NaN, infinite and negative sizes count as 0. Sizes come from the
// PDF; with such values no glyph of a list would count as full size.
float glyph_size(float size);

// The median of the pass: 0 for no values, the mean of the two middle values for an even count.
// Values are ordered by the total order of floats, so a NaN sorts last (or first when negative)
// and may be returned.
float median(std::vector<float> values);

// The four entry points as one replaceable set; the defaults are the functions above.
class TexMath {
 public:
  virtual ~TexMath() = default;
  virtual std::string family(std::string_view fontName) const { return tex_math::family(fontName); }
  virtual FontInfo font_info(std::string_view familyKey) const { return tex_math::font_info(familyKey); }
  virtual std::optional<std::vector<MathSpan>> page_math(const std::vector<RawChar>& chars,
                                                         const std::vector<Rule>& rules, float viewportHeight) const {
    return tex_math::page_math(chars, rules, viewportHeight);
  }
  virtual EmittedMath emitted(const std::vector<MathSpan>& spans) const { return tex_math::emitted(spans); }
};

// The product's entry points.
const TexMath& default_tex_math();

}  // namespace quorrel::tex_math
