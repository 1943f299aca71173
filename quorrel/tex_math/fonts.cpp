// Recognition of TeX math fonts by the family key of their names.
#include <algorithm>
#include <initializer_list>
#include <span>

#include "base/unicode/case.h"
#include "quorrel/tex_math/tex_math.h"

namespace quorrel::tex_math {
namespace {

using Names = std::initializer_list<std::string_view>;

bool is_one_of(std::string_view key, Names names) { return std::ranges::find(names, key) != names.end(); }

bool begins_with_one_of(std::string_view key, Names prefixes) {
  return std::ranges::any_of(prefixes, [key](std::string_view p) { return key.starts_with(p); });
}

// The prefixes of the tx/px (txfonts, pxfonts, newtx, zx) math font families, which name their
// fonts by a prefix followed by the font's kind ("TXMI", "RPXEXA").
constexpr std::string_view kTxPrefixesWide[] = {"TX", "RTX", "PX", "RPX", "NEWTX", "ZX", "NTX"};
constexpr std::string_view kTxPrefixes[] = {"TX", "RTX", "PX", "RPX", "NEWTX"};
constexpr std::string_view kTxPrefixesNarrow[] = {"TX", "RTX", "PX", "RPX"};

// True when the key is one of the prefixes followed by a rest that passes the test.
template <typename RestTest>
bool prefixed(std::string_view key, std::span<const std::string_view> prefixes, RestTest test) {
  return std::ranges::any_of(prefixes,
                             [&](std::string_view p) { return key.starts_with(p) && test(key.substr(p.size())); });
}

auto rest_is(Names names) {
  return [names](std::string_view rest) { return is_one_of(rest, names); };
}

}  // namespace

std::string family(std::string_view fontName) {
  const std::size_t plus = fontName.rfind('+');
  if (plus != std::string_view::npos) fontName.remove_prefix(plus + 1);
  std::string key = zyvocr::base::unicode::toUpper(fontName);
  constexpr std::string_view kRegular = "-REGULAR";
  if (key.ends_with(kRegular)) key.resize(key.size() - kRegular.size());
  while (!key.empty() && key.back() >= '0' && key.back() <= '9') key.pop_back();
  return key;
}

// The rules overlap; the first that matches decides ("BBMEXTENSION" is blackboard, "RSFSEXTENSION"
// an extension font, "LMMATHITALIC" keeps its code table although it contains "MATHITALIC").
FontInfo font_info(std::string_view k) {
  using enum FontRole;
  using enum GlyphEncoding;
  if (is_one_of(k, {"CMMI", "CMMIB", "CMBRMI", "LMMATHITALIC", "MLMMATHITALIC"})) return {Italic, Oml};
  if (prefixed(k, kTxPrefixesWide, [](std::string_view r) { return r.starts_with("MI") || r.starts_with("BMI"); })) {
    return {Italic, Oml};
  }
  if (is_one_of(k, {"PAZOMATH-ITALIC", "STIXMATH-ITALIC", "EURM", "EURB"})) return {Italic, std::nullopt};
  if (k.find("MATHITALIC") != std::string_view::npos) return {Italic, std::nullopt};
  if (is_one_of(k, {"CMSY", "CMBSY", "TXBSY", "TXBSYS", "LMMATHSYMBOLS"})) return {Symbol, Oms};
  if (prefixed(k, kTxPrefixes, rest_is({"SY", "SYS"}))) return {Symbol, Oms};
  if (prefixed(k, kTxPrefixesNarrow, rest_is({"SYB"}))) return {Blackboard, std::nullopt};
  if (is_one_of(k, {"MSBM", "BBOLD"}) || begins_with_one_of(k, {"DSROM", "BBM", "PAZOMATHBLACKBOARDBOLD"})) {
    return {Blackboard, std::nullopt};
  }
  if (is_one_of(k, {"CMEX", "EUEX", "YHCMEX", "LMMATHEXTENSION"}) || k.find("EXTENSION") != std::string_view::npos) {
    return {Extension, Omx};
  }
  if (prefixed(k, kTxPrefixes, rest_is({"EX", "EXA", "EXS", "EXAS"}))) return {Extension, Omx};
  if (k == "MSAM") return {Symbol, Msam};
  if (is_one_of(k, {"EUFM", "EUFB"})) return {Fraktur, std::nullopt};
  if (begins_with_one_of(k, {"RSFS", "STIXMATHSCRIPT"})) return {Script, std::nullopt};
  if (is_one_of(k, {"EUSM", "EUSB"})) return {Calligraphic, std::nullopt};
  if (prefixed(k, kTxPrefixesNarrow, rest_is({"SYA", "SYC"}))) return {Symbol, std::nullopt};
  constexpr std::string_view kMathDesign = "MATHDESIGN";
  if (is_one_of(k, {"LASY", "WASY", "TEX-MATH", "TEX-MATHA", "TEX-MATHB", "TEX-MATHC", "TEX-MATHX", "OAMATHSYMBOLS",
                    "STIXMATH-REGULAR"}) ||
      begins_with_one_of(k, {"MNSYMBOL", "STANDARDSYML", "ESINT", "STMARY"}) || k.ends_with("SYMBOL") ||
      k.ends_with("SYMBOL-") ||
      (k.starts_with(kMathDesign) && k.substr(kMathDesign.size()).find("SYMBOL") != std::string_view::npos)) {
    return {Symbol, std::nullopt};
  }
  return {Text, std::nullopt};
}

bool is_math_font(const FontInfo& info) {
  if (info.encoding) return true;
  switch (info.role) {
    case FontRole::Blackboard:
    case FontRole::Fraktur:
    case FontRole::Script:
    case FontRole::Calligraphic:
      return true;
    default:
      return false;
  }
}

}  // namespace quorrel::tex_math
