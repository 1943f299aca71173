#include "quorrel/markdown_layout/tables/rule_segments.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/numeric/numeric.h"

namespace quorrel::markdown_layout::tables {

namespace {

using zyvocr::base::numeric::totalOrderLess;

// A rule runs more than this far along its axis and at most this far across it.
constexpr float kRuleExtent = 1.0f;
// Pieces whose positions lie this close to the first piece of a cluster lie on its line.
constexpr float kClusterTolerance = 2.0f;

// Colours are "aarrggbb" texts; white is red, green and blue all at ff, whatever the alpha.
bool is_white_fill(const std::optional<std::string>& fill) {
  return fill && fill->size() == 8 && std::string_view(*fill).substr(2) == "ffffff";
}

// Whether box `inner` lies within `outer`, up to a point of slack on each side.
bool within(const types::RectPrimitive& inner, const types::RectPrimitive& outer) {
  return inner.x >= outer.x - kRuleExtent && inner.y >= outer.y - kRuleExtent &&
         inner.x + inner.width <= outer.x + outer.width + kRuleExtent &&
         inner.y + inner.height <= outer.y + outer.height + kRuleExtent;
}

// The white boxes that are cells laid on a darker filled box: the dark lines left between them
// are the table's rules. A white box inside such a cell (the backdrop of its text) is not a cell.
// The dark box may be drawn before or after its cells: a grid is often one dark path with the
// cells cut out of it, whose box is the whole grid.
std::vector<bool> white_cells_on_dark(const std::vector<types::GraphicPrimitive>& graphics) {
  std::vector<const types::RectPrimitive*> dark;
  std::vector<std::size_t> white;
  for (std::size_t i = 0; i < graphics.size(); ++i) {
    const auto* box = std::get_if<types::RectPrimitive>(&graphics[i]);
    if (box == nullptr || !box->fillColor) continue;
    if (is_white_fill(box->fillColor)) {
      white.push_back(i);
    } else {
      dark.push_back(box);
    }
  }
  std::vector<bool> cell(graphics.size(), false);
  if (dark.empty()) return cell;
  std::vector<std::size_t> on_dark;
  for (const std::size_t i : white) {
    const auto& box = std::get<types::RectPrimitive>(graphics[i]);
    if (std::any_of(dark.begin(), dark.end(), [&box](const types::RectPrimitive* under) { return within(box, *under); })) {
      on_dark.push_back(i);
    }
  }
  for (const std::size_t i : on_dark) {
    const auto& box = std::get<types::RectPrimitive>(graphics[i]);
    cell[i] = std::none_of(on_dark.begin(), on_dark.end(), [&](std::size_t j) {
      const auto& other = std::get<types::RectPrimitive>(graphics[j]);
      return j != i && other.width * other.height > box.width * box.height && within(box, other);
    });
  }
  return cell;
}

float position(const HSegment& s) { return s.y; }
float position(const VSegment& s) { return s.x; }
float& start(HSegment& s) { return s.x0; }
float& start(VSegment& s) { return s.y0; }
float& end(HSegment& s) { return s.x1; }
float& end(VSegment& s) { return s.y1; }

template <typename Segment>
std::vector<Segment> cluster(std::vector<Segment> segments) {
  std::stable_sort(segments.begin(), segments.end(),
                   [](const Segment& a, const Segment& b) { return totalOrderLess(position(a), position(b)); });
  std::vector<Segment> out;
  out.reserve(segments.size());
  for (Segment& segment : segments) {
    if (!out.empty() && std::fabs(position(out.back()) - position(segment)) <= kClusterTolerance) {
      Segment& last = out.back();
      start(last) = std::fmin(start(last), start(segment));
      end(last) = std::fmax(end(last), end(segment));
    } else {
      out.push_back(segment);
    }
  }
  return out;
}

}  // namespace

std::pair<std::vector<HSegment>, std::vector<VSegment>> extract_h_v_segments(
    const std::vector<types::GraphicPrimitive>& graphics) {
  std::vector<HSegment> h;
  std::vector<VSegment> v;
  const std::vector<bool> white_cell = white_cells_on_dark(graphics);
  for (std::size_t g = 0; g < graphics.size(); ++g) {
    const types::GraphicPrimitive& graphic = graphics[g];
    if (const auto* stroke = std::get_if<types::StrokePrimitive>(&graphic)) {
      const float dx = std::fabs(stroke->x1 - stroke->x2);
      const float dy = std::fabs(stroke->y1 - stroke->y2);
      if (dx > kRuleExtent && dy <= kRuleExtent) {
        h.push_back({std::fmin(stroke->x1, stroke->x2), std::fmax(stroke->x1, stroke->x2),
                     (stroke->y1 + stroke->y2) * 0.5f});
      } else if (dx <= kRuleExtent && dy > kRuleExtent) {
        v.push_back({std::fmin(stroke->y1, stroke->y2), std::fmax(stroke->y1, stroke->y2),
                     (stroke->x1 + stroke->x2) * 0.5f});
      }
      continue;
    }
    const auto& box = std::get<types::RectPrimitive>(graphic);
    // A box counts only when its outline is drawn; the extraction gives it a stroke colour then.
    // A white fill (any alpha) on a white page shows no edge: such boxes are cell and title
    // backgrounds, and their edges would cut real cells apart. A white box whose outline is
    // stroked still gives that outline, as stroke segments. On a darker box, though, a white box
    // is a cell whose edges show as the dark lines left between the cells.
    if (is_white_fill(box.fillColor) ? !white_cell[g] : !box.strokeColor) continue;
    if (box.width > kRuleExtent) {
      h.push_back({box.x, box.x + box.width, box.y});
      h.push_back({box.x, box.x + box.width, box.y + box.height});
    }
    if (box.height > kRuleExtent) {
      v.push_back({box.y, box.y + box.height, box.x});
      v.push_back({box.y, box.y + box.height, box.x + box.width});
    }
  }
  return {std::move(h), std::move(v)};
}

std::vector<HSegment> cluster_h_segments(std::vector<HSegment> segments) { return cluster(std::move(segments)); }
std::vector<VSegment> cluster_v_segments(std::vector<VSegment> segments) { return cluster(std::move(segments)); }

RuleSegments extract_rule_segments(const std::vector<types::GraphicPrimitive>& graphics) {
  auto [h, v] = extract_h_v_segments(graphics);
  RuleSegments rules;
  rules.h_segments = cluster_h_segments(std::move(h));
  rules.v_segments = cluster_v_segments(v);
  rules.raw_v_segments = std::move(v);
  return rules;
}

}  // namespace quorrel::markdown_layout::tables
