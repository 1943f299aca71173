// The fallback validation of a fused zone: its rows read as a two-column table of labels (left
// side) and values (right side), a label wrapped over several lines staying one label.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/cross_region/cross_region.h"
#include "quorrel/markdown_layout/tables/run_geometry.h"
#include "quorrel/markdown_layout/tables/text_append.h"

namespace quorrel::markdown_layout::cross_region {

namespace unicode = zyvocr::base::unicode;

namespace {

struct LabelValuePair {
  blocks::Cell label;
  blocks::Cell value;
  // Taken from the row that opens the pair; continuation rows leave it unchanged.
  bool label_bold = false;
};

// The lines' texts, each trimmed, joined with one space, and the union of their boxes.
struct Joined {
  std::string text;
  types::Rect box;
};

// An empty list gives empty text and a zero box.
Joined joined(std::span<const LineRef> lines) {
  Joined out;
  std::optional<types::Rect> box;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.text += ' ';
    out.text += unicode::trimWhiteSpace(lines[i].get().text);
    box = tables::unite_boxes(box, tables::line_box(lines[i]));
  }
  out.box = box.value_or(types::Rect{});
  return out;
}

// Counts code points rather than bytes, so accented or non-Latin labels meet the same length
// limits as ASCII ones.
std::size_t chars_of(const std::string& text) { return unicode::toCodePoints(text).size(); }

bool complete(const LabelValuePair& pair) { return !pair.label.text.empty() && !pair.value.text.empty(); }

}  // namespace

std::optional<tables::TableRun> label_value_table(std::span<const Cluster> clusters, float tol) {
  const float tol2 = 2 * tol;
  std::vector<LabelValuePair> pairs;
  // A pair opened by a value alone has no label bottom to measure from, so the gap test waits for
  // the first real label.
  bool seen_label = false;
  float prev_bottom = 0;
  std::optional<types::Rect> zone_box;
  for (const Cluster& cluster : clusters) {
    for (const types::ProjectedLine& l : cluster.left) zone_box = tables::unite_boxes(zone_box, tables::line_box(l));
    for (const types::ProjectedLine& l : cluster.right) zone_box = tables::unite_boxes(zone_box, tables::line_box(l));
    if (!cluster.left.empty()) {
      Joined label = joined(cluster.left);
      float top = cluster.left.front().get().y;
      float bottom = top + std::fmax(cluster.left.front().get().height, 0.0f);
      for (const types::ProjectedLine& l : cluster.left) {
        top = std::fmin(top, l.y);
        bottom = std::fmax(bottom, l.y + std::fmax(l.height, 0.0f));
      }
      const float extent = bottom - top;
      // A NaN extent gives way to tol2 in the minimum below.
      const float h = std::isnan(extent) ? extent : std::fmax(extent, 1.0f);
      // The gap to the previous label's bottom decides between continuing that label and opening a
      // pair, with the row's height capped at twice the tolerance. With tol 6 and a row 10 high
      // the limit is 15, so a gap of 12 continues the label; a row 30 high is capped at 12, giving
      // a limit of 18.
      if (seen_label && !pairs.empty() && top - prev_bottom <= 1.5f * std::fmin(h, tol2)) {
        LabelValuePair& last = pairs.back();
        tables::append_spaced(last.label.text, label.text);
        last.label.bbox = tables::unite_boxes(last.label.bbox, label.box);
      } else {
        const bool bold = std::all_of(cluster.left.begin(), cluster.left.end(),
                                      [](const LineRef& l) { return l.get().bold; });
        pairs.push_back(LabelValuePair{blocks::Cell{std::move(label.text), label.box}, blocks::Cell{}, bold});
      }
      seen_label = true;
      // Moves on for continuation rows too, so a label of many lines is measured from its latest
      // line, not its first.
      prev_bottom = bottom;
    }
    if (!cluster.right.empty()) {
      Joined value = joined(cluster.right);
      // A value above the first label gets a pair with an empty label, which counts towards the
      // three pairs required below but not as complete.
      if (pairs.empty()) pairs.emplace_back();
      LabelValuePair& last = pairs.back();
      tables::append_spaced(last.value.text, value.text);
      last.value.bbox = tables::unite_boxes(last.value.bbox, value.box);
    }
  }
  if (pairs.size() < 3) return std::nullopt;
  if (std::any_of(pairs.begin(), pairs.end(), [](const LabelValuePair& p) { return chars_of(p.label.text) > 60; })) {
    return std::nullopt;
  }
  if (std::count_if(pairs.begin(), pairs.end(), complete) < 2) return std::nullopt;
  const LabelValuePair& first = pairs.front();
  // The first pair becomes the header when both cells have text and either its label is bold or
  // both are short: "Item" and "Amount" pass at 4 and 6 characters without bold.
  const bool has_header =
      complete(first) && (first.label_bold || (chars_of(first.label.text) <= 20 && chars_of(first.value.text) <= 20));
  blocks::Table table;
  if (has_header) table.header = std::vector<blocks::Cell>{first.label, first.value};
  for (std::size_t i = has_header ? 1 : 0; i < pairs.size(); ++i) table.rows.push_back({pairs[i].label, pairs[i].value});
  if (table.rows.size() < 2) return std::nullopt;
  tables::TableRun run;
  run.block = std::move(table);
  run.first_line = 0;
  // Row indices serve as line indices because the caller fuses each cluster into exactly one line.
  run.end_line = clusters.size();
  run.detected_start = has_header ? 1 : 0;
  run.bbox = zone_box;
  return run;
}

}  // namespace quorrel::markdown_layout::cross_region
