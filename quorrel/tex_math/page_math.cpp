// The formulas of a page: one glyph per character, structures folded, glyphs grouped into lines
// by baseline, each line cut into formulas, and each formula written as TeX.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

#include "base/numeric/numeric.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/tex_math/arrays.h"
#include "quorrel/tex_math/construction.h"
#include "quorrel/tex_math/encodings.h"
#include "quorrel/tex_math/limits.h"
#include "quorrel/tex_math/runs.h"
#include "quorrel/tex_math/structures.h"
#include "quorrel/tex_math/tex_math.h"

namespace quorrel::tex_math {
namespace {

namespace unicode = zyvocr::base::unicode;
using zyvocr::base::numeric::totalOrderKey;
using zyvocr::base::numeric::totalOrderLess;

// Extents start at kLargest on the low side and -kLargest on the high side, so that the first fmin
// and fmax replace both.
constexpr float kLargest = std::numeric_limits<float>::max();

// What is derived from a font's name, worked out once per name object and then shared by the
// characters that use it.
struct FontFacts {
  std::string family;
  FontInfo info;
};

bool is_printable_ascii(std::uint32_t code) { return code >= 0x21 && code <= 0x7E; }

std::string ascii(std::uint32_t code) { return std::string(1, static_cast<char>(code)); }

// What a character stands for, or none when it makes no glyph.
std::optional<std::string> glyph_text(const RawChar& raw, const FontInfo& info) {
  const std::uint32_t code = raw.ch;
  // A raw_code of zero means that ch is a Unicode character; otherwise ch is read as a glyph code
  // of the font.
  if (raw.raw_code == 0) {
    if (unicode::isWhiteSpace(raw.ch)) return std::nullopt;
    return unicode::fromCodePoints(std::u32string(1, raw.ch));
  }
  if (!info.encoding) return is_printable_ascii(code) ? std::optional(ascii(code)) : std::nullopt;
  // Math italic fonts set Latin letters and a few punctuation marks at their ASCII codes.
  if (*info.encoding == GlyphEncoding::Oml && code < 0x80) {
    // The test above keeps the code below 0x80, so the narrowing loses nothing. The string view
    // has no terminator of its own, so code 0 does not match a punctuation mark.
    const char c = static_cast<char>(code);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
        std::string_view(",./<>").find(c) != std::string_view::npos) {
      return ascii(code);
    }
  }
  // A present but empty entry still yields a text, the mark alone, so the glyph stays in play.
  // Codes of 128 or more find no entry and fail the ASCII test below as well.
  if (const auto entry = encodings::decode(*info.encoding, code)) return code_table_text(*entry);
  return is_printable_ascii(code) ? std::optional(ascii(code)) : std::nullopt;
}

// The names are family keys, without their design size: "CMR10" arrives here as "CMR".
bool is_text_font_with_greek(std::string_view family) {
  return family == "CMR" || family == "CMBX" || family == "CMSL" || family == "CMTI";
}

G make_glyph(const RawChar& raw, std::string text, const FontFacts& font, float pageHeight) {
  G g;
  g.text = std::move(text);
  g.font = font.family;
  g.chars = {raw.index};
  g.loose_top = raw.loose_top;
  g.loose_bottom = raw.loose_bottom;
  g.size = glyph_size(raw.size);
  // Baselines are measured up from the bottom of the page, tops and bottoms down from its top. On
  // a page 800 high, an origin at 100 gives the baseline 700, and a larger baseline lies higher.
  g.baseline = pageHeight - raw.origin_y;
  g.x0 = raw.loose_left;
  g.x1 = raw.loose_right;
  if (raw.has_tight != 0) {
    g.top = raw.tight_top;
    g.bottom = raw.tight_bottom;
  } else {
    // Without a tight box the height is estimated from the size, which must be set by now: origin
    // 100, descent -2 and size 10 give bottom 102 and top 92.
    g.bottom = raw.origin_y - raw.descent;
    g.top = g.bottom - g.size;
  }
  g.role = font.info.role;
  // A Greek letter of a text font counts as math italic, which also keeps it out of the words that
  // limits::fold reads as operator names.
  if (g.role == FontRole::Text && is_text_font_with_greek(g.font) && greek(g.text)) g.role = FontRole::Italic;
  return g;
}

// A baseline group, from which lines are made.
struct Base {
  GlyphList members;
  // The horizontal reach within which other glyphs may join. A group begun by a stray small glyph
  // has none, so nothing joins it later.
  std::optional<std::pair<float, float>> extent;
  float baseline;
  float size;
};

float middle(const G& g) { return (g.x0 + g.x1) * 0.5f; }

bool within(const std::optional<std::pair<float, float>>& extent, float x) {
  return extent && extent->first <= x && x <= extent->second;
}

// Places the glyphs in three passes: full-size ones found the groups, extension glyphs move to a
// line, small ones attach last. It rewrites the baseline and size of the extension glyphs it
// moves. The caller makes sure that `live` is not empty.
std::vector<Base> baseline_groups(std::vector<G>& glyphs, const GlyphList& live) {
  std::vector<float> sizes;
  sizes.reserve(live.size());
  for (const std::size_t index : live) sizes.push_back(glyphs[index].size);
  // With a median size of 10 the threshold is 8.5: a glyph of size 9 founds or joins a line, a
  // script of size 7 waits for the last pass.
  const float fullSize = 0.85f * median(std::move(sizes));

  GlyphList full;
  for (const std::size_t index : live) {
    if (glyphs[index].size >= fullSize) full.push_back(index);
  }
  std::ranges::stable_sort(
      full, [&](std::size_t a, std::size_t b) { return totalOrderLess(glyphs[b].baseline, glyphs[a].baseline); });
  std::vector<Base> groups;
  for (const std::size_t index : full) {
    const G& g = glyphs[index];
    // The comparison is with the group's first and highest baseline, which does not move, so a
    // group cannot drift down the page. At size 10, after 700, a glyph at 698 joins but one at 697
    // starts a new group.
    const auto joined = std::ranges::find_if(
        groups, [&](const Base& base) { return std::fabs(base.baseline - g.baseline) < 0.25f * g.size; });
    if (joined != groups.end()) {
      joined->members.push_back(index);
    } else {
      groups.push_back({{index}, std::nullopt, g.baseline, g.size});
    }
  }
  for (Base& base : groups) {
    float lo = kLargest;
    float hi = -kLargest;
    for (const std::size_t index : base.members) {
      lo = std::fmin(lo, glyphs[index].x0);
      hi = std::fmax(hi, glyphs[index].x1);
    }
    // Glyphs from 100 to 200 at size 10 reach from 90 to 215. The reach is fixed here and does not
    // grow with the glyphs that join later.
    base.extent = std::pair(lo - base.size, hi + 1.5f * base.size);
  }

  // Big operators and delimiters reach far above and below a line: they join the line whose reach
  // covers them, highest first.
  for (const std::size_t index : live) {
    G& g = glyphs[index];
    if (g.role != FontRole::Extension) continue;
    const float cx = middle(g);
    Base* chosen = nullptr;
    for (Base& base : groups) {
      // An extension glyph at baseline 705 with size 10 may join lines from 675 to 708. A group
      // led by another extension glyph is no line to join.
      const bool fits = within(base.extent, cx) && base.baseline >= g.baseline - 3.0f * g.size &&
                        base.baseline <= g.baseline + 0.3f * g.size && !base.members.empty() &&
                        glyphs[base.members.front()].role != FontRole::Extension;
      if (fits && (chosen == nullptr || base.baseline > chosen->baseline)) chosen = &base;
    }
    if (chosen == nullptr) continue;
    // The glyph leaves its old group first, which may be the chosen one, so that it is listed
    // once. Groups emptied here stay until the loop ends, and `chosen` keeps pointing at its
    // element.
    for (Base& base : groups) {
      if (const auto at = std::ranges::find(base.members, index); at != base.members.end()) base.members.erase(at);
    }
    // Taking over the line's baseline and size makes later steps treat the glyph as standing on
    // that line.
    g.baseline = chosen->baseline;
    g.size = chosen->size;
    chosen->members.push_back(index);
  }
  // An emptied group still has its extent and would attract small glyphs in the next pass.
  std::erase_if(groups, [](const Base& base) { return base.members.empty(); });

  // Small glyphs (scripts, limits) join the nearest line that reaches them.
  for (const std::size_t index : live) {
    const G& g = glyphs[index];
    if (g.size >= fullSize || g.role == FontRole::Extension) continue;
    const float cx = middle(g);
    Base* chosen = nullptr;
    float best = 0;
    for (Base& base : groups) {
      const float d = g.baseline - base.baseline;
      // For a line at baseline 700 with size 10, scripts between 694 and 708 qualify, both ends
      // excluded. On equal distance the earlier group keeps the glyph.
      if (!(within(base.extent, cx) && -0.6f * base.size < d && d < 0.8f * base.size)) continue;
      if (chosen == nullptr || std::fabs(d) < best) {
        chosen = &base;
        best = std::fabs(d);
      }
    }
    if (chosen != nullptr) {
      chosen->members.push_back(index);
    } else {
      groups.push_back({{index}, std::nullopt, g.baseline, g.size});
    }
  }
  return groups;
}

void sort_by_x0(const std::vector<G>& glyphs, GlyphList& list) {
  std::ranges::stable_sort(list,
                           [&](std::size_t a, std::size_t b) { return totalOrderLess(glyphs[a].x0, glyphs[b].x0); });
}

// The groups cut at wide gaps, ordered from the top of the page down and left to right.
std::vector<GlyphList> lines_of(const std::vector<G>& glyphs, const std::vector<Base>& groups) {
  std::vector<std::pair<float, GlyphList>> runs;
  for (const Base& base : groups) {
    GlyphList members = base.members;
    sort_by_x0(glyphs, members);
    float reach = -kLargest;
    bool first = true;
    for (const std::size_t index : members) {
      const G& g = glyphs[index];
      // The gap is measured from the furthest right edge so far, not from the previous glyph, so a
      // wide glyph spanning narrow ones causes no cut. At size 10 a gap above 15 starts a new run.
      if (first || g.x0 - reach > 1.5f * base.size) runs.emplace_back(base.baseline, GlyphList{});
      first = false;
      runs.back().second.push_back(index);
      reach = std::fmax(reach, g.x1);
    }
  }
  // Larger baselines come first because they lie higher. Each run received a glyph when it was
  // opened, so front() exists.
  std::ranges::stable_sort(runs, [&](const auto& a, const auto& b) {
    const auto keyA = totalOrderKey(a.first);
    const auto keyB = totalOrderKey(b.first);
    if (keyA != keyB) return keyB < keyA;
    return totalOrderLess(glyphs[a.second.front()].x0, glyphs[b.second.front()].x0);
  });
  std::vector<GlyphList> lines;
  lines.reserve(runs.size());
  for (auto& [key, run] : runs) {
    sort_by_x0(glyphs, run);
    lines.push_back(std::move(run));
  }
  return lines;
}

// Writes one formula and measures its box; none when formula_tex leaves no glyphs or no text.
// `line` serves only as a second source for the height.
std::optional<MathSpan> span_of(std::vector<G>& glyphs, const GlyphList& formula, const GlyphList& line,
                                float pageHeight) {
  FormulaTex tex = formula_tex(glyphs, formula);
  if (tex.glyphs.empty() || tex.tex.empty()) return std::nullopt;
  const float s = tex.size;
  const float b = tex.baseline;
  MathSpan span;
  span.text = std::move(tex.tex);
  span.font_size = s;

  // The height of the formula's main line, from glyphs that stand on it at full size; a big
  // delimiter or operator reaches far above and below the line, so that an equation number beside
  // the formula would no longer share its line.
  const auto reference = [&](const G& g) {
    return g.font != "SYN" && g.role != FontRole::Extension && std::fabs(g.baseline - b) <= 0.1f * s &&
           g.size >= 0.8f * s;
  };
  float top = kLargest;
  float bottom = -kLargest;
  bool found = false;
  // The formula's own glyphs decide the height; the rest of its line is asked only when none of
  // them qualifies.
  for (const GlyphList* list : std::array<const GlyphList*, 2>{&tex.glyphs, &line}) {
    for (const std::size_t index : *list) {
      const G& g = glyphs[index];
      if (!reference(g)) continue;
      found = true;
      top = std::fmin(top, g.loose_top);
      bottom = std::fmax(bottom, g.loose_bottom);
    }
    if (found) break;
  }
  if (found) {
    span.top = top;
    span.bottom = bottom;
  } else {
    // Subtracting from the page height turns the baseline back into a downward position: height
    // 800, baseline 700 and size 10 give top 92.2 and bottom 102.2.
    span.top = (pageHeight - b) - 0.78f * s;
    span.bottom = (pageHeight - b) + 0.22f * s;
  }

  span.left = kLargest;
  span.right = -kLargest;
  // The width and the consumed characters come from the whole formula, not just from tex.glyphs.
  // One glyph may carry several characters, so the indices are sorted and then stripped of
  // repeats, which unique finds only side by side.
  for (const std::size_t index : formula) {
    const G& g = glyphs[index];
    span.consumed.insert(span.consumed.end(), g.chars.begin(), g.chars.end());
    span.left = std::fmin(span.left, g.x0);
    span.right = std::fmax(span.right, g.x1);
  }
  std::ranges::sort(span.consumed);
  span.consumed.erase(std::unique(span.consumed.begin(), span.consumed.end()), span.consumed.end());
  return span;
}

}  // namespace

// None means that the page has no glyphs or no math font among them; an empty list means that it
// was examined and gave no formulas.
std::optional<std::vector<MathSpan>> page_math(const std::vector<RawChar>& chars, const std::vector<Rule>& rules,
                                               float viewportHeight) {
  // The key is the address of the name, not its letters. Characters without a name share the null
  // key and get the facts of an empty name, a plain text font.
  std::unordered_map<const std::string*, FontFacts> fonts;
  std::vector<G> glyphs;
  glyphs.reserve(chars.size());
  bool anyMathFont = false;
  for (const RawChar& raw : chars) {
    auto known = fonts.find(raw.font_name.get());
    if (known == fonts.end()) {
      FontFacts facts;
      facts.family = family(raw.font_name ? std::string_view(*raw.font_name) : std::string_view());
      facts.info = font_info(facts.family);
      known = fonts.emplace(raw.font_name.get(), std::move(facts)).first;
    }
    const FontFacts& font = known->second;
    std::optional<std::string> text = glyph_text(raw, font.info);
    if (!text) continue;
    // Only characters that made a glyph count, so a math font used for nothing but dropped
    // characters does not make the page mathematical.
    anyMathFont = anyMathFont || is_math_font(font.info);
    glyphs.push_back(make_glyph(raw, std::move(*text), font, viewportHeight));
  }
  if (glyphs.empty() || !anyMathFont) return std::nullopt;

  // Glyphs are referred to by index because folding appends synthetic glyphs, which may move the
  // vector's storage.
  GlyphList live(glyphs.size());
  for (std::size_t i = 0; i < live.size(); ++i) live[i] = i;
  // Fractions and roots first, so that a matrix cell or a limit may hold one; then matrices, so
  // that one may carry scripts ("^{\top}") as a tall delimiter does; then operators with their
  // limits and the scripts of tall delimiters.
  live = structures::fold(glyphs, std::move(live), rules, viewportHeight);
  live = arrays::fold(glyphs, std::move(live), viewportHeight);
  live = limits::fold(glyphs, std::move(live), viewportHeight);
  std::vector<MathSpan> spans;
  if (live.empty()) return spans;

  for (const GlyphList& line : lines_of(glyphs, baseline_groups(glyphs, live))) {
    for (const GlyphList& formula : formula_runs(glyphs, line)) {
      if (auto span = span_of(glyphs, formula, line, viewportHeight)) spans.push_back(std::move(*span));
    }
  }
  return spans;
}

}  // namespace quorrel::tex_math
