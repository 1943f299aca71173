#include "quorrel/tex_math/runs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "base/unicode/properties.h"
#include "quorrel/tex_math/encodings.h"

namespace quorrel::tex_math {
namespace {

namespace unicode = zyvocr::base::unicode;

bool is_alphabetic_text(std::string_view text) { return !text.empty() && unicode::allOf(text, unicode::isAlphabetic); }

bool is_word_glyph(const G& g) { return g.role == FontRole::Text && is_alphabetic_text(g.text); }

// Digits, brackets and the signs that join a formula when math stands next to them.
bool is_operator_sign(std::string_view text) {
  const std::optional<char32_t> c = single_char(text);
  if (!c) return false;
  constexpr std::u32string_view kSigns = U"0123456789()[]{}=+-\u2212,;:!/|.'<>*\u2032";
  return kSigns.find(*c) != std::u32string_view::npos;
}

// True when `text` occurs in ".,;:" (the empty text too).
bool is_stop(std::string_view text) { return std::string_view(".,;:").find(text) != std::string_view::npos; }

class Line {
 public:
  Line(const std::vector<G>& glyphs, std::span<const std::size_t> line) : glyphs_(glyphs), line_(line) {
    for (const std::size_t index : line) size_ = std::fmax(size_, glyphs[index].size);
  }

  std::size_t n() const { return line_.size(); }
  const G& at(std::size_t position) const { return glyphs_[line_[position]]; }
  float size() const { return size_; }
  float gap(std::size_t left, std::size_t right) const { return at(right).x0 - at(left).x1; }
  bool full_size(const G& g) const { return g.size >= 0.85f * size_; }

  // The texts of positions [from, to) joined, as far as an operator name could reach: a longer
  // word is no operator name anyway.
  std::string word(std::size_t from, std::size_t to) const {
    constexpr std::size_t kLongestName = 6;
    std::string text;
    for (std::size_t p = from; p < to && text.size() <= kLongestName; ++p) text += at(p).text;
    return text;
  }

 private:
  const std::vector<G>& glyphs_;
  std::span<const std::size_t> line_;
  float size_ = std::numeric_limits<float>::lowest();
};

// A small raised mark right after a word is a footnote mark, not a superscript, unless the word
// is an operator name or math follows the marks closely.
void drop_footnote_marks(const Line& line, std::vector<std::uint8_t>& flags) {
  const std::size_t n = line.n();
  std::size_t i = 1;
  while (i < n) {
    const G& prev = line.at(i - 1);
    const G& cur = line.at(i);
    const float raised = prev.baseline + 0.2f * prev.size;
    const bool starts = prev.role == FontRole::Text && line.full_size(prev) &&
                        (is_alphabetic_text(prev.text) || is_stop(prev.text)) &&
                        line.gap(i - 1, i) < 0.3f * prev.size && !line.full_size(cur) && cur.baseline > raised &&
                        is_marker(cur.text, true);
    if (!starts) {
      ++i;
      continue;
    }
    std::size_t wordStart = i - 1;
    while (wordStart > 0 && is_word_glyph(line.at(wordStart - 1))) --wordStart;
    std::size_t j = i;
    while (j < n && !line.full_size(line.at(j)) && line.at(j).baseline > raised && is_marker(line.at(j).text, false))
      ++j;
    const bool mathFollows =
        j < n && line.gap(j - 1, j) < 0.15f * line.at(j).size && (flags[j] || line.at(j).text == "(");
    if (!is_operator_name(line.word(wordStart, i)) && !mathFollows)
      std::fill(flags.begin() + static_cast<std::ptrdiff_t>(i), flags.begin() + static_cast<std::ptrdiff_t>(j), 0);
    i = j;
  }
}

// Words of text letters that are operator names next to math, single bold letters set tight
// against math, and words set tight before math become math.
void draw_in_words(const Line& line, std::vector<std::uint8_t>& flags) {
  const std::size_t n = line.n();
  std::size_t p = 0;
  while (p < n) {
    if (!is_word_glyph(line.at(p))) {
      ++p;
      continue;
    }
    std::size_t q = p + 1;
    while (q < n && is_word_glyph(line.at(q)) && line.gap(q - 1, q) < 0.15f * line.at(q).size) ++q;
    const float s = line.at(p).size;
    const bool mathBefore = p > 0 && flags[p - 1];
    const bool mathAround = mathBefore || (q < n && flags[q]);
    const bool tightBefore = mathBefore && line.gap(p - 1, p) < 0.2f * s;
    const bool tightAfter = q < n && line.gap(q - 1, q) < 0.12f * s && (flags[q] || line.at(q).text == "(");
    const std::string_view font = line.at(p).font;
    const bool boldLetter = q - p == 1 && (font == "CMB" || font == "CMBX") && (tightBefore || tightAfter);
    if ((is_operator_name(line.word(p, q)) && mathAround) || boldLetter || (q - p >= 2 && mathAround && tightAfter)) {
      std::fill(flags.begin() + static_cast<std::ptrdiff_t>(p), flags.begin() + static_cast<std::ptrdiff_t>(q), 1);
    }
    p = q;
  }
}

// An accent over (or next to) a math glyph is math.
void draw_in_accents(const Line& line, std::vector<std::uint8_t>& flags) {
  const std::size_t n = line.n();
  for (std::size_t i = 0; i < n; ++i) {
    if (flags[i] || !accent_of(line.at(i))) continue;
    const float cx = (line.at(i).x0 + line.at(i).x1) * 0.5f;
    const std::size_t from = i >= 3 ? i - 3 : 0;
    const std::size_t to = std::min(i + 4, n);
    for (std::size_t k = from; k < to; ++k) {
      if (flags[k] && line.at(k).x0 - 1.0f <= cx && cx <= line.at(k).x1 + 1.0f) {
        flags[i] = 1;
        break;
      }
    }
  }
}

bool is_digits(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// Flagged stretches, cut where the gap is wide (narrower for text-font digits).
std::vector<std::vector<std::size_t>> cut(const Line& line, const std::vector<std::uint8_t>& flags) {
  std::vector<std::vector<std::size_t>> formulas;
  std::vector<std::size_t> current;
  const auto close = [&] {
    if (!current.empty()) formulas.push_back(std::move(current));
    current.clear();
  };
  for (std::size_t i = 0; i < line.n(); ++i) {
    if (!flags[i]) {
      close();
      continue;
    }
    if (!current.empty()) {
      const float gap = line.gap(current.back(), i);
      const G& g = line.at(i);
      const bool digits = g.role == FontRole::Text && is_digits(g.text);
      if (gap > 1.5f * line.size() || (digits && gap > 0.6f * line.size())) close();
    }
    current.push_back(i);
  }
  close();
  return formulas;
}

// Brackets left open or closed at a formula's ends belong to the text around it.
void trim_unmatched_brackets(const Line& line, std::vector<std::size_t>& formula) {
  std::vector<bool> unmatched(formula.size(), false);
  std::vector<std::size_t> open;
  for (std::size_t k = 0; k < formula.size(); ++k) {
    const G& g = line.at(formula[k]);
    if (g.role != FontRole::Text) continue;
    if (g.text == "(" || g.text == "[") {
      open.push_back(k);
    } else if (g.text == ")" || g.text == "]") {
      if (open.empty()) {
        unmatched[k] = true;
      } else {
        open.pop_back();
      }
    }
  }
  for (const std::size_t k : open) unmatched[k] = true;
  std::size_t begin = 0;
  while (begin < formula.size() && unmatched[begin]) ++begin;
  std::size_t end = formula.size();
  while (end > begin && unmatched[end - 1]) --end;
  formula = std::vector<std::size_t>(formula.begin() + static_cast<std::ptrdiff_t>(begin),
                                     formula.begin() + static_cast<std::ptrdiff_t>(end));
}

}  // namespace

bool is_marker(std::string_view text, bool after_word) {
  const std::optional<char32_t> c = single_char(text);
  if (!c) return false;
  if (*c >= U'0' && *c <= U'9') return true;
  if (*c == U',') return !after_word;
  constexpr std::u32string_view kMarks = U"\u2217*\u2020\u2021\u00A7\u00B6\u22C6";
  return kMarks.find(*c) != std::u32string_view::npos;
}

void draw_in_operators(const std::vector<G>& glyphs, std::span<const std::size_t> line,
                       std::vector<std::uint8_t>& flags) {
  const Line l(glyphs, line);
  const std::size_t n = l.n();
  const auto joins = [&](std::size_t i) {
    const float s = l.at(i).size;
    const bool left = i > 0 && flags[i - 1] && l.gap(i - 1, i) < 0.6f * s;
    const bool right = i + 1 < n && flags[i + 1] && l.gap(i, i + 1) < 0.6f * s;
    // A stop joins a formula only when math follows it closely.
    return right || (left && !is_stop(l.at(i).text));
  };
  // Flags only ever get set, and a position's test reads only its neighbours' flags, so a
  // worklist reaches the same result as repeated passes over the line, in linear time.
  std::vector<std::uint8_t> candidate(n, 0);
  std::vector<std::size_t> work;
  for (std::size_t i = n; i-- > 0;) {
    if (!flags[i] && is_operator_sign(l.at(i).text)) {
      candidate[i] = 1;
      work.push_back(i);
    }
  }
  while (!work.empty()) {
    const std::size_t i = work.back();
    work.pop_back();
    if (flags[i] || !joins(i)) continue;
    flags[i] = 1;
    if (i > 0 && candidate[i - 1] && !flags[i - 1]) work.push_back(i - 1);
    if (i + 1 < n && candidate[i + 1] && !flags[i + 1]) work.push_back(i + 1);
  }
}

std::vector<GlyphList> formula_runs(const std::vector<G>& glyphs, std::span<const std::size_t> line) {
  const Line l(glyphs, line);
  const std::size_t n = l.n();
  std::vector<std::uint8_t> flags(n, 0);
  bool anyMath = false;
  for (std::size_t i = 0; i < n; ++i) {
    const G& g = l.at(i);
    flags[i] = g.role != FontRole::Text || !l.full_size(g);
    anyMath = anyMath || g.role != FontRole::Text;
  }
  if (!anyMath) return {};
  drop_footnote_marks(l, flags);
  draw_in_words(l, flags);
  draw_in_accents(l, flags);
  draw_in_operators(glyphs, line, flags);

  std::vector<GlyphList> formulas;
  for (std::vector<std::size_t>& positions : cut(l, flags)) {
    trim_unmatched_brackets(l, positions);
    const bool hasMath = std::ranges::any_of(positions, [&](std::size_t p) { return l.at(p).role != FontRole::Text; });
    if (!hasMath && positions.size() < 2) continue;
    GlyphList formula;
    formula.reserve(positions.size());
    for (const std::size_t p : positions) formula.push_back(line[p]);
    formulas.push_back(std::move(formula));
  }
  return formulas;
}

}  // namespace quorrel::tex_math
