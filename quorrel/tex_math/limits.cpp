#include "quorrel/tex_math/limits.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/numeric/numeric.h"
#include "base/unicode/properties.h"
#include "quorrel/tex_math/structures.h"

namespace quorrel::tex_math::limits {
namespace {

namespace unicode = zyvocr::base::unicode;
using zyvocr::base::numeric::totalOrderLess;

constexpr float kLargest = std::numeric_limits<float>::max();

// Limits are set smaller than their operator (7 against 10 points in f2-math.pdf).
constexpr float kLimitSize = 0.85f;
// A limit's near edge lies at most this many operator sizes beyond the operator's top or bottom
// end (f2-math.pdf's display sum: 0.29 above, 0.27 below; \lim in math-display.pdf: 0.15 below).
constexpr float kReach = 0.5f;
// A limit set above or below the operator has its middle over the operator's width, widened by
// this many sizes on each side.
constexpr float kStackSlack = 0.25f;
// A limit set beside the operator (an integral's, any in text style, a script of a tall closing
// delimiter) starts within the operator's box (latex.pdf's lower limit of \int_0^1 is inset 0.39
// under the slant) or at most this far right of it.
constexpr float kSideGap = 0.35f;
// The glyphs of one limit follow each other closely (script style puts no space around signs)
// and may carry scripts of their own; both in the limit glyph's size.
constexpr float kLimitGap = 0.35f;
constexpr float kLimitOverlap = 0.2f;
constexpr float kLimitScriptBelow = 0.5f;
constexpr float kLimitScriptAbove = 0.8f;
// Only glyphs this many operator sizes around the operator are looked at.
constexpr float kWindow = 8.0f;
// No page holds more operators with limits than this; a page of more is read without the rest.
constexpr std::size_t kMostOperators = 2048;
// The glyphs a limit is looked for among; a limit is a few glyphs.
constexpr std::size_t kMostCandidates = 256;
// The letters of an operator name follow each other within this many sizes, on one baseline.
constexpr float kWordGap = 0.15f;
constexpr float kWordBaseline = 0.1f;

constexpr std::string_view kBigOperators[] = {"\\sum",      "\\prod",    "\\coprod",   "\\int",      "\\oint",
                                              "\\bigcup",   "\\bigcap",  "\\biguplus", "\\bigwedge", "\\bigvee",
                                              "\\bigsqcup", "\\bigodot", "\\bigoplus", "\\bigotimes"};
// The operator names that take limits above and below in display style.
constexpr std::string_view kLimitNames[] = {"lim", "liminf", "limsup", "max", "min", "sup", "inf", "det", "Pr", "gcd"};
// Tall closing delimiters, whose scripts stand beside their top and bottom ends ("\right)^{2}").
constexpr std::string_view kClosers[] = {")", "]", "\\}", "|", "\\|", "\\rangle", "\\rfloor", "\\rceil"};

enum class Kind {
  Symbol,  // a big operator symbol: limits above, below or beside it
  Name,    // an operator name spelled in letters: a limit below it
  Closer,  // a tall closing delimiter, a matrix or a delimited group: scripts beside it
};

struct Operator {
  GlyphList members;
  std::string tex;
  Kind kind = Kind::Symbol;
  float x0 = kLargest;
  float x1 = -kLargest;
  float top = kLargest;
  float bottom = -kLargest;
  float size = 0;
  float baseline = 0;

  float middle() const { return (top + bottom) * 0.5f; }
  void take(const G& g) {
    x0 = std::fmin(x0, g.x0);
    x1 = std::fmax(x1, g.x1);
    top = std::fmin(top, g.top);
    bottom = std::fmax(bottom, g.bottom);
    size = std::fmax(size, g.size);
  }
};

float vertical_middle(const G& g) { return (g.top + g.bottom) * 0.5f; }
float horizontal_middle(const G& g) { return (g.x0 + g.x1) * 0.5f; }

bool is_letter_glyph(const G& g) {
  return g.role == FontRole::Text && !g.text.empty() && unicode::allOf(g.text, unicode::isAlphabetic);
}

// A matrix or a pair of tall delimiters folded into one glyph (arrays.h).
bool is_delimited(const G& g) {
  const std::string_view tex = std::string_view(g.text).substr(std::min<std::size_t>(g.text.size(), 1));
  return g.font == "SYN" && (tex.starts_with("\\begin{") || tex.starts_with("\\left"));
}

// Big operators, and the tall closing delimiters and matrices that may carry scripts.
std::vector<Operator> big_operator_symbols(const std::vector<G>& glyphs, const GlyphList& live, float pageHeight) {
  std::vector<Operator> ops;
  for (const std::size_t index : live) {
    const G& g = glyphs[index];
    if (!(g.size > 0)) continue;
    const std::string token(unicode::trimWhiteSpace(glyph_token(g)));
    Operator op;
    if (std::ranges::find(kBigOperators, token) != std::end(kBigOperators)) {
      op.kind = Kind::Symbol;
    } else if ((g.role == FontRole::Extension && std::ranges::find(kClosers, token) != std::end(kClosers)) ||
               is_delimited(g)) {
      op.kind = Kind::Closer;
    } else {
      continue;
    }
    op.members = {index};
    op.tex = token;
    op.take(g);
    // Extension fonts hang their operators from the origin, centred on the math axis.
    op.baseline =
        g.role == FontRole::Extension ? structures::axis_baseline(g.top, g.bottom, g.size, pageHeight) : g.baseline;
    ops.push_back(std::move(op));
  }
  return ops;
}

// Words of text letters on one baseline that spell an operator name taking limits.
std::vector<Operator> limit_names(const std::vector<G>& glyphs, const GlyphList& live) {
  GlyphList letters;
  for (const std::size_t index : live) {
    if (is_letter_glyph(glyphs[index]) && glyphs[index].size > 0) letters.push_back(index);
  }
  std::ranges::stable_sort(
      letters, [&](std::size_t a, std::size_t b) { return totalOrderLess(glyphs[b].baseline, glyphs[a].baseline); });
  std::vector<Operator> ops;
  const auto word_of = [&](std::span<const std::size_t> row) {
    std::size_t p = 0;
    while (p < row.size()) {
      std::size_t q = p + 1;
      while (q < row.size() && glyphs[row[q]].x0 - glyphs[row[q - 1]].x1 < kWordGap * glyphs[row[q]].size) {
        ++q;
      }
      std::string word;
      for (std::size_t k = p; k < q; ++k) word += glyphs[row[k]].text;
      if (std::ranges::find(kLimitNames, word) != std::end(kLimitNames)) {
        Operator op;
        op.kind = Kind::Name;
        op.tex = "\\" + word;
        std::vector<float> baselines;
        for (std::size_t k = p; k < q; ++k) {
          op.members.push_back(row[k]);
          op.take(glyphs[row[k]]);
          baselines.push_back(glyphs[row[k]].baseline);
        }
        op.baseline = median(std::move(baselines));
        ops.push_back(std::move(op));
      }
      p = q;
    }
  };
  std::size_t start = 0;
  while (start < letters.size()) {
    const G& first = glyphs[letters[start]];
    std::size_t end = start + 1;
    while (end < letters.size() &&
           std::fabs(first.baseline - glyphs[letters[end]].baseline) <= kWordBaseline * first.size) {
      ++end;
    }
    GlyphList row(letters.begin() + static_cast<std::ptrdiff_t>(start),
                  letters.begin() + static_cast<std::ptrdiff_t>(end));
    std::ranges::stable_sort(row,
                             [&](std::size_t a, std::size_t b) { return totalOrderLess(glyphs[a].x0, glyphs[b].x0); });
    word_of(row);
    start = end;
  }
  return ops;
}

enum class Side { Above, Below };

class LimitFinder {
 public:
  LimitFinder(const std::vector<G>& glyphs, const Operator& op, std::vector<std::size_t> candidates)
      : glyphs_(glyphs), op_(op), candidates_(std::move(candidates)) {}

  GlyphList limit(Side side, const std::unordered_set<std::size_t>& excluded) const {
    std::vector<bool> in(candidates_.size(), false);
    GlyphList found;
    for (std::size_t k = 0; k < candidates_.size(); ++k) {
      if (!excluded.contains(candidates_[k]) && is_seed(glyphs_[candidates_[k]], side)) {
        in[k] = true;
        found.push_back(candidates_[k]);
      }
    }
    // The glyphs set close beside a limit's glyphs, on their line or as their scripts, belong to it:
    // each glyph taken in is looked beside once.
    for (std::size_t next = 0; next < found.size(); ++next) {
      const G& member = glyphs_[found[next]];
      for (std::size_t k = 0; k < candidates_.size(); ++k) {
        if (in[k] || excluded.contains(candidates_[k])) continue;
        const G& g = glyphs_[candidates_[k]];
        if (on_side(g, side) && follows(member, g)) {
          in[k] = true;
          found.push_back(candidates_[k]);
        }
      }
    }
    return found;
  }

 private:
  bool on_side(const G& g, Side side) const {
    const float middle = op_.middle();
    return side == Side::Above ? g.bottom <= middle && vertical_middle(g) < middle
                               : g.top >= middle && vertical_middle(g) > middle;
  }

  bool is_seed(const G& g, Side side) const {
    if (!on_side(g, side)) return false;
    const float s = op_.size;
    const bool near = side == Side::Above ? g.bottom >= op_.top - kReach * s : g.top <= op_.bottom + kReach * s;
    if (!near) return false;
    const float centre = horizontal_middle(g);
    const bool stacked =
        op_.kind != Kind::Closer && centre >= op_.x0 - kStackSlack * s && centre <= op_.x1 + kStackSlack * s;
    const bool beside = op_.kind != Kind::Name && g.x0 >= op_.x0 && g.x0 <= op_.x1 + kSideGap * s;
    return stacked || beside;
  }

  // True when `next` stands right beside `member` (either side), on its line or as its script.
  static bool follows(const G& member, const G& next) {
    const float s = member.size;
    const float rise = next.baseline - member.baseline;
    if (!(rise > -kLimitScriptBelow * s && rise < kLimitScriptAbove * s)) return false;
    const float after = next.x0 - member.x1;
    const float before = member.x0 - next.x1;
    return (after >= -kLimitOverlap * s && after <= kLimitGap * s) ||
           (before >= -kLimitOverlap * s && before <= kLimitGap * s);
  }

  const std::vector<G>& glyphs_;
  const Operator& op_;
  std::vector<std::size_t> candidates_;
};

// The glyphs small enough to be the operator's limits, near it.
std::vector<std::size_t> candidates_near(const std::vector<G>& glyphs, const GlyphList& byX0, const Operator& op,
                                         const std::unordered_set<std::size_t>& taken) {
  const float s = op.size;
  const float left = op.x0 - kWindow * s;
  const auto from =
      std::ranges::lower_bound(byX0, left, totalOrderLess<float>, [&](std::size_t index) { return glyphs[index].x0; });
  std::vector<std::size_t> near;
  for (auto it = from; it != byX0.end() && glyphs[*it].x0 <= op.x1 + kWindow * s; ++it) {
    const G& g = glyphs[*it];
    if (taken.contains(*it) || std::ranges::find(op.members, *it) != op.members.end()) continue;
    if (!(g.size > 0 && g.size < kLimitSize * s)) continue;
    if (g.top >= op.top - kWindow * s && g.bottom <= op.bottom + kWindow * s) near.push_back(*it);
    if (near.size() == kMostCandidates) break;
  }
  return near;
}

}  // namespace

GlyphList fold(std::vector<G>& glyphs, GlyphList live, float pageHeight) {
  std::vector<Operator> ops = big_operator_symbols(glyphs, live, pageHeight);
  std::vector<Operator> names = limit_names(glyphs, live);
  ops.insert(ops.end(), std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
  if (ops.empty()) return live;
  if (ops.size() > kMostOperators) ops.resize(kMostOperators);

  GlyphList byX0 = live;
  std::ranges::stable_sort(byX0,
                           [&](std::size_t a, std::size_t b) { return totalOrderLess(glyphs[a].x0, glyphs[b].x0); });
  std::unordered_set<std::size_t> taken;
  std::vector<G> made;
  for (const Operator& op : ops) {
    if (std::ranges::any_of(op.members, [&](std::size_t index) { return taken.contains(index); })) continue;
    const LimitFinder finder(glyphs, op, candidates_near(glyphs, byX0, op, taken));
    const GlyphList lower = finder.limit(Side::Below, taken);
    taken.insert(lower.begin(), lower.end());
    const GlyphList upper = op.kind != Kind::Name ? finder.limit(Side::Above, taken) : GlyphList{};
    const std::string lowerTex = lower.empty() ? std::string() : structures::tex_of(glyphs, lower);
    const std::string upperTex = upper.empty() ? std::string() : structures::tex_of(glyphs, upper);
    if (lowerTex.empty() && upperTex.empty()) {
      for (const std::size_t index : lower) taken.erase(index);
      continue;
    }

    std::string tex = op.tex;
    if (!lowerTex.empty()) tex += "_{" + lowerTex + "}";
    if (!upperTex.empty()) tex += "^{" + upperTex + "}";
    GlyphList members = op.members;
    members.insert(members.end(), lower.begin(), lower.end());
    members.insert(members.end(), upper.begin(), upper.end());
    taken.insert(members.begin(), members.end());
    const auto [x0, x1] = horizontal_extent(glyphs, members);
    made.push_back(structures::stand_in(glyphs, std::move(tex), members, x0, x1, op.baseline, op.size));
  }
  // Every operator's glyphs are its own, so the folds are stored together: the live list loses the
  // members and gains the synthetic glyphs in the order they were made.
  std::erase_if(live, [&](std::size_t index) { return taken.contains(index); });
  for (G& synthetic : made) {
    live.push_back(glyphs.size());
    glyphs.push_back(std::move(synthetic));
  }
  return live;
}

}  // namespace quorrel::tex_math::limits
