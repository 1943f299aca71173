/*
 * Replaces HTML character references with the characters they stand for, in one pass from left to
 * right. decodingHtmlEntities finds where a reference begins and ends and which form it has, then
 * passes its body to namedReference or numericReference. Both answer with nothing when the body
 * has no valid meaning, and the source text is then kept as written, so decoding never fails.
 * Names are looked up in a map built from the constant table on first use and shared by later
 * calls.
 */
#include "ZyvOCRHelper/recognition/html_entities.h"
#include "base/numeric/numeric.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "base/unicode/case.h"
#include "base/unicode/convert.h"
#include "base/unicode/graphemes.h"

namespace zyvocr {
namespace {

namespace uni = base::unicode;

// The 252 named references of HTML 4.01 and "apos". Deliberate departures from the standard
// code points: "nbsp" is a plain space (searchable text must not glue words with U+00A0), and
// "lang"/"rang" use the CJK angle brackets U+3008/U+3009.
constexpr std::array<std::pair<const char*, char32_t>, 253> kNamedEntities{{
    {"AElig", U'\xC6'},
    {"Aacute", U'\xC1'},
    {"Acirc", U'\xC2'},
    {"Agrave", U'\xC0'},
    {"Alpha", U'\x391'},
    {"Aring", U'\xC5'},
    {"Atilde", U'\xC3'},
    {"Auml", U'\xC4'},
    {"Beta", U'\x392'},
    {"Ccedil", U'\xC7'},
    {"Chi", U'\x3A7'},
    {"Dagger", U'\x2021'},
    {"Delta", U'\x394'},
    {"ETH", U'\xD0'},
    {"Eacute", U'\xC9'},
    {"Ecirc", U'\xCA'},
    {"Egrave", U'\xC8'},
    {"Epsilon", U'\x395'},
    {"Eta", U'\x397'},
    {"Euml", U'\xCB'},
    {"Gamma", U'\x393'},
    {"Iacute", U'\xCD'},
    {"Icirc", U'\xCE'},
    {"Igrave", U'\xCC'},
    {"Iota", U'\x399'},
    {"Iuml", U'\xCF'},
    {"Kappa", U'\x39A'},
    {"Lambda", U'\x39B'},
    {"Mu", U'\x39C'},
    {"Ntilde", U'\xD1'},
    {"Nu", U'\x39D'},
    {"OElig", U'\x152'},
    {"Oacute", U'\xD3'},
    {"Ocirc", U'\xD4'},
    {"Ograve", U'\xD2'},
    {"Omega", U'\x3A9'},
    {"Omicron", U'\x39F'},
    {"Oslash", U'\xD8'},
    {"Otilde", U'\xD5'},
    {"Ouml", U'\xD6'},
    {"Phi", U'\x3A6'},
    {"Pi", U'\x3A0'},
    {"Prime", U'\x2033'},
    {"Psi", U'\x3A8'},
    {"Rho", U'\x3A1'},
    {"Scaron", U'\x160'},
    {"Sigma", U'\x3A3'},
    {"THORN", U'\xDE'},
    {"Tau", U'\x3A4'},
    {"Theta", U'\x398'},
    {"Uacute", U'\xDA'},
    {"Ucirc", U'\xDB'},
    {"Ugrave", U'\xD9'},
    {"Upsilon", U'\x3A5'},
    {"Uuml", U'\xDC'},
    {"Xi", U'\x39E'},
    {"Yacute", U'\xDD'},
    {"Yuml", U'\x178'},
    {"Zeta", U'\x396'},
    {"aacute", U'\xE1'},
    {"acirc", U'\xE2'},
    {"acute", U'\xB4'},
    {"aelig", U'\xE6'},
    {"agrave", U'\xE0'},
    {"alefsym", U'\x2135'},
    {"alpha", U'\x3B1'},
    {"amp", U'\x26'},
    {"and", U'\x2227'},
    {"ang", U'\x2220'},
    {"apos", U'\x27'},
    {"aring", U'\xE5'},
    {"asymp", U'\x2248'},
    {"atilde", U'\xE3'},
    {"auml", U'\xE4'},
    {"bdquo", U'\x201E'},
    {"beta", U'\x3B2'},
    {"brvbar", U'\xA6'},
    {"bull", U'\x2022'},
    {"cap", U'\x2229'},
    {"ccedil", U'\xE7'},
    {"cedil", U'\xB8'},
    {"cent", U'\xA2'},
    {"chi", U'\x3C7'},
    {"circ", U'\x2C6'},
    {"clubs", U'\x2663'},
    {"cong", U'\x2245'},
    {"copy", U'\xA9'},
    {"crarr", U'\x21B5'},
    {"cup", U'\x222A'},
    {"curren", U'\xA4'},
    {"dArr", U'\x21D3'},
    {"dagger", U'\x2020'},
    {"darr", U'\x2193'},
    {"deg", U'\xB0'},
    {"delta", U'\x3B4'},
    {"diams", U'\x2666'},
    {"divide", U'\xF7'},
    {"eacute", U'\xE9'},
    {"ecirc", U'\xEA'},
    {"egrave", U'\xE8'},
    {"empty", U'\x2205'},
    {"emsp", U'\x2003'},
    {"ensp", U'\x2002'},
    {"epsilon", U'\x3B5'},
    {"equiv", U'\x2261'},
    {"eta", U'\x3B7'},
    {"eth", U'\xF0'},
    {"euml", U'\xEB'},
    {"euro", U'\x20AC'},
    {"exist", U'\x2203'},
    {"fnof", U'\x192'},
    {"forall", U'\x2200'},
    {"frac12", U'\xBD'},
    {"frac14", U'\xBC'},
    {"frac34", U'\xBE'},
    {"frasl", U'\x2044'},
    {"gamma", U'\x3B3'},
    {"ge", U'\x2265'},
    {"gt", U'\x3E'},
    {"hArr", U'\x21D4'},
    {"harr", U'\x2194'},
    {"hearts", U'\x2665'},
    {"hellip", U'\x2026'},
    {"iacute", U'\xED'},
    {"icirc", U'\xEE'},
    {"iexcl", U'\xA1'},
    {"igrave", U'\xEC'},
    {"image", U'\x2111'},
    {"infin", U'\x221E'},
    {"int", U'\x222B'},
    {"iota", U'\x3B9'},
    {"iquest", U'\xBF'},
    {"isin", U'\x2208'},
    {"iuml", U'\xEF'},
    {"kappa", U'\x3BA'},
    {"lArr", U'\x21D0'},
    {"lambda", U'\x3BB'},
    {"lang", U'\x3008'},
    {"laquo", U'\xAB'},
    {"larr", U'\x2190'},
    {"lceil", U'\x2308'},
    {"ldquo", U'\x201C'},
    {"le", U'\x2264'},
    {"lfloor", U'\x230A'},
    {"lowast", U'\x2217'},
    {"loz", U'\x25CA'},
    {"lrm", U'\x200E'},
    {"lsaquo", U'\x2039'},
    {"lsquo", U'\x2018'},
    {"lt", U'\x3C'},
    {"macr", U'\xAF'},
    {"mdash", U'\x2014'},
    {"micro", U'\xB5'},
    {"middot", U'\xB7'},
    {"minus", U'\x2212'},
    {"mu", U'\x3BC'},
    {"nabla", U'\x2207'},
    {"nbsp", U'\x20'},
    {"ndash", U'\x2013'},
    {"ne", U'\x2260'},
    {"ni", U'\x220B'},
    {"not", U'\xAC'},
    {"notin", U'\x2209'},
    {"nsub", U'\x2284'},
    {"ntilde", U'\xF1'},
    {"nu", U'\x3BD'},
    {"oacute", U'\xF3'},
    {"ocirc", U'\xF4'},
    {"oelig", U'\x153'},
    {"ograve", U'\xF2'},
    {"oline", U'\x203E'},
    {"omega", U'\x3C9'},
    {"omicron", U'\x3BF'},
    {"oplus", U'\x2295'},
    {"or", U'\x2228'},
    {"ordf", U'\xAA'},
    {"ordm", U'\xBA'},
    {"oslash", U'\xF8'},
    {"otilde", U'\xF5'},
    {"otimes", U'\x2297'},
    {"ouml", U'\xF6'},
    {"para", U'\xB6'},
    {"part", U'\x2202'},
    {"permil", U'\x2030'},
    {"perp", U'\x22A5'},
    {"phi", U'\x3C6'},
    {"pi", U'\x3C0'},
    {"piv", U'\x3D6'},
    {"plusmn", U'\xB1'},
    {"pound", U'\xA3'},
    {"prime", U'\x2032'},
    {"prod", U'\x220F'},
    {"prop", U'\x221D'},
    {"psi", U'\x3C8'},
    {"quot", U'\x22'},
    {"rArr", U'\x21D2'},
    {"radic", U'\x221A'},
    {"rang", U'\x3009'},
    {"raquo", U'\xBB'},
    {"rarr", U'\x2192'},
    {"rceil", U'\x2309'},
    {"rdquo", U'\x201D'},
    {"real", U'\x211C'},
    {"reg", U'\xAE'},
    {"rfloor", U'\x230B'},
    {"rho", U'\x3C1'},
    {"rlm", U'\x200F'},
    {"rsaquo", U'\x203A'},
    {"rsquo", U'\x2019'},
    {"sbquo", U'\x201A'},
    {"scaron", U'\x161'},
    {"sdot", U'\x22C5'},
    {"sect", U'\xA7'},
    {"shy", U'\xAD'},
    {"sigma", U'\x3C3'},
    {"sigmaf", U'\x3C2'},
    {"sim", U'\x223C'},
    {"spades", U'\x2660'},
    {"sub", U'\x2282'},
    {"sube", U'\x2286'},
    {"sum", U'\x2211'},
    {"sup", U'\x2283'},
    {"sup1", U'\xB9'},
    {"sup2", U'\xB2'},
    {"sup3", U'\xB3'},
    {"supe", U'\x2287'},
    {"szlig", U'\xDF'},
    {"tau", U'\x3C4'},
    {"there4", U'\x2234'},
    {"theta", U'\x3B8'},
    {"thetasym", U'\x3D1'},
    {"thinsp", U'\x2009'},
    {"thorn", U'\xFE'},
    {"tilde", U'\x2DC'},
    {"times", U'\xD7'},
    {"trade", U'\x2122'},
    {"uArr", U'\x21D1'},
    {"uacute", U'\xFA'},
    {"uarr", U'\x2191'},
    {"ucirc", U'\xFB'},
    {"ugrave", U'\xF9'},
    {"uml", U'\xA8'},
    {"upsih", U'\x3D2'},
    {"upsilon", U'\x3C5'},
    {"uuml", U'\xFC'},
    {"weierp", U'\x2118'},
    {"xi", U'\x3BE'},
    {"yacute", U'\xFD'},
    {"yen", U'\xA5'},
    {"yuml", U'\xFF'},
    {"zeta", U'\x3B6'},
    {"zwj", U'\x200D'},
    {"zwnj", U'\x200C'},
}};

// A reference longer than this (between "&" and ";") is left alone.
constexpr std::size_t kMaximumReferenceLength = 64;

// Nothing is returned for a character that is not a digit in the given base: "a" is 10 in base 16
// but no digit in base 10. The scanner uses this as its test for digits, and numericReference uses
// it for their values.
std::optional<std::uint32_t> digitValue(std::string_view character, std::uint32_t base) {
  const auto v = uni::asciiScalarValue(character);
  if (!v) return std::nullopt;
  const int d = zyvocr::base::numeric::hexDigitValue(*v);
  if (d < 0 || static_cast<std::uint32_t>(d) >= base) return std::nullopt;
  return static_cast<std::uint32_t>(d);
}

// Digits are needed for names such as "frac12", "sup2" and "there4". The scanner checks separately
// that the first character is a letter.
bool isASCIILetterOrDigit(std::string_view character) {
  return uni::isASCIILetter(character) || uni::isASCIIDigit(character);
}

// Tries the exact spelling first, because case can select a different character: "Dagger" and
// "dagger" are separate entries. Only then does it try the lower-case name, which accepts
// spellings such as "AMP" or "Copy".
std::optional<std::string> namedReference(std::string_view name) {
  const auto& table = namedHtmlEntities();
  if (const auto it = table.find(name); it != table.end()) return it->second;
  const std::string lower = uni::toLower(name);
  const auto it = table.find(lower);
  if (it == table.end()) return std::nullopt;
  // A name written wholly in capitals asks for the capital character: "EACUTE" is not in the
  // table, "eacute" gives U+00E9, and upper-casing that gives U+00C9. A mixed spelling such as
  // "EAcute" keeps the small letter.
  if (uni::toUpper(name) == name) return uni::toUpper(it->second);
  return it->second;
}

// Reads the characters from begin up to end as one number. Each of them must already be known to
// be a digit of the base, because the optional is dereferenced without a check.
std::optional<std::string> numericReference(const uni::GraphemeMap& chars, std::size_t begin, std::size_t end,
                                            std::uint32_t base) {
  std::uint64_t value = 0;
  for (std::size_t i = begin; i < end; ++i) {
    value = value * base + *digitValue(chars.cluster(i), base);
    // Stopping here keeps the 64-bit value from overflowing on long digit runs: before each step
    // it is at most 0xFFFFFFFF, and multiplying that by 16 and adding 15 still fits.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  // Zero is refused, and so are numbers that are not Unicode scalar values: those above U+10FFFF
  // and the surrogates U+D800 to U+DFFF, which have no valid UTF-8 form. "&#65;" gives 6 * 10 + 5
  // = 65 and so "A", while "&#xD800;" stays as text.
  if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  const char32_t scalar = static_cast<char32_t>(value);
  return uni::fromCodePoints(std::u32string_view(&scalar, 1));
}

}  // namespace

// The local static is initialised once, even when several threads make the first call together,
// and the returned reference stays valid until static objects are destroyed at exit. The
// transparent comparator std::less<> lets find take a string_view without building a string.
const std::map<std::string, std::string, std::less<>>& namedHtmlEntities() {
  static const std::map<std::string, std::string, std::less<>> table = [] {
    std::map<std::string, std::string, std::less<>> m;
    for (const auto& [name, scalar] : kNamedEntities) {
      m.emplace(name, uni::fromCodePoints(std::u32string_view(&scalar, 1)));
    }
    return m;
  }();
  return table;
}

std::string decodingHtmlEntities(std::string_view text) {
  // Indexes below count user-perceived characters, not bytes, so they must go through cluster and
  // slice and never index text directly.
  const uni::GraphemeMap chars(text);
  const std::size_t n = chars.count();
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < n) {
    if (chars.cluster(i) != "&") {
      out += chars.cluster(i);
      ++i;
      continue;
    }
    // Scan at most one character past the length limit, so a long run costs nothing extra.
    const std::size_t scanLimit = std::min(n, i + 1 + kMaximumReferenceLength + 1);
    // For numeric forms this moves on to the first digit, while i stays on the "&" so that the
    // whole source can still be copied if decoding fails.
    std::size_t bodyBegin = i + 1;
    std::size_t j = bodyBegin;
    enum class Form { none, named, decimal, hexadecimal } form = Form::none;
    if (j < n && uni::isASCIILetter(chars.cluster(j))) {
      form = Form::named;
      while (j < scanLimit && isASCIILetterOrDigit(chars.cluster(j))) ++j;
    } else if (j < n && chars.cluster(j) == "#") {
      // At least one hexadecimal digit must follow the "x", so "&#x;" is not taken as a reference.
      // The bound j + 2 < n comes first because cluster must not be asked for a position past the
      // end.
      if (j + 2 < n && (chars.cluster(j + 1) == "x" || chars.cluster(j + 1) == "X") &&
          digitValue(chars.cluster(j + 2), 16)) {
        form = Form::hexadecimal;
        bodyBegin = j + 2;
        j += 2;
        while (j < scanLimit && digitValue(chars.cluster(j), 16)) ++j;
      } else if (j + 1 < n && digitValue(chars.cluster(j + 1), 10)) {
        // The digit test on the first character means that "&#;" has no form and is left as text.
        form = Form::decimal;
        bodyBegin = j + 1;
        j += 1;
        while (j < scanLimit && digitValue(chars.cluster(j), 10)) ++j;
      }
    }
    // The order matters: j is compared with n before the character at j is read. The semicolon is
    // required, so "&amp" without it stays unchanged. The length is measured from just after "&",
    // so "#" and "x" count towards the limit.
    if (form == Form::none || j >= n || chars.cluster(j) != ";" || j - (i + 1) > kMaximumReferenceLength) {
      // Only the ampersand is written, and scanning resumes right after it, so a reference further
      // on is still found: "&a&lt;" becomes "&a<".
      out += '&';
      ++i;
      continue;
    }
    std::optional<std::string> decoded;
    switch (form) {
      // The name runs from just after "&" up to the semicolon, which is not included.
      case Form::named: decoded = namedReference(chars.slice(i + 1, j)); break;
      case Form::decimal: decoded = numericReference(chars, bodyBegin, j, 10); break;
      case Form::hexadecimal: decoded = numericReference(chars, bodyBegin, j, 16); break;
      case Form::none: break;
    }
    // On failure the slice includes both "&" and ";", so an unknown name such as "&foo;" comes out
    // exactly as it went in.
    out += decoded ? std::string_view(*decoded) : chars.slice(i, j + 1);
    // Continues after the semicolon, so decoded characters are not read again: "&amp;lt;" becomes
    // "&lt;" and not "<".
    i = j + 1;
  }
  return out;
}

}  // namespace zyvocr
