#include "quorrel/projection/font_style.h"

#include <algorithm>
#include <array>
#include <initializer_list>

namespace quorrel::projection {

namespace {

constexpr std::int32_t kFixedPitch = 0x1;
constexpr std::int32_t kSymbolic = 0x4;
constexpr std::int32_t kItalic = 0x40;
constexpr std::int32_t kForceBold = 0x40000;
constexpr std::int32_t kBoldWeight = 600;
// A subset font's name starts with six capital letters and a plus sign.
constexpr std::size_t kSubsetTagLength = 6;

bool contains_any(std::string_view name, std::initializer_list<std::string_view> parts) {
  return std::any_of(parts.begin(), parts.end(),
                     [&](std::string_view part) { return name.find(part) != std::string_view::npos; });
}

std::string_view without_subset_tag(std::string_view name) {
  if (name.size() > kSubsetTagLength && name[kSubsetTagLength] == '+') return name.substr(kSubsetTagLength + 1);
  return name;
}

// A TeX font family with its style. pdfTeX names a font by its metric file: the family letters and
// the design size (CMBX10, SFTI1000, ecrm1200 for a bitmap font).
struct TexFamily {
  std::string_view letters;
  FontStyle style;
};

constexpr FontStyle kB{.bold = true};
constexpr FontStyle kI{.italic = true};
constexpr FontStyle kBI{.bold = true, .italic = true};
constexpr FontStyle kM{.mono = true};
constexpr FontStyle kMI{.italic = true, .mono = true};
constexpr FontStyle kPlain{};

// Computer Modern, and the EC fonts as TeX (EC..) and cm-super (SF..) name them. Math families are
// listed plain: their italic letters are mathematics, not emphasis.
constexpr std::array kTexFamilies{
    TexFamily{"CMBX", kB},     TexFamily{"CMB", kB},      TexFamily{"CMSSBX", kB},   TexFamily{"CMBXTI", kBI},
    TexFamily{"CMBXSL", kBI},  TexFamily{"CMTI", kI},     TexFamily{"CMSL", kI},     TexFamily{"CMSSI", kI},
    TexFamily{"CMTT", kM},     TexFamily{"CMTCSC", kM},   TexFamily{"CMITT", kMI},   TexFamily{"CMSLTT", kMI},
    TexFamily{"SFBX", kB},     TexFamily{"SFRB", kB},     TexFamily{"SFSX", kB},     TexFamily{"SFXC", kB},
    TexFamily{"SFBI", kBI},    TexFamily{"SFBL", kBI},    TexFamily{"SFBO", kBI},    TexFamily{"SFXI", kBI},
    TexFamily{"SFTI", kI},     TexFamily{"SFSL", kI},     TexFamily{"SFSI", kI},     TexFamily{"SFSO", kI},
    TexFamily{"SFTT", kM},     TexFamily{"SFTC", kM},     TexFamily{"SFIT", kMI},    TexFamily{"SFST", kMI},
    TexFamily{"ECBX", kB},     TexFamily{"ECRB", kB},     TexFamily{"ECSX", kB},     TexFamily{"ECXC", kB},
    TexFamily{"ECBI", kBI},    TexFamily{"ECBL", kBI},    TexFamily{"ECBO", kBI},    TexFamily{"ECXI", kBI},
    TexFamily{"ECTI", kI},     TexFamily{"ECSL", kI},     TexFamily{"ECSI", kI},     TexFamily{"ECSO", kI},
    TexFamily{"ECTT", kM},     TexFamily{"ECTC", kM},     TexFamily{"ECIT", kMI},    TexFamily{"ECST", kMI},
    TexFamily{"CMMI", kPlain}, TexFamily{"CMMIB", kPlain}, TexFamily{"CMSY", kPlain}, TexFamily{"CMBSY", kPlain},
    TexFamily{"CMEX", kPlain}, TexFamily{"MSAM", kPlain}, TexFamily{"MSBM", kPlain}, TexFamily{"EUFM", kPlain},
    TexFamily{"EUFB", kPlain}, TexFamily{"EURM", kPlain}, TexFamily{"EUSM", kPlain}, TexFamily{"RSFS", kPlain},
};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The family of a TeX font name: its letters, when a design size and nothing else follows them.
const TexFamily* tex_family(std::string_view name) {
  const auto size = std::find_if_not(name.begin(), name.end(), is_letter);
  if (size == name.begin() || size == name.end() || !std::all_of(size, name.end(), is_digit)) return nullptr;
  const std::string_view letters(name.begin(), size);
  const auto same = [](char a, char b) { return upper(a) == b; };
  for (const TexFamily& family : kTexFamilies) {
    if (family.letters.size() == letters.size() &&
        std::equal(letters.begin(), letters.end(), family.letters.begin(), same)) {
      return &family;
    }
  }
  return nullptr;
}

}  // namespace

FontStyle font_style(const std::optional<std::string>& fontName, std::optional<std::int32_t> flags,
                     std::optional<std::int32_t> weight) {
  const std::string_view name = fontName ? without_subset_tag(*fontName) : std::string_view{};
  // OCR text has no typeface: tesseract's glyph-less layer declares itself fixed pitch, and the
  // OCR merge names its items "OCR".
  if (name == "OCR" || name.starts_with("GlyphLessFont")) return {};
  if (const TexFamily* family = tex_family(name)) return family->style;
  // Latin Modern's and other math fonts: slanted letters that are no emphasis.
  if (name.find("Math") != std::string_view::npos) return {};

  FontStyle style;
  // URW's "Medi" (NimbusRomNo9L-Medi, -MediItal) is their bold; a "Medium" is not.
  style.bold = (flags && (*flags & kForceBold) != 0) || (weight && *weight >= kBoldWeight) ||
               contains_any(name, {"Bold", "Black", "Heavy", "Semibold", "Demi", "-MediItal"}) ||
               name.ends_with("-Medi");
  // A symbol font's italic flag tells the slant of its glyphs, not emphasis: TeX's bullet comes
  // from the slanted symbol font.
  style.italic = (flags && (*flags & kItalic) != 0 && (*flags & kSymbolic) == 0) ||
                 contains_any(name, {"Ital", "Oblique", "Slant"});
  style.mono = (flags && (*flags & kFixedPitch) != 0) ||
               contains_any(name, {"Courier", "Mono", "Consolas", "Menlo", "Source Code", "Inconsolata", "Hack",
                                   "Fira Code", "NimbusMon"});
  return style;
}

}  // namespace quorrel::projection
