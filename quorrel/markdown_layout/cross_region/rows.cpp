// The rows of a zone: its lines clustered by vertical centre, and each row joined into one line.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "base/numeric/median.h"
#include "base/numeric/numeric.h"
#include "quorrel/bidi/bidi.h"
#include "quorrel/markdown_layout/cross_region/cross_region.h"
#include "quorrel/markdown_layout/cross_region/zone.h"
#include "quorrel/markdown_layout/tables/cells.h"
#include "quorrel/markdown_layout/tables/run_geometry.h"
#include "quorrel/markdown_layout/tables/words.h"

namespace quorrel::markdown_layout::cross_region {

namespace numeric = zyvocr::base::numeric;

namespace {

// A line of running text holds at least this many words and non-blank characters.
constexpr std::size_t kProseWords = 5;
constexpr std::size_t kProseChars = 25;

float centre_of(const types::ProjectedLine& line) { return line.y + line.height * 0.5f; }

}  // namespace

float median(std::vector<float> values) { return numeric::upperMedian(std::move(values)).value_or(0.0f); }

std::vector<Cluster> cluster_rows(std::span<const ZoneLine> zone_lines, float tol) {
  std::vector<ZoneLine> ordered(zone_lines.begin(), zone_lines.end());
  std::stable_sort(ordered.begin(), ordered.end(), [](const ZoneLine& a, const ZoneLine& b) {
    return numeric::totalOrderLess(centre_of(a.line), centre_of(b.line));
  });
  std::vector<Cluster> clusters;
  float opened_at = 0;  // the centre of the line that opened the last cluster
  for (const ZoneLine& zl : ordered) {
    const float centre = centre_of(zl.line);
    if (clusters.empty() || !(std::fabs(centre - opened_at) <= tol)) {
      clusters.emplace_back();
      opened_at = centre;
    }
    (zl.is_left ? clusters.back().left : clusters.back().right).push_back(zl.line);
  }
  return clusters;
}

types::ProjectedLine fuse_cluster(const Cluster& cluster, const std::vector<std::uint16_t>& path) {
  std::vector<LineRef> members(cluster.left);
  members.insert(members.end(), cluster.right.begin(), cluster.right.end());
  std::vector<std::string_view> texts;
  for (const types::ProjectedLine& m : members) texts.push_back(m.text);
  const bool rtl = bidi::is_rtl_pieces(texts);
  std::stable_sort(members.begin(), members.end(), [rtl](const LineRef& a, const LineRef& b) {
    return rtl ? numeric::totalOrderLess(b.get().x, a.get().x) : numeric::totalOrderLess(a.get().x, b.get().x);
  });
  types::ProjectedLine fused = members.front();
  fused.region_path = path;
  fused.rtl = rtl;
  // Each space stands for half the first line's font size, at least 2 points.
  const float unit = std::fmax(0.5f * fused.font_size, 2.0f);
  for (std::size_t k = 1; k < members.size(); ++k) {
    const types::ProjectedLine& m = members[k];
    float gap = rtl ? fused.x - (m.x + std::fmax(m.width, 0.0f)) : m.x - (fused.x + std::fmax(fused.width, 0.0f));
    gap = std::fmax(gap, 0.0f);
    const std::size_t spaces = std::clamp(numeric::saturatingCast<std::size_t>(gap / unit), std::size_t{2},
                                          std::size_t{24});
    fused.text.append(spaces, ' ');
    fused.text += m.text;
    fused.items.insert(fused.items.end(), m.items.begin(), m.items.end());
    const types::Rect box = tables::unite_boxes(tables::line_box(fused), tables::line_box(m));
    fused.x = box.x;
    fused.y = box.y;
    fused.width = box.width;
    fused.height = box.height;
    fused.size_estimated = fused.size_estimated || m.size_estimated;
    fused.bold = fused.bold && m.bold;
    fused.italic = fused.italic && m.italic;
    fused.mono = fused.mono && m.mono;
  }
  std::stable_sort(fused.items.begin(), fused.items.end(), [](const types::TextItem& a, const types::TextItem& b) {
    return numeric::totalOrderLess(a.x, b.x);
  });
  return fused;
}

bool side_looks_like_prose(std::span<const LineRef> lines, float x_min, float x_max) {
  if (lines.size() < 3) return false;
  const auto [wfill, vfill] = side_fill(lines, x_min, x_max);
  if (vfill < 0.55f || wfill < 0.7f) return false;
  // A column of short labels fills its side as well as running text does, at any line spacing:
  // what tells prose is lines of many words, most of them.
  const auto sentences = static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const LineRef& l) {
    return tables::white_space_words(l.get().text).size() >= kProseWords &&
           tables::non_white_space_count(l.get().text) >= kProseChars;
  }));
  if (2 * sentences < lines.size()) return false;
  const auto split = static_cast<std::size_t>(std::count_if(
      lines.begin(), lines.end(), [](const LineRef& l) { return tables::split_cells(l.get()).size() >= 2; }));
  return 0.3f * static_cast<float>(lines.size()) > static_cast<float>(split);
}

}  // namespace quorrel::markdown_layout::cross_region
