#include "quorrel/tex_math/structures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_set>

#include "base/numeric/numeric.h"
#include "base/unicode/properties.h"
#include "quorrel/tex_math/encodings.h"

namespace quorrel::tex_math::structures {
namespace {

namespace unicode = zyvocr::base::unicode;

constexpr float kLargest = std::numeric_limits<float>::max();
// Wider rules are page furniture (table rules, separators), never a fraction bar or root bar.
constexpr float kWidestStructureRule = 367.2f;
// How far the math axis lies above the baseline, in sizes.
constexpr float kAxisHeight = 0.25f;

float centre(const G& g) { return (g.x0 + g.x1) * 0.5f; }

// Sizes fixed for the whole page from the median glyph size m.
struct Tolerances {
  float median;
  float width;           // how much narrower than its bar a fraction may be
  float script;          // below this a fraction is set in script size
  float overline_width;  // how far an overline's glyphs may differ from its width
  float overline_gap;    // how far above its glyphs an overline may lie

  // The fixed minimums take over for small type: with m = 10 both widths are 3, but with m = 8
  // `width` stays at 3 while `overline_width` falls to its floor of 2.5.
  explicit Tolerances(float m)
      : median(m),
        width(std::fmax(0.3f * m, 3.0f)),
        script(0.92f * m),
        overline_width(std::fmax(0.3f * m, 2.5f)),
        overline_gap(0.5f * m) {}
};

// Glyph tops and bottoms are measured down from the page top, rule heights and baselines up from
// the page bottom; the height methods flip the former so that both can be compared. The vector is
// held by reference, so the view survives its growth, but a reference returned by `at` does not.
class Page {
 public:
  Page(const std::vector<G>& glyphs, float pageHeight) : glyphs_(glyphs), height_(pageHeight) {}

  float top_height(const G& g) const { return height_ - g.top; }
  float bottom_height(const G& g) const { return height_ - g.bottom; }
  const G& at(std::size_t index) const { return glyphs_[index]; }

  float largest(std::span<const std::size_t> list) const { return largest_size(glyphs_, list); }

  // The median baseline of the glyphs of at least 0.85 of the largest size.
  float main_baseline(std::span<const std::size_t> list, float largest) const {
    // Leaving out smaller glyphs keeps scripts, whose baselines are shifted, from moving the
    // median.
    std::vector<float> baselines;
    for (const std::size_t index : list) {
      if (glyphs_[index].size >= 0.85f * largest) baselines.push_back(glyphs_[index].baseline);
    }
    return median(std::move(baselines));
  }

  std::pair<float, float> extent(std::span<const std::size_t> list) const { return horizontal_extent(glyphs_, list); }

 private:
  const std::vector<G>& glyphs_;
  float height_;
};

bool is_radical(const G& g) {
  using namespace std::string_view_literals;
  const std::string_view t = g.text;
  if (t == "\u221A") return true;
  if (!t.starts_with(kCodeTableMark)) return false;
  // Drops exactly one byte, so this relies on the code table mark being one byte long.
  const std::string_view rest = t.substr(1);
  return rest == kSqrtPlaceholder || rest == "\\surd" || rest == "\\surd ";
}

bool is_word_glyph(const G& g) {
  return g.role == FontRole::Text && !g.text.empty() && unicode::allOf(g.text, unicode::isAlphabetic);
}

struct Folded {
  std::string tex;
  GlyphList members;
  float x0, x1, baseline, size;
};

// Needs a radical sign that ends where the rule starts, with its top near the rule's height, plus
// glyphs under the rule. Returns nothing otherwise, which leaves the rule to the fraction and
// overline tests.
std::optional<Folded> square_root(std::vector<G>& glyphs, const Page& page, std::span<const std::size_t> live,
                                  const MathRule& r) {
  GlyphList radicals;
  for (const std::size_t index : live) {
    const G& g = page.at(index);
    if (is_radical(g) && std::fabs(g.x1 - r.left) < 1.5f &&
        std::fabs(page.top_height(g) - r.y) < 0.35f * g.size + 1.5f) {
      radicals.push_back(index);
    }
  }
  if (radicals.empty()) return std::nullopt;
  GlyphList candidates;
  for (const std::size_t index : live) {
    if (std::ranges::find(radicals, index) != radicals.end()) continue;
    const G& g = page.at(index);
    const float c = centre(g);
    const float topHeight = page.top_height(g);
    // A glyph belongs under the bar by its centre, so one that sticks out at an end still counts.
    // The 1.6 sizes of depth leave room for low glyphs but may also catch the next line, which the
    // baseline band below removes.
    if (c >= r.left - 0.5f && c <= r.right + 0.5f && topHeight <= r.y + 0.6f && r.y - topHeight < 1.6f * g.size) {
      candidates.push_back(index);
    }
  }
  if (candidates.empty()) return std::nullopt;
  const float s = page.largest(candidates);
  const float b = page.main_baseline(candidates, s);
  GlyphList kept;
  for (const std::size_t index : candidates) {
    const float baseline = page.at(index).baseline;
    // With s = 10 and b = 100 this keeps baselines from 94 to 108. Candidates outside the band
    // stay live as separate glyphs.
    if (baseline >= b - 0.6f * s && baseline <= b + 0.8f * s) kept.push_back(index);
  }
  Folded folded{"\\sqrt{" + tex_of(glyphs, kept) + "}", kept, page.at(radicals.front()).x0, r.right, b, s};
  // Added only after the TeX is built, since \sqrt already stands for the sign; as members they
  // are retired along with the radicand.
  folded.members.insert(folded.members.end(), radicals.begin(), radicals.end());
  return folded;
}

// Expects a non-empty `below`, as it starts from the first entry. The bar must lie close over the
// glyphs and match their width.
std::optional<Folded> overline(std::vector<G>& glyphs, const Page& page, const GlyphList& below, const MathRule& r,
                               const Tolerances& tol) {
  const bool close = std::ranges::any_of(below, [&](std::size_t index) {
    const G& g = page.at(index);
    return r.y - page.top_height(g) < 0.45f * g.size + 1.0f;
  });
  if (!close) return std::nullopt;
  std::size_t topmost = below.front();
  for (const std::size_t index : below) {
    if (page.at(index).top < page.at(topmost).top) topmost = index;
  }
  if (std::ranges::all_of(below, [&](std::size_t index) { return page.at(index).role == FontRole::Text; })) {
    return std::nullopt;
  }
  const auto [lo, hi] = page.extent(below);
  if (!(std::fabs((hi - lo) - r.length) < tol.overline_width &&
        r.y - page.top_height(page.at(topmost)) < tol.overline_gap)) {
    return std::nullopt;
  }
  const float s = page.largest(below);
  return Folded{"\\overline{" + tex_of(glyphs, below) + "}", below, lo, hi, page.main_baseline(below, s), s};
}

// Glyphs below the rule are required in either case. Glyphs above it that fail the fraction test
// do not rule out an overline, because they may belong to the preceding line.
std::optional<Folded> fraction_or_overline(std::vector<G>& glyphs, const Page& page, std::span<const std::size_t> live,
                                           const MathRule& r, float pageHeight, const Tolerances& tol) {
  const GlyphList numerator = stack(glyphs, live, r, pageHeight, true);
  const GlyphList denominator = stack(glyphs, live, r, pageHeight, false);
  if (denominator.empty()) return std::nullopt;
  if (numerator.empty()) return overline(glyphs, page, denominator, r, tol);
  const float c = (r.left + r.right) * 0.5f;
  const auto [nLo, nHi] = page.extent(numerator);
  const auto [dLo, dHi] = page.extent(denominator);
  const float wider = std::fmax(nHi - nLo, dHi - dLo);
  const float offCentre = 0.15f * r.length + 1.5f;
  // Both parts must be centred on the bar, but only the wider one has to fill it. For a bar of
  // length 20 and a median size of 10, centres may be off by 4.5 and the wider part must measure
  // 17 to 21.
  const bool isFraction = std::fabs((nLo + nHi) * 0.5f - c) <= offCentre && wider >= r.length - tol.width &&
                          wider <= r.length + 1.0f && std::fabs((dLo + dHi) * 0.5f - c) <= offCentre &&
                          !wordy(glyphs, numerator) && !wordy(glyphs, denominator);
  if (!isFraction) return overline(glyphs, page, denominator, r, tol);
  std::string tex = "\\frac{" + tex_of(glyphs, numerator) + "}{";
  tex += tex_of(glyphs, denominator) + "}";
  GlyphList members = numerator;
  members.insert(members.end(), denominator.begin(), denominator.end());
  float s = page.largest(members);
  if (s < tol.script) s = std::fmin(s / 0.7f, tol.median);
  return Folded{std::move(tex), std::move(members), r.left, r.right, r.y - kAxisHeight * s, s};
}

}  // namespace

// Collects the line of glyphs directly above or below a rule. A loose distance test picks
// candidates, the one nearest the rule fixes a reference line, and a band around that line's
// baseline drops neighbouring lines. Returns an empty list when nothing is near.
GlyphList stack(const std::vector<G>& glyphs, std::span<const std::size_t> live, const MathRule& rule, float pageHeight,
                bool above) {
  const auto topHeight = [&](const G& g) { return pageHeight - g.top; };
  const auto bottomHeight = [&](const G& g) { return pageHeight - g.bottom; };
  GlyphList candidates;
  for (const std::size_t index : live) {
    const G& g = glyphs[index];
    const float c = centre(g);
    if (!(c >= rule.left - 0.8f && c <= rule.right + 0.8f)) continue;
    const bool near = above ? bottomHeight(g) >= rule.y - 0.6f && g.baseline - rule.y < 1.6f * g.size
                            : topHeight(g) <= rule.y + 0.6f && rule.y - topHeight(g) < 0.9f * g.size;
    if (near) candidates.push_back(index);
  }
  if (candidates.empty()) return candidates;

  // The line next to the rule: its reference glyph, its full size c and its baseline e.
  std::size_t r = candidates.front();
  for (const std::size_t index : candidates) {
    const G& g = glyphs[index];
    if (above ? g.baseline < glyphs[r].baseline : topHeight(g) > topHeight(glyphs[r])) r = index;
  }
  // The reference glyph passes its own line test, so c ends up as a real glyph size and at least
  // one candidate reaches the 0.85 limit that sets e.
  float c = -kLargest;
  for (const std::size_t index : candidates) {
    const G& g = glyphs[index];
    const bool onLine =
        above ? g.baseline <= glyphs[r].baseline + 0.4f * g.size : topHeight(g) >= topHeight(glyphs[r]) - 0.4f * g.size;
    if (onLine) c = std::fmax(c, g.size);
  }
  float e = above ? kLargest : -kLargest;
  for (const std::size_t index : candidates) {
    const G& g = glyphs[index];
    if (g.size >= 0.85f * c) e = above ? std::fmin(e, g.baseline) : std::fmax(e, g.baseline);
  }
  GlyphList result;
  for (const std::size_t index : candidates) {
    const G& g = glyphs[index];
    // With c = 10 and e = 100, glyphs up to size 11.5 with baselines from 95.5 to 106 stay, which
    // admits shifted scripts but not a line a full size away.
    if (g.size <= 1.15f * c && g.baseline >= e - 0.45f * c && g.baseline <= e + 0.6f * c) result.push_back(index);
  }
  return result;
}

// Detects running text, which keeps a rule between two lines of prose from becoming a fraction.
// Gaps are not looked at, so neighbouring words without a glyph between them count as one run.
bool wordy(const std::vector<G>& glyphs, std::span<const std::size_t> group) {
  GlyphList sorted(group.begin(), group.end());
  std::ranges::stable_sort(sorted, zyvocr::base::numeric::TotalOrderLess{},
                           [&glyphs](std::size_t index) { return glyphs[index].x0; });
  std::size_t i = 0;
  while (i < sorted.size()) {
    if (!is_word_glyph(glyphs[sorted[i]])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    std::string word;
    while (end < sorted.size() && is_word_glyph(glyphs[sorted[end]])) word += glyphs[sorted[end++]].text;
    // The limit counts glyphs, not letters; runs of one or two pass as variables or units.
    if (end - i >= 3 && !is_operator_name(word)) return true;
    i = end;
  }
  return false;
}

std::string tex_of(std::vector<G>& glyphs, std::span<const std::size_t> group) {
  return formula_tex(glyphs, group).tex;
}

// Builds the glyph that represents a folded structure. The vertical box is the union of the
// members' boxes, while the horizontal extent, baseline and size come from the caller. Without
// members the box would stay inverted at its extreme start values.
G stand_in(const std::vector<G>& glyphs, std::string tex, std::span<const std::size_t> members, float x0, float x1,
           float baseline, float size) {
  G g;
  g.text = code_table_text(tex);
  g.font = "SYN";
  // Any role but Text makes later passes treat the result as math: it breaks up word runs in
  // `wordy` and satisfies the role test in `overline`.
  g.role = FontRole::Italic;
  g.top = kLargest;
  g.loose_top = kLargest;
  g.bottom = -kLargest;
  g.loose_bottom = -kLargest;
  for (const std::size_t index : members) {
    const G& m = glyphs[index];
    g.chars.insert(g.chars.end(), m.chars.begin(), m.chars.end());
    g.top = std::fmin(g.top, m.top);
    g.loose_top = std::fmin(g.loose_top, m.loose_top);
    g.bottom = std::fmax(g.bottom, m.bottom);
    g.loose_bottom = std::fmax(g.loose_bottom, m.loose_bottom);
  }
  g.size = size;
  g.baseline = baseline;
  g.x0 = x0;
  g.x1 = x1;
  return g;
}

GlyphList replace(std::vector<G>& glyphs, GlyphList live, std::span<const std::size_t> members, G synthetic) {
  const std::unordered_set<std::size_t> gone(members.begin(), members.end());
  std::erase_if(live, [&gone](std::size_t index) { return gone.contains(index); });
  // The index is taken before the append, so it names the slot the new glyph is about to fill. It
  // goes to the end of the list, which is therefore not in x0 order after a fold.
  live.push_back(glyphs.size());
  glyphs.push_back(std::move(synthetic));
  return live;
}

// Gives the baseline at which a box of this size sits centred on the math axis. For top 100,
// bottom 120, size 10 and page height 800, the middle lies at height 690 and the baseline at
// 687.5.
float axis_baseline(float top, float bottom, float size, float pageHeight) {
  return pageHeight - ((top + bottom) * 0.5f + kAxisHeight * size);
}

GlyphList fold(std::vector<G>& glyphs, GlyphList live, std::span<const MathRule> rules, float pageHeight) {
  if (rules.empty() || live.empty()) return live;
  std::vector<float> sizes;
  sizes.reserve(live.size());
  for (const std::size_t index : live) sizes.push_back(glyphs[index].size);
  const Tolerances tol(median(std::move(sizes)));

  // Narrow rules first, so that an inner fraction or root is one glyph before an enclosing rule is
  // looked at.
  std::vector<MathRule> sorted(rules.begin(), rules.end());
  std::ranges::stable_sort(sorted, zyvocr::base::numeric::TotalOrderLess{}, &MathRule::length);
  for (const MathRule& rule : sorted) {
    if (rule.length > kWidestStructureRule) continue;
    const Page page(glyphs, pageHeight);
    // The root test goes first because a radicand under its bar could also pass as an overline,
    // which would leave the radical sign behind.
    std::optional<Folded> folded = square_root(glyphs, page, live, rule);
    if (!folded) folded = fraction_or_overline(glyphs, page, live, rule, pageHeight, tol);
    if (!folded) continue;
    G synthetic = stand_in(glyphs, std::move(folded->tex), folded->members, folded->x0, folded->x1, folded->baseline,
                           folded->size);
    live = replace(glyphs, std::move(live), folded->members, std::move(synthetic));
  }
  return live;
}

}  // namespace quorrel::tex_math::structures
