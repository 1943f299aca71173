/*
 * Looks up the TeX for a glyph in fixed tables, along two routes. A font's own glyph code goes
 * through `decode` into one of four 128-slot tables built at compile time; a Unicode character
 * goes through `single_char` into `greek`, `accent_name` or `symbol_tex`. Text marked by
 * `code_table_text` tells `glyph_token` that the TeX is already decided, so it skips the Unicode
 * route. Some entries are placeholders rather than TeX, and `clean_up` or the accent code settles
 * them once the neighbouring glyphs are known. Nothing here changes at run time, so the functions
 * can be called in any order and the views they return stay valid.
 */
#include "quorrel/tex_math/encodings.h"

#include <algorithm>
#include <initializer_list>

#include "base/unicode/convert.h"

namespace quorrel::tex_math {

// The mark must be the first byte: `glyph_token` and `accent_of` test for it there and read the
// entry from byte 1 on. With it, "\\alpha" is written as TeX; without it the same text would be
// looked up as characters.
std::string code_table_text(std::string_view entry) {
  std::string text(1, kCodeTableMark);
  text.append(entry);
  return text;
}

// Decodes one code point and then requires that it used up the whole text. "α" leaves `at` at 2,
// the text's size, and is accepted; "ab" leaves it at 1 of 2 and gives none, so a glyph carrying
// several characters never matches a table by its first one.
std::optional<char32_t> single_char(std::string_view text) {
  std::size_t at = 0;
  const std::optional<char32_t> c = zyvocr::base::unicode::decodeUTF8(text, at);
  if (!c || at != text.size()) return std::nullopt;
  return c;
}

namespace encodings {
namespace {

using namespace std::string_view_literals;

// Fills consecutive codes from `first` on, so an entry's place in the list decides its code:
// adding or dropping one shifts all later entries of the same call. There is no bounds check, but
// the tables are constant expressions, so running past the end fails to compile.
constexpr void put(CodeTable& table, std::size_t first, std::initializer_list<std::string_view> entries) {
  for (const std::string_view entry : entries) table[first++] = entry;
}

// `last` is included: 52 to 55 fills four slots.
constexpr void repeat(CodeTable& table, std::size_t first, std::size_t last, std::string_view entry) {
  for (std::size_t code = first; code <= last; ++code) table[code] = entry;
}

// The lengths are given because each text begins with a NUL byte, at which a plain literal would
// be cut to an empty view. They count that byte: 1 + 4 for "ACC:" + 7 for "widehat" = 12. A name
// beginning with "wide" makes `attach_accents` cover all the bases under the accent instead of the
// nearest one.
constexpr std::string_view kWidehat{"\0ACC:widehat", 12};
constexpr std::string_view kWidetilde{"\0ACC:widetilde", 14};
constexpr std::string_view kVec{"\0ACC:vec", 8};

// Math italic: Greek and a few symbols; the letters and digits are the caller's business.
constexpr CodeTable makeOml() {
  CodeTable t{};
  put(t, 0,
      {"\\Gamma", "\\Delta", "\\Theta", "\\Lambda", "\\Xi", "\\Pi", "\\Sigma", "\\Upsilon", "\\Phi", "\\Psi",
       "\\Omega"});
  // The eleven capitals take codes 0 to 10, so the small letters start at 11; their 23 entries end
  // at 33, just before the variant forms at 34.
  put(t, 11, {"\\alpha", "\\beta",  "\\gamma",   "\\delta", "\\epsilon", "\\zeta", "\\eta",  "\\theta",
              "\\iota",  "\\kappa", "\\lambda",  "\\mu",    "\\nu",      "\\xi",   "\\pi",   "\\rho",
              "\\sigma", "\\tau",   "\\upsilon", "\\phi",   "\\chi",     "\\psi",  "\\omega"});
  put(t, 34, {"\\varepsilon", "\\vartheta", "\\varpi", "\\varrho", "\\varsigma", "\\varphi"});
  put(t, 58, {".", ",", "<", "/", ">", "\\star", "\\partial"});
  put(t, 91, {"\\flat", "\\natural", "\\sharp"});
  put(t, 96, {"\\ell"});
  // The fourth entry lands on code 126, so the arrow is taken out as an accent over its base and
  // is not written as a symbol.
  put(t, 123, {"\\imath", "\\jmath", "\\wp", kVec});
  return t;
}

// Math symbols; the calligraphic capitals (65 to 90) are the caller's business.
constexpr CodeTable makeOms() {
  CodeTable t{};
  // Entries carry no trailing space; `glyph_token` adds one after a control word, so "\\pm" gains
  // a space and "-" does not. `clean_up` relies on this when it joins three "\\cdot " into
  // "\\cdots ".
  put(t, 0, {"-", "\\cdot", "\\times", "\\ast", "\\div", "\\diamond", "\\pm", "\\mp"});
  put(t, 8, {"\\oplus", "\\ominus", "\\otimes", "\\oslash", "\\odot", "\\bigcirc", "\\circ", "\\bullet"});
  put(t, 16, {"\\asymp", "\\equiv", "\\subseteq", "\\supseteq", "\\leq", "\\geq", "\\preceq", "\\succeq"});
  put(t, 24, {"\\sim", "\\approx", "\\subset", "\\supset", "\\ll", "\\gg", "\\prec", "\\succ"});
  put(t, 32,
      {"\\leftarrow", "\\to", "\\uparrow", "\\downarrow", "\\leftrightarrow", "\\nearrow", "\\searrow", "\\simeq"});
  put(t, 40,
      {"\\Leftarrow", "\\Rightarrow", "\\Uparrow", "\\Downarrow", "\\Leftrightarrow", "\\nwarrow", "\\swarrow",
       "\\propto"});
  // Codes 54 and 55 print only part of a sign, so their TeX depends on the next glyph: the first
  // before "=" becomes \neq and otherwise \not, while the second before \to becomes \mapsto and
  // otherwise disappears.
  put(t, 48, {"'", "\\infty", "\\in", "\\ni", "\\triangle", "\\triangledown", kNotPlaceholder, kMapstoPlaceholder});
  put(t, 56, {"\\forall", "\\exists", "\\neg", "\\emptyset", "\\Re", "\\Im", "\\top", "\\perp", "\\aleph"});
  put(t, 91, {"\\cup", "\\cap", "\\uplus", "\\wedge", "\\vee", "\\vdash", "\\dashv"});
  put(t, 98, {"\\lfloor", "\\rfloor", "\\lceil", "\\rceil", "\\{", "\\}", "\\langle", "\\rangle"});
  put(t, 106, {"|", "\\|", "\\updownarrow", "\\Updownarrow", "\\setminus", "\\wr"});
  put(t, 112, {"\\surd", "\\amalg", "\\nabla", "\\int", "\\sqcup", "\\sqcap", "\\sqsubseteq", "\\sqsupseteq"});
  put(t, 120, {"\\S", "\\dagger", "\\ddagger", "\\P", "\\clubsuit", "\\diamondsuit", "\\heartsuit", "\\spadesuit"});
  return t;
}

// Math extension: each delimiter at each of its sizes, the pieces of extensible delimiters (which
// write nothing, or their top as the delimiter), big operators, wide accents and radicals.
constexpr CodeTable makeOmx() {
  CodeTable t{};
  put(t, 0,
      {"(", ")", "[", "]", "\\lfloor", "\\rfloor", "\\lceil", "\\rceil", "\\{", "\\}", "\\langle", "\\rangle", "|",
       "\\|", "/", "\\backslash"});
  put(t, 16, {"(", ")", "(", ")"});
  put(t, 20,
      {"[", "]", "\\lfloor", "\\rfloor", "\\lceil", "\\rceil", "\\{", "\\}", "\\langle", "\\rangle", "/",
       "\\backslash"});
  put(t, 32,
      {"(", ")", "[", "]", "\\lfloor", "\\rfloor", "\\lceil", "\\rceil", "\\{", "\\}", "\\langle", "\\rangle", "/",
       "\\backslash", "/", "\\backslash"});
  put(t, 48, {"(", ")", "[", "]"});
  // A bracket stacked from top 50 and pieces in this range writes "[" once; if the pieces had text
  // too, the delimiter would be repeated for each of them.
  repeat(t, 52, 55, "");
  put(t, 56, {"\\{", "\\}"});
  repeat(t, 58, 67, "");
  put(t, 68, {"\\langle", "\\rangle"});
  put(t, 70,
      {"\\bigsqcup", "\\bigsqcup", "\\oint", "\\oint", "\\bigodot", "\\bigodot", "\\bigoplus", "\\bigoplus",
       "\\bigotimes", "\\bigotimes"});
  // The same eight operators occur in two sizes, so codes 80 and 88 both give \sum.
  for (const std::size_t first : {std::size_t{80}, std::size_t{88}}) {
    put(t, first, {"\\sum", "\\prod", "\\int", "\\bigcup", "\\bigcap", "\\biguplus", "\\bigwedge", "\\bigvee"});
  }
  put(t, 96, {"\\coprod", "\\coprod"});
  // Three widths of each accent share one entry, since TeX picks the width from what the accent
  // covers.
  repeat(t, 98, 100, kWidehat);
  repeat(t, 101, 103, kWidetilde);
  put(t, 104, {"[", "]", "\\lfloor", "\\rfloor", "\\lceil", "\\rceil", "\\{", "\\}"});
  // Stays a placeholder so that a radical can still be told from finished TeX; `clean_up` turns
  // one that is left over into \surd.
  repeat(t, 112, 116, kSqrtPlaceholder);
  return t;
}

// AMS symbols A: only the few that formulas commonly use.
constexpr CodeTable makeMsam() {
  CodeTable t{};
  put(t, 3, {"\\square", "\\blacksquare"});
  put(t, 6, {"\\Diamond"});
  put(t, 38, {"\\gtrsim"});
  put(t, 44, {"\\leqslant", "\\eqslantless", "\\lesssim"});
  put(t, 54, {"\\leqslant"});
  put(t, 62, {"\\geqslant"});
  return t;
}

constexpr CodeTable kOml = makeOml();
constexpr CodeTable kOms = makeOms();
constexpr CodeTable kOmx = makeOmx();
constexpr CodeTable kMsam = makeMsam();

}  // namespace

// With no default case, compilers that check enum switches can report a newly added encoding.
// Until it gets a case, it would fall through to the return at the end.
const CodeTable& table(GlyphEncoding encoding) {
  switch (encoding) {
    case GlyphEncoding::Oml:
      return kOml;
    case GlyphEncoding::Oms:
      return kOms;
    case GlyphEncoding::Omx:
      return kOmx;
    case GlyphEncoding::Msam:
      break;
  }
  return kMsam;
}

std::optional<std::string_view> decode(GlyphEncoding encoding, std::uint32_t code) {
  // The tables have only 128 slots, so this test must come before the indexing.
  if (code >= 128) return std::nullopt;
  return table(encoding)[code];
}

}  // namespace encodings

namespace {

// Keep the rows in ascending order of code point, because `symbol_tex` searches by halves; a new
// row goes where its code point belongs, not beside related symbols.
constexpr SymbolTex kSymbols[] = {
    {U'#', "\\#"},
    {U'%', "\\%"},
    {U'&', "\\&"},
    {U'\\', "\\setminus"},
    {U'^', "\\hat{}"},
    {U'_', "\\_"},
    {U'{', "\\{"},
    {U'|', "|"},
    {U'}', "\\}"},
    {U'~', "\\sim"},
    {U'\u00AC', "\\neg"},
    {U'\u00B1', "\\pm"},
    {U'\u00B7', "\\cdot"},
    {U'\u00D7', "\\times"},
    {U'\u00F7', "\\div"},
    {U'\u0131', "\\imath"},
    {U'\u0237', "\\jmath"},
    {U'\u02DA', "\\ast"},
    {U'\u0338', kNotPlaceholder},  // combining long solidus overlay
    {U'\u2016', "\\|"},
    {U'\u2020', "\\dagger"},
    {U'\u2026', "\\ldots"},
    {U'\u2032', "'"},
    {U'\u2102', "\\mathbb{C}"},
    {U'\u2113', "\\ell"},
    {U'\u2115', "\\mathbb{N}"},
    {U'\u211A', "\\mathbb{Q}"},
    {U'\u211D', "\\mathbb{R}"},
    {U'\u2124', "\\mathbb{Z}"},
    {U'\u2190', "\\leftarrow"},
    {U'\u2192', "\\to"},
    {U'\u2194', "\\leftrightarrow"},
    {U'\u21A6', "\\mapsto"},
    {U'\u21AA', "\\hookrightarrow"},
    {U'\u21C0', "\\rightharpoonup"},
    {U'\u21D0', "\\Leftarrow"},
    {U'\u21D2', "\\Rightarrow"},
    {U'\u21D4', "\\Leftrightarrow"},
    {U'\u2200', "\\forall"},
    {U'\u2202', "\\partial"},
    {U'\u2203', "\\exists"},
    {U'\u2205', "\\emptyset"},
    {U'\u2207', "\\nabla"},
    {U'\u2208', "\\in"},
    {U'\u2209', "\\notin"},
    {U'\u220F', "\\prod"},
    {U'\u2211', "\\sum"},
    {U'\u2212', "-"},
    {U'\u2213', "\\mp"},
    {U'\u2216', "\\setminus"},
    {U'\u2217', "\\ast"},
    {U'\u2218', "\\circ"},
    {U'\u221A', "\\surd"},
    {U'\u221D', "\\propto"},
    {U'\u221E', "\\infty"},
    {U'\u2225', "\\|"},
    {U'\u2227', "\\wedge"},
    {U'\u2228', "\\vee"},
    {U'\u2229', "\\cap"},
    {U'\u222A', "\\cup"},
    {U'\u222B', "\\int"},
    {U'\u222E', "\\oint"},
    {U'\u223C', "\\sim"},
    {U'\u2243', "\\simeq"},
    {U'\u2248', "\\approx"},
    {U'\u2254', ":="},
    {U'\u225C', "\\triangleq"},
    {U'\u2260', "\\neq"},
    {U'\u2261', "\\equiv"},
    {U'\u2264', "\\leq"},
    {U'\u2265', "\\geq"},
    {U'\u226A', "\\ll"},
    {U'\u226B', "\\gg"},
    {U'\u227A', "\\prec"},
    {U'\u227B', "\\succ"},
    {U'\u227C', "\\preceq"},
    {U'\u2282', "\\subset"},
    {U'\u2283', "\\supset"},
    {U'\u2286', "\\subseteq"},
    {U'\u2287', "\\supseteq"},
    {U'\u228A', "\\subsetneq"},
    {U'\u2295', "\\oplus"},
    {U'\u2297', "\\otimes"},
    {U'\u22A2', "\\vdash"},
    {U'\u22A4', "\\top"},
    {U'\u22A5', "\\perp"},
    {U'\u22C4', "\\diamond"},
    {U'\u22C5', "\\cdot"},
    {U'\u22C6', "\\star"},
    {U'\u22EF', "\\cdots"},
    {U'\u2308', "\\lceil"},
    {U'\u2309', "\\rceil"},
    {U'\u230A', "\\lfloor"},
    {U'\u230B', "\\rfloor"},
    {U'\u25A1', "\\square"},
    {U'\u25B3', "\\triangle"},
    {U'\u25E6', "\\circ"},
    {U'\u266F', "\\#"},
    {U'\u27E8', "\\langle"},
    {U'\u27E9', "\\rangle"},
    {U'\u27F6', "\\longrightarrow"},
    {U'\u27F9', "\\Longrightarrow"},
    {U'\u2A7D', "\\leq"},
    {U'\u2A7E', "\\geq"},
    {U'\u2AAF', "\\preceq"},
    // Private-use pieces of big delimiters (Symbol-font style): their tops stand for the delimiter,
    // the other pieces write nothing.
    {U'\uF8E5', ""},
    {U'\uF8EB', "("},
    {U'\uF8EC', ""},
    {U'\uF8ED', ""},
    {U'\uF8EE', "["},
    {U'\uF8EF', ""},
    {U'\uF8F0', ""},
    {U'\uF8F1', "\\{"},
    {U'\uF8F2', ""},
    {U'\uF8F3', ""},
    {U'\uF8F4', ""},
    {U'\uF8F5', ""},
    {U'\uF8F6', ")"},
    {U'\uF8F7', ""},
    {U'\uF8F8', ""},
    {U'\uF8F9', "]"},
    {U'\uF8FA', ""},
    {U'\uF8FB', ""},
    {U'\uF8FC', "\\}"},
    {U'\uF8FD', ""},
    {U'\uF8FE', ""},
};
// Stops the build when a row is out of order, which would otherwise make some lookups miss. Equal
// code points pass, and the search would then find the first of them.
static_assert(std::ranges::is_sorted(kSymbols, {}, &SymbolTex::ch));

// `operator_name_end` gives up on words of more than six bytes, the length of "arcsin" and
// "limsup"; a longer name added here also needs that limit raised.
constexpr std::string_view kOperatorNames[] = {
    "sin",    "cos",    "tan",    "log", "ln",  "exp", "max", "min",  "arg",  "lim",  "det",    "tr",
    "sup",    "inf",    "ker",    "dim", "deg", "mod", "sgn", "sinh", "cosh", "tanh", "arcsin", "arccos",
    "arctan", "liminf", "limsup", "Pr",  "gcd", "lcm", "Re",  "Im",   "diag", "rank", "span",
};

}  // namespace

// Names come without the backslash, which `glyph_token` adds together with the trailing space.
// Look-alike code points share a name, so the ohm sign and capital omega both give "Omega".
std::optional<std::string_view> greek(std::string_view text) {
  const std::optional<char32_t> c = single_char(text);
  if (!c) return std::nullopt;
  switch (*c) {
    case U'Γ':
      return "Gamma";
    case U'Δ':
      return "Delta";
    case U'Θ':
      return "Theta";
    case U'Λ':
      return "Lambda";
    case U'Ξ':
      return "Xi";
    case U'Π':
      return "Pi";
    case U'Σ':
      return "Sigma";
    case U'Υ':
      return "Upsilon";
    case U'Φ':
      return "Phi";
    case U'Ψ':
      return "Psi";
    case U'Ω':
      return "Omega";
    case U'\u2126':
      return "Omega";  // OHM SIGN
    case U'\u2206':
      return "Delta";  // INCREMENT
    case U'α':
      return "alpha";
    case U'β':
      return "beta";
    case U'γ':
      return "gamma";
    case U'δ':
      return "delta";
    case U'ζ':
      return "zeta";
    case U'η':
      return "eta";
    case U'θ':
      return "theta";
    case U'ι':
      return "iota";
    case U'κ':
      return "kappa";
    case U'λ':
      return "lambda";
    case U'μ':
      return "mu";
    case U'\u00B5':
      return "mu";  // MICRO SIGN
    case U'ν':
      return "nu";
    case U'ξ':
      return "xi";
    case U'π':
      return "pi";
    case U'ρ':
      return "rho";
    case U'σ':
      return "sigma";
    case U'τ':
      return "tau";
    case U'υ':
      return "upsilon";
    case U'φ':
      return "phi";
    case U'\u03D5':
      return "phi";
    case U'χ':
      return "chi";
    case U'ψ':
      return "psi";
    case U'ω':
      return "omega";
    // TeX draws \epsilon as the lunate form and \varepsilon as the open one.
    case U'\u03B5':
      return "varepsilon";
    case U'\u03F5':
      return "epsilon";
    case U'\u01EB':
      return "epsilon";
    case U'ς':
      return "varsigma";
    case U'ϑ':
      return "vartheta";
    case U'ϖ':
      return "varpi";
    case U'ϱ':
      return "varrho";
    // Greek letters that look Latin, such as omicron, have no command in standard TeX and end
    // here.
    default:
      return std::nullopt;
  }
}

// Judges the character alone, so `accent_of` checks the font role first: "~" is a tilde accent in
// a text font, but in math italic it is refused there and comes out as \sim.
std::optional<std::string_view> accent_name(std::string_view text) {
  const std::optional<char32_t> c = single_char(text);
  if (!c) return std::nullopt;
  switch (*c) {
    case U'^':
    case U'\u02C6':
      return "hat";
    case U'`':
      return "grave";
    case U'~':
    case U'\u02DC':
      return "tilde";
    case U'\u00A8':
      return "ddot";
    case U'\u00AF':
      return "bar";
    case U'\u00B4':
      return "acute";
    case U'\u02C7':
      return "check";
    case U'\u02D8':
      return "breve";
    case U'\u02D9':
      return "dot";
    case U'\u20D7':
      return "vec";
    default:
      return std::nullopt;
  }
}

std::span<const SymbolTex> symbol_table() { return kSymbols; }

std::optional<std::string_view> symbol_tex(std::string_view text) {
  const std::optional<char32_t> c = single_char(text);
  if (!c) return std::nullopt;
  const auto found = std::ranges::lower_bound(kSymbols, *c, {}, &SymbolTex::ch);
  // `lower_bound` gives the first row not below the character, so equality must still be tested. A
  // row with empty text is a successful result: the delimiter piece writes nothing, whereas none
  // would make `glyph_token` write the raw character.
  if (found == std::end(kSymbols) || found->ch != *c) return std::nullopt;
  return found->tex;
}

std::span<const std::string_view> operator_names() { return kOperatorNames; }

// Compares whole words and respects case: "Pr" is a name, "pr" is not, and neither is an upright
// run such as "sinx".
bool is_operator_name(std::string_view word) {
  return std::ranges::find(kOperatorNames, word) != std::end(kOperatorNames);
}

// \Re and \Im print symbols instead of upright letters, and \span is a TeX primitive for
// alignments, so these words can't be written as commands. "rank" becomes "\\operatorname{rank}",
// while "sin" becomes "\\sin ".
bool needs_operatorname(std::string_view word) {
  return word == "Re" || word == "Im" || word == "sgn" || word == "diag" || word == "rank" || word == "span";
}

}  // namespace quorrel::tex_math
