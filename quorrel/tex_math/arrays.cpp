#include "quorrel/tex_math/arrays.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/numeric/numeric.h"
#include "base/unicode/properties.h"
#include "quorrel/tex_math/structures.h"

namespace quorrel::tex_math::arrays {
namespace {

namespace unicode = zyvocr::base::unicode;
using zyvocr::base::numeric::totalOrderKey;
using zyvocr::base::numeric::totalOrderLess;

constexpr float kLargest = std::numeric_limits<float>::max();

// The pieces of one extensible delimiter share their left and right edges and touch (math-display.pdf:
// the pieces of a bracket meet within 0.01 points, those of a bar overlap by 0.4), in sizes.
constexpr float kPieceEdge = 0.05f;
constexpr float kPieceTouch = 0.1f;
// Partners reach as high and as low as each other, within this share of their height.
constexpr float kPartnerHeight = 0.15f;
// Bounds on the work of one page: a piece joins one of the last few delimiters begun (the pieces of
// one stand together in the order by x), a partner lies among the next few delimiters, and no page
// holds more arrays than this (a page of more is read without the rest).
constexpr std::size_t kStacksLookedBack = 8;
constexpr std::size_t kPartnersLookedAt = 64;
constexpr std::size_t kMostArrays = 256;
// A glyph belongs to a row when its baseline lies within this many sizes of the row's; smaller
// glyphs are scripts and join the nearest row (the bounds of a line's scripts).
constexpr float kRowBaseline = 0.25f;
constexpr float kFullSize = 0.85f;
constexpr float kScriptBelow = 0.6f;
constexpr float kScriptAbove = 0.8f;
// Cells of a row stand this many sizes apart at least: matrices separate their columns by one em
// (f2-math.pdf, math-display.pdf), a formula's widest own space is 0.28 em.
constexpr float kCellGap = 0.6f;
// The rows of cases end at a gap this wide, in sizes: their columns stand an em apart.
constexpr float kCasesEnd = 3.0f;

enum class Side { Open, Close, Either };

struct Kind {
  std::string_view tex;
  Side side;
};

constexpr Kind kKinds[] = {{"(", Side::Open},         {")", Side::Close},        {"[", Side::Open},
                           {"]", Side::Close},        {"\\{", Side::Open},       {"\\}", Side::Close},
                           {"\\langle", Side::Open},  {"\\rangle", Side::Close}, {"\\lfloor", Side::Open},
                           {"\\rfloor", Side::Close}, {"\\lceil", Side::Open},   {"\\rceil", Side::Close},
                           {"|", Side::Either},       {"\\|", Side::Either}};

std::optional<Kind> kind_of(std::string_view token) {
  for (const Kind& kind : kKinds) {
    if (kind.tex == token) return kind;
  }
  return std::nullopt;
}

// One tall delimiter: a glyph, or a stack of pieces of which the first that writes anything names
// the delimiter.
struct Delimiter {
  GlyphList pieces;
  std::optional<Kind> kind;
  float x0 = 0;
  float x1 = 0;
  float top = 0;
  float bottom = 0;
  float size = 0;
  bool used = false;
};

std::vector<Delimiter> delimiters(const std::vector<G>& glyphs, const GlyphList& live) {
  GlyphList parts;
  for (const std::size_t index : live) {
    const G& g = glyphs[index];
    if (g.role != FontRole::Extension || !(g.size > 0)) continue;
    const std::string token(unicode::trimWhiteSpace(glyph_token(g)));
    if (token.empty() || kind_of(token)) parts.push_back(index);
  }
  std::ranges::stable_sort(parts, [&](std::size_t a, std::size_t b) {
    const auto keyA = totalOrderKey(glyphs[a].x0);
    const auto keyB = totalOrderKey(glyphs[b].x0);
    if (keyA != keyB) return keyA < keyB;
    return totalOrderLess(glyphs[a].top, glyphs[b].top);
  });
  std::vector<Delimiter> found;
  for (const std::size_t index : parts) {
    const G& g = glyphs[index];
    const float edge = kPieceEdge * g.size;
    const auto recent = found.end() - static_cast<std::ptrdiff_t>(std::min(found.size(), kStacksLookedBack));
    const auto stack = std::find_if(recent, found.end(), [&](const Delimiter& d) {
      return std::fabs(d.x0 - g.x0) <= edge && std::fabs(d.x1 - g.x1) <= edge && g.top >= d.top &&
             g.top <= d.bottom + kPieceTouch * g.size;
    });
    Delimiter* d = nullptr;
    if (stack != found.end()) {
      d = &*stack;
    } else {
      d = &found.emplace_back();
      d->x0 = g.x0;
      d->x1 = g.x1;
      d->top = g.top;
      d->bottom = g.bottom;
      d->size = g.size;
    }
    d->pieces.push_back(index);
    d->bottom = std::fmax(d->bottom, g.bottom);
    if (!d->kind) d->kind = kind_of(unicode::trimWhiteSpace(glyph_token(g)));
  }
  std::erase_if(found, [](const Delimiter& d) { return !d.kind; });
  return found;
}

bool partners(const Delimiter& open, const Delimiter& close) {
  const float height = open.bottom - open.top;
  return close.x0 >= open.x1 - kPieceEdge * open.size && std::fabs(close.top - open.top) <= kPartnerHeight * height &&
         std::fabs(close.bottom - open.bottom) <= kPartnerHeight * height;
}

struct Array {
  std::size_t open;
  std::optional<std::size_t> close;  // none for cases
};

std::vector<Array> arrays_of(std::vector<Delimiter>& found) {
  std::vector<Array> pairs;
  std::vector<Array> braces;
  for (std::size_t o = 0; o < found.size(); ++o) {
    Delimiter& open = found[o];
    if (open.used || open.kind->side == Side::Close) continue;
    for (std::size_t c = o + 1; c < found.size() && c <= o + kPartnersLookedAt; ++c) {
      Delimiter& close = found[c];
      if (close.used || close.kind->side == Side::Open || !partners(open, close)) continue;
      open.used = close.used = true;
      pairs.push_back({o, c});
      break;
    }
    if (!open.used && open.kind->tex == "\\{") braces.push_back({o, std::nullopt});
  }
  // Inner arrays first, so that a matrix inside a matrix is one glyph when the outer one is read.
  std::ranges::stable_sort(pairs, [&](const Array& a, const Array& b) {
    return totalOrderLess(found[*a.close].x1 - found[a.open].x0, found[*b.close].x1 - found[b.open].x0);
  });
  pairs.insert(pairs.end(), braces.begin(), braces.end());
  if (pairs.size() > kMostArrays) pairs.resize(kMostArrays);
  return pairs;
}

float vertical_middle(const G& g) { return (g.top + g.bottom) * 0.5f; }
float horizontal_middle(const G& g) { return (g.x0 + g.x1) * 0.5f; }

// The glyphs between a pair, or after a brace up to the first wide gap.
GlyphList content_of(const std::vector<G>& glyphs, const GlyphList& live, const Delimiter& open, const Delimiter* close,
                     const std::unordered_set<std::size_t>& pieces) {
  const float slack = kPieceEdge * open.size;
  GlyphList inside;
  for (const std::size_t index : live) {
    const G& g = glyphs[index];
    if (pieces.contains(index)) continue;
    const float y = vertical_middle(g);
    if (!(y >= open.top && y <= open.bottom)) continue;
    const float x = horizontal_middle(g);
    if (!(x >= open.x1 - slack) || (close != nullptr && !(x <= close->x0 + slack))) continue;
    inside.push_back(index);
  }
  std::ranges::stable_sort(inside,
                           [&](std::size_t a, std::size_t b) { return totalOrderLess(glyphs[a].x0, glyphs[b].x0); });
  if (close != nullptr) return inside;
  float reach = open.x1;
  for (std::size_t k = 0; k < inside.size(); ++k) {
    const G& g = glyphs[inside[k]];
    if (g.x0 - reach > kCasesEnd * open.size) {
      inside.resize(k);
      break;
    }
    reach = std::fmax(reach, g.x1);
  }
  return inside;
}

struct Row {
  GlyphList members;
  float baseline;
  float size;
};

// The rows of the content, top first: full-size glyphs by baseline, the smaller ones with the
// nearer of the rows above and below them that they may be scripts of (else the nearer).
std::vector<Row> rows_of(const std::vector<G>& glyphs, const GlyphList& content) {
  std::vector<float> sizes;
  for (const std::size_t index : content) sizes.push_back(glyphs[index].size);
  const float full = kFullSize * median(std::move(sizes));
  GlyphList large;
  for (const std::size_t index : content) {
    if (glyphs[index].size >= full) large.push_back(index);
  }
  std::ranges::stable_sort(
      large, [&](std::size_t a, std::size_t b) { return totalOrderLess(glyphs[b].baseline, glyphs[a].baseline); });
  // Sorted highest first, a glyph joins the row last begun or begins one.
  std::vector<Row> rows;
  for (const std::size_t index : large) {
    const G& g = glyphs[index];
    if (!rows.empty() && std::fabs(rows.back().baseline - g.baseline) < kRowBaseline * g.size) {
      rows.back().members.push_back(index);
    } else {
      rows.push_back({{index}, g.baseline, g.size});
    }
  }
  if (rows.empty()) return rows;
  for (const std::size_t index : content) {
    const G& g = glyphs[index];
    if (g.size >= full) continue;
    // The row just above the glyph's baseline and the one just below: a row it fits as a script
    // of is one of them; of two that fit, or none, the nearer.
    const auto below = std::ranges::partition_point(rows, [&](const Row& r) { return r.baseline > g.baseline; });
    Row* best = nullptr;
    bool bestFits = false;
    float bestDistance = 0;
    for (const auto at : {below - (below == rows.begin() ? 0 : 1), below}) {
      if (at == rows.end()) continue;
      const float d = g.baseline - at->baseline;
      const bool fits = d > -kScriptBelow * at->size && d < kScriptAbove * at->size;
      const float distance = std::fabs(d);
      if (best == nullptr || (fits && !bestFits) || (fits == bestFits && distance < bestDistance)) {
        best = &*at;
        bestFits = fits;
        bestDistance = distance;
      }
    }
    best->members.push_back(index);  // rows is not empty, so one of the two is a row
  }
  for (Row& row : rows) {
    std::ranges::stable_sort(row.members,
                             [&](std::size_t a, std::size_t b) { return totalOrderLess(glyphs[a].x0, glyphs[b].x0); });
  }
  return rows;
}

// A row cut into cells at wide gaps.
std::vector<GlyphList> cells_of(const std::vector<G>& glyphs, const Row& row) {
  std::vector<GlyphList> cells;
  float reach = -kLargest;
  for (const std::size_t index : row.members) {
    const G& g = glyphs[index];
    if (cells.empty() || g.x0 - reach > kCellGap * row.size) cells.emplace_back();
    cells.back().push_back(index);
    reach = std::fmax(reach, g.x1);
  }
  return cells;
}

// The cells placed in columns: the columns are the spans that the cells of all rows cover
// together; a row without a cell in a column gets an empty one there. Where the spans do not
// part the rows into as many columns as the widest row has cells, each row keeps its cells in
// order.
std::vector<std::vector<std::optional<GlyphList>>> grid_of(const std::vector<G>& glyphs,
                                                           std::vector<std::vector<GlyphList>> rows) {
  std::vector<std::pair<float, float>> spans;
  std::size_t widest = 0;
  for (const auto& cells : rows) {
    widest = std::max(widest, cells.size());
    for (const GlyphList& cell : cells) spans.push_back(horizontal_extent(glyphs, cell));
  }
  std::ranges::stable_sort(spans, [](const auto& a, const auto& b) { return totalOrderLess(a.first, b.first); });
  std::vector<std::pair<float, float>> columns;
  for (const auto& span : spans) {
    if (!columns.empty() && span.first <= columns.back().second) {
      columns.back().second = std::fmax(columns.back().second, span.second);
    } else {
      columns.push_back(span);
    }
  }
  std::vector<std::vector<std::optional<GlyphList>>> grid;
  for (auto& cells : rows) {
    std::vector<std::optional<GlyphList>> placed(columns.size() == widest ? widest : cells.size());
    bool clash = columns.size() != widest;
    for (std::size_t k = 0; k < cells.size() && !clash; ++k) {
      const auto [lo, hi] = horizontal_extent(glyphs, cells[k]);
      const float middle = (lo + hi) * 0.5f;
      const auto column =
          std::ranges::find_if(columns, [&](const auto& c) { return middle >= c.first && middle <= c.second; });
      const auto at = static_cast<std::size_t>(column - columns.begin());
      if (column == columns.end() || placed[at]) {
        clash = true;
      } else {
        placed[at] = std::move(cells[k]);
      }
    }
    if (clash) {
      placed.assign(cells.size(), std::nullopt);
      for (std::size_t k = 0; k < cells.size(); ++k) placed[k] = std::move(cells[k]);
    }
    grid.push_back(std::move(placed));
  }
  return grid;
}

// The environment of a pair of delimiters (or of a brace alone) around `body`.
std::string environment(const Delimiter& open, const Delimiter* close, const std::string& body) {
  const auto wrap = [&](std::string_view name) {
    return "\\begin{" + std::string(name) + "}" + body + "\\end{" + std::string(name) + "}";
  };
  if (close == nullptr) return wrap("cases");
  const std::string_view left = open.kind->tex;
  const std::string_view right = close->kind->tex;
  if (left == "(" && right == ")") return wrap("pmatrix");
  if (left == "[" && right == "]") return wrap("bmatrix");
  if (left == "\\{" && right == "\\}") return wrap("Bmatrix");
  if (left == "|" && right == "|") return wrap("vmatrix");
  if (left == "\\|" && right == "\\|") return wrap("Vmatrix");
  return "\\left" + std::string(left) + wrap("matrix") + "\\right" + std::string(right);
}

// The rows cut into cells, placed in columns and written as an environment.
std::string matrix_tex(std::vector<G>& glyphs, const Delimiter& open, const Delimiter* close,
                       const std::vector<Row>& rows) {
  std::vector<std::vector<GlyphList>> cells;
  for (const Row& row : rows) cells.push_back(cells_of(glyphs, row));
  std::string body;
  bool firstRow = true;
  for (const auto& row : grid_of(glyphs, std::move(cells))) {
    if (!firstRow) body += "\\\\ ";
    firstRow = false;
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) body += " & ";
      if (row[c]) body += structures::tex_of(glyphs, *row[c]);
    }
  }
  return environment(open, close, body);
}

// A delimiter's TeX where more may follow: a control word ends with a space.
std::string spaced(std::string_view tex) {
  std::string out(tex);
  if (!out.empty() && out.front() == '\\' &&
      ((out.back() >= 'a' && out.back() <= 'z') || (out.back() >= 'A' && out.back() <= 'Z'))) {
    out += ' ';
  }
  return out;
}

}  // namespace

GlyphList fold(std::vector<G>& glyphs, GlyphList live, float pageHeight) {
  std::vector<Delimiter> found = delimiters(glyphs, live);
  if (found.empty()) return live;
  for (const Array& array : arrays_of(found)) {
    const Delimiter& open = found[array.open];
    const Delimiter* close = array.close ? &found[*array.close] : nullptr;
    std::unordered_set<std::size_t> pieces(open.pieces.begin(), open.pieces.end());
    if (close != nullptr) pieces.insert(close->pieces.begin(), close->pieces.end());
    const GlyphList content = content_of(glyphs, live, open, close, pieces);
    const std::vector<Row> rows = rows_of(glyphs, content);
    std::string tex;
    if (rows.size() < 2) {
      // One row between a pair: the pair sized to what it holds.
      if (close == nullptr) continue;
      tex = "\\left" + spaced(open.kind->tex) + structures::tex_of(glyphs, content) + "\\right" +
            std::string(close->kind->tex);
    } else {
      tex = matrix_tex(glyphs, open, close, rows);
    }

    GlyphList members = open.pieces;
    if (close != nullptr) members.insert(members.end(), close->pieces.begin(), close->pieces.end());
    members.insert(members.end(), content.begin(), content.end());
    const float x1 = close != nullptr ? close->x1 : horizontal_extent(glyphs, content).second;
    const float baseline = structures::axis_baseline(open.top, open.bottom, open.size, pageHeight);
    G synthetic = structures::stand_in(glyphs, std::move(tex), members, open.x0, x1, baseline, open.size);
    live = structures::replace(glyphs, std::move(live), members, std::move(synthetic));
  }
  return live;
}

}  // namespace quorrel::tex_math::arrays
