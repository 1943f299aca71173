#include "quorrel/tex_math/construction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "base/numeric/numeric.h"
#include "base/unicode/case.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/tex_math/encodings.h"

namespace quorrel::tex_math {
namespace {

namespace unicode = zyvocr::base::unicode;
using namespace std::string_view_literals;

// Deeper script nesting than this is written glyph by glyph: sizes that shrink step by step would
// otherwise nest one call per glyph.
constexpr int kMaxDepth = 64;

constexpr float kLowestFloat = std::numeric_limits<float>::lowest();

// A gap of this many sizes between two ordinary glyphs (letters, digits, closing brackets), where
// TeX puts no space of its own, is a thin space the author wrote: f2-math.pdf sets
// `\sin\theta\,d\theta` 0.19 and `f(x)\,dx` 0.17 apart. The italic corrections of math italic small
// letters (at most 0.11 for f and tau) stay below; capitals reach 0.22 (V, Y), so a gap after a math
// italic capital is never read as a space.
constexpr float kThinSpaceLeast = 0.12f;
constexpr float kThinSpaceMost = 0.3f;
// TeX's own spaces between glyphs reach 0.28 sizes, 0.55 with an italic correction and a script's
// space after it: a gap of this many sizes or more is a quad the author wrote (math-display.pdf sets
// `A_k \quad \int` 1.23 apart).
constexpr float kQuadLeast = 0.75f;

bool all_alphabetic(std::string_view text) { return !text.empty() && unicode::allOf(text, unicode::isAlphabetic); }

// True when the text's last code point is alphabetic (a control word, after which TeX needs a space).
bool ends_alphabetic(std::string_view text) {
  std::size_t start = text.size();
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
  if (start > 0) --start;
  std::size_t at = start;
  const std::optional<char32_t> last = unicode::decodeUTF8(text, at);
  return last && at == text.size() && unicode::isAlphabetic(*last);
}

// A control word is followed by one space; other TeX is written as it stands.
std::string spaced(std::string_view tex) {
  std::string out(tex);
  if (tex.starts_with('\\') && ends_alphabetic(tex)) out += ' ';
  return out;
}

std::string command(std::string_view name) { return "\\" + std::string(name) + " "; }

std::string wrapped(std::string_view command, std::string_view argument) {
  return "\\" + std::string(command) + "{" + std::string(argument) + "}";
}

float centre(const G& g) { return (g.x0 + g.x1) * 0.5f; }

// Letters of a symbol font are its calligraphic capitals.
bool is_calligraphic(std::string_view t) {
  bool capital = false;
  for (const char c : t) {
    if (static_cast<unsigned char>(c) >= 0x80 || (c >= 'a' && c <= 'z')) return false;
    if (c >= 'A' && c <= 'Z') capital = true;
  }
  return capital;
}

bool is_text_font_with_greek(std::string_view family) {
  return family == "CMR" || family == "CMBX" || family == "CMSL" || family == "CMTI";
}

}  // namespace

std::string glyph_token(const G& g) {
  const std::string_view t = g.text;
  if (t.starts_with(kCodeTableMark)) return spaced(t.substr(1));
  if (is_text_font_with_greek(g.font)) {
    if (const auto name = greek(t)) return command(*name);
  }
  switch (g.role) {
    case FontRole::Symbol:
      if (font_info(g.font).encoding == GlyphEncoding::Oms && is_calligraphic(t)) return wrapped("mathcal", t);
      break;
    case FontRole::Calligraphic:
      if (is_calligraphic(t)) return wrapped("mathcal", t);
      break;
    case FontRole::Blackboard:
      if (all_alphabetic(t)) return wrapped("mathbb", unicode::toUpper(t));
      break;
    case FontRole::Fraktur:
      if (all_alphabetic(t)) return wrapped("mathfrak", t);
      break;
    case FontRole::Script:
      if (all_alphabetic(t)) return wrapped("mathscr", t);
      break;
    case FontRole::Italic:
    case FontRole::Extension:
    case FontRole::Text:
      break;
  }
  if (const auto name = greek(t)) return command(*name);
  if (const auto tex = symbol_tex(t)) return spaced(*tex);
  // A bare dollar sign would end the "$...$" the formula is written in.
  if (t == "$") return "\\$";
  return std::string(t);
}

namespace {

// Every occurrence of `from` replaced by `to`, left to right without overlaps; replaced text is
// not looked at again.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t done = 0;
  for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, done)) {
    out.append(text, done, at - done);
    out.append(to);
    done = at + from.size();
  }
  out.append(text, done);
  return out;
}

std::string placeholder_then(std::string_view placeholder, std::string_view next) {
  std::string key(placeholder);
  key.append(next);
  return key;
}

// Dots become ellipses, and the placeholders take the TeX their neighbours decide. A radical that
// no structure took in stays visible as \surd: its character is consumed by the formula.
std::string clean_up(std::string_view tex) {
  std::string out = replace_all(tex, "...", "\\ldots ");
  out = replace_all(out, "\\cdot \\cdot \\cdot ", "\\cdots ");
  out = replace_all(out, placeholder_then(kNotPlaceholder, "="), "\\neq ");
  out = replace_all(out, kNotPlaceholder, "\\not ");
  out = replace_all(out, placeholder_then(kMapstoPlaceholder, "\\to "), "\\mapsto ");
  out = replace_all(out, kMapstoPlaceholder, "");
  out = replace_all(out, kSqrtPlaceholder, "\\surd ");
  // A control word needs no space before a script or a prime ("\sum_{k}", "\alpha'"); every other
  // space stays where a control word put it.
  out = replace_all(out, " _", "_");
  out = replace_all(out, " ^", "^");
  out = replace_all(out, " '", "'");
  // Nothing else writes the mark; a stray one (an accent no list took out) must not reach the text.
  std::erase(out, kPlaceholderMark);
  return std::string(unicode::trimWhiteSpace(out));
}

class Builder {
 public:
  Builder(const std::vector<G>& glyphs, float baseline, float size, int depth)
      : glyphs_(glyphs), baseline_(baseline), size_(size), depth_(depth) {}

  std::string run(std::span<const std::size_t> list) {
    if (depth_ >= kMaxDepth) {
      for (const std::size_t index : list) write_glyph(glyphs_[index]);
      return clean_up(out_);
    }
    std::size_t i = 0;
    while (i < list.size()) {
      if (!is_main(glyphs_[list[i]])) {
        std::size_t end = i;
        while (end < list.size() && !is_main(glyphs_[list[end]])) ++end;
        write_scripts(list.subspan(i, end - i));
        const float reach = largest_x1(list.subspan(i, end - i));
        if (ordinary_end_) ordinary_end_ = std::fmax(*ordinary_end_, reach);
        written_end_ = written_end_ ? std::fmax(*written_end_, reach) : reach;
        i = end;
      } else if (const std::size_t end = operator_name_end(list, i); end > i) {
        ordinary_end_.reset();
        written_end_ = glyphs_[list[end - 1]].x1;
        i = end;
      } else {
        write_main_glyph(glyphs_[list[i]]);
        ++i;
      }
    }
    return clean_up(out_);
  }

 private:
  // A comparison with NaN is false, so a glyph of NaN size is never a main glyph.
  bool is_main(const G& g) const {
    return g.size >= 0.92f * size_ || (g.size >= 0.8f * size_ && std::fabs(g.baseline - baseline_) <= 0.12f * size_);
  }

  void write_glyph(const G& g) {
    out_ += g.prefix;
    out_ += glyph_token(g);
    out_ += g.suffix;
  }

  // A quad where the gap from what was written before is wider than any space TeX sets itself.
  bool write_quad(const G& next) {
    if (!written_end_ || !(next.x0 - *written_end_ >= kQuadLeast * size_)) return false;
    out_ += "\\quad ";
    return true;
  }

  // A main glyph, after the space that its gap from the glyph before it shows: a quad, or a thin
  // space between two ordinary glyphs.
  void write_main_glyph(const G& g) {
    const bool ordinary = is_ordinary(g);
    if (!write_quad(g) && ordinary && ordinary_end_) {
      const float gap = g.x0 - *ordinary_end_;
      if (gap >= kThinSpaceLeast * size_ && gap < kThinSpaceMost * size_) out_ += "\\,";
    }
    write_glyph(g);
    written_end_ = g.x1;
    const bool italicCapital = g.role == FontRole::Italic && unicode::allOf(g.text, unicode::isUppercase);
    ordinary_end_.reset();
    if (ordinary && !italicCapital) ordinary_end_ = g.x1;
  }

  // A letter, a digit or a closing bracket written as it stands: TeX puts no space between two
  // of them.
  static bool is_ordinary(const G& g) {
    if (g.role == FontRole::Extension) return false;
    const std::optional<char32_t> c = single_char(g.text);
    return c && (unicode::isAlphabetic(*c) || unicode::isDecimalDigit(*c) || *c == U')' || *c == U']');
  }

  float largest_x1(std::span<const std::size_t> run) const {
    float x1 = kLowestFloat;
    for (const std::size_t index : run) x1 = std::fmax(x1, glyphs_[index].x1);
    return x1;
  }

  bool is_word_glyph(const G& g) const { return g.role == FontRole::Text && is_main(g) && all_alphabetic(g.text); }

  // When the main text glyphs from `i` on spell an operator name, writes it and returns the
  // position after the word; otherwise returns `i`.
  std::size_t operator_name_end(std::span<const std::size_t> list, std::size_t i) {
    // No operator name is longer than this; a longer word is none, so the scan stops early.
    constexpr std::size_t kLongestName = 6;
    std::string word;
    std::size_t end = i;
    while (end < list.size() && is_word_glyph(glyphs_[list[end]])) {
      word += glyphs_[list[end]].text;
      ++end;
      if (word.size() > kLongestName) return i;
    }
    if (end == i || !is_operator_name(word)) return i;
    write_quad(glyphs_[list[i]]);
    out_ += needs_operatorname(word) ? wrapped("operatorname", word) : command(word);
    return end;
  }

  // A run of script glyphs: lowered glyphs as the subscript, raised ones as the superscript.
  void write_scripts(std::span<const std::size_t> run) {
    const float largest = largest_size(glyphs_, run);
    GlyphList sub;
    GlyphList sup;
    std::optional<float> subHeight;
    std::optional<float> supHeight;
    bool previousUp = false;
    for (std::size_t k = 0; k < run.size(); ++k) {
      const G& g = glyphs_[run[k]];
      bool up = previousUp;
      if (k == 0 || g.size >= 0.9f * largest) {
        up = g.baseline > baseline_;
        (up ? supHeight : subHeight) = g.baseline;
      } else if (subHeight && supHeight) {
        up = std::fabs(g.baseline - *subHeight) > std::fabs(g.baseline - *supHeight);
      }
      (up ? sup : sub).push_back(run[k]);
      previousUp = up;
    }
    write_script(sub, largest, "_");
    write_script(sup, largest, "^");
  }

  void write_script(const GlyphList& list, float runLargest, std::string_view mark) {
    if (list.empty()) return;
    GlyphList full;
    for (const std::size_t index : list) {
      if (glyphs_[index].size >= 0.9f * runLargest) full.push_back(index);
    }
    if (full.empty()) full = list;
    std::vector<float> baselines;
    baselines.reserve(full.size());
    for (const std::size_t index : full) baselines.push_back(glyphs_[index].baseline);
    std::string text =
        Builder(glyphs_, median(std::move(baselines)), largest_size(glyphs_, full), depth_ + 1).run(list);
    if (mark == "^") {
      // A raised prime is written as a bare apostrophe after its base.
      const std::size_t primes = std::min(text.find_first_not_of('\''), text.size());
      if (primes > 0) {
        out_.append(primes, '\'');
        text = std::string(unicode::trimWhiteSpace(std::string_view(text).substr(primes)));
      }
    }
    if (text.empty()) return;
    out_ += mark;
    out_ += '{';
    out_ += text;
    out_ += '}';
  }

  const std::vector<G>& glyphs_;
  float baseline_;
  float size_;
  int depth_;
  std::string out_;
  // The right edge of the ordinary glyph written last, with the scripts it carries.
  std::optional<float> ordinary_end_;
  // The right edge of everything written so far.
  std::optional<float> written_end_;
};

}  // namespace

std::optional<std::string> accent_of(const G& glyph) {
  const std::string_view t = glyph.text;
  if (t.starts_with(kCodeTableMark) && t.substr(1).starts_with(kAccentPlaceholder)) {
    return std::string(t.substr(1 + kAccentPlaceholder.size()));
  }
  if (glyph.role == FontRole::Italic) {
    // Tilde, macron, dot above, diaeresis, circumflex and the combining arrow.
    constexpr std::string_view kMathAccents[] = {"\u02DC", "\u00AF", "\u02D9", "\u00A8", "\u02C6", "\u20D7"};
    if (std::ranges::find(kMathAccents, t) == std::end(kMathAccents)) return std::nullopt;
  } else if (glyph.role != FontRole::Text) {
    return std::nullopt;
  }
  if (const auto name = accent_name(t)) return std::string(*name);
  return std::nullopt;
}

GlyphList attach_accents(std::vector<G>& glyphs, std::span<const std::size_t> list) {
  GlyphList bases;
  std::vector<std::pair<std::size_t, std::string>> accents;
  for (const std::size_t index : list) {
    if (auto name = accent_of(glyphs[index])) {
      accents.emplace_back(index, std::move(*name));
    } else {
      bases.push_back(index);
    }
  }
  if (accents.empty()) return bases;

  const float baseLargest = largest_size(glyphs, bases);
  for (const auto& [accentIndex, name] : accents) {
    const G& a = glyphs[accentIndex];
    const float c = centre(a);
    const bool wide = name.starts_with("wide");
    GlyphList candidates;
    for (const std::size_t index : bases) {
      const G& g = glyphs[index];
      if (wide) {
        const float gc = centre(g);
        if (g.top > a.top && gc >= a.x0 - 0.1f * a.size && gc <= a.x1 + 0.1f * a.size && g.size >= 0.9f * baseLargest) {
          candidates.push_back(index);
        }
      } else if (g.top > a.top + 0.1f * a.size && c >= g.x0 - 0.15f * a.size && c <= g.x1 + 0.15f * a.size) {
        candidates.push_back(index);
      }
    }
    if (candidates.empty()) continue;
    std::ranges::stable_sort(candidates, zyvocr::base::numeric::TotalOrderLess{},
                             [&glyphs](std::size_t index) { return glyphs[index].x0; });
    std::size_t first = candidates.front();
    std::size_t last = candidates.back();
    if (!wide) {
      for (const std::size_t index : candidates) {
        if (std::fabs(centre(glyphs[index]) - c) < std::fabs(centre(glyphs[first]) - c)) first = index;
      }
      last = first;
    }
    glyphs[first].prefix += "\\" + name + "{";
    glyphs[last].suffix.insert(0, "}");
  }
  return bases;
}

std::pair<float, float> horizontal_extent(const std::vector<G>& glyphs, std::span<const std::size_t> list) {
  float lo = std::numeric_limits<float>::max();
  float hi = -std::numeric_limits<float>::max();
  for (const std::size_t index : list) {
    lo = std::fmin(lo, glyphs[index].x0);
    hi = std::fmax(hi, glyphs[index].x1);
  }
  return {lo, hi};
}

float largest_size(const std::vector<G>& glyphs, std::span<const std::size_t> list) {
  float largest = kLowestFloat;
  for (const std::size_t index : list) largest = std::fmax(largest, glyphs[index].size);
  return largest;
}

float formula_baseline(const std::vector<G>& glyphs, std::span<const std::size_t> list, float size) {
  std::vector<float> baselines;
  for (const std::size_t index : list) {
    if (glyphs[index].size >= 0.92f * size) baselines.push_back(glyphs[index].baseline);
  }
  return median(std::move(baselines));
}

std::string build(const std::vector<G>& glyphs, std::span<const std::size_t> list, float baseline, float size) {
  return Builder(glyphs, baseline, size, 0).run(list);
}

FormulaTex formula_tex(std::vector<G>& glyphs, std::span<const std::size_t> group) {
  GlyphList sorted(group.begin(), group.end());
  std::ranges::stable_sort(sorted, zyvocr::base::numeric::TotalOrderLess{},
                           [&glyphs](std::size_t index) { return glyphs[index].x0; });
  FormulaTex formula;
  formula.glyphs = attach_accents(glyphs, sorted);
  if (formula.glyphs.empty()) return formula;
  formula.size = largest_size(glyphs, formula.glyphs);
  formula.baseline = formula_baseline(glyphs, formula.glyphs, formula.size);
  formula.tex = build(glyphs, formula.glyphs, formula.baseline, formula.size);
  return formula;
}

}  // namespace quorrel::tex_math
