#include "quorrel/markdown_layout/paragraphs/para_break.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace quorrel::markdown_layout::paragraphs {
namespace {

using types::Anchor;
using types::ProjectedLine;

// A step this many font sizes beyond the paragraph's pitch is space between paragraphs: LibreOffice
// block paragraphs add about half a font size (f14-paras.pdf: pitch 12.6, step 18.3 at 11 pt),
// while the ink of TeX lines moves a step by up to 2 points (f1-structure.pdf).
constexpr float kParagraphSpaceShare = 0.4f;
// A first-line indent is more than this many points (the indent test of paragraph flow).
constexpr float kFirstLineIndent = 6.0f;
// Font sizes within this many points are one size (the size test of paragraph flow).
constexpr float kSameSize = 0.5f;
// Pitches are counted to the nearest half point.
constexpr float kPitchBinsPerPoint = 2.0f;
// A region's pitch is one that at least this many pairs of lines keep.
constexpr std::size_t kLeastPairs = 2;
// A justified line ends at the right edge within the ink of its last glyph; a paragraph's last line
// that stops this many font sizes short of it is short (a TeX last line 5 points short at 10.9 pt).
constexpr float kShortLineShare = 0.25f;

float right_edge(const ProjectedLine& line) { return line.x + line.width; }

// A line holding a formula may stand further from its neighbours by the formula's height, which
// its box no longer shows.
bool holds_math(const ProjectedLine& line) {
  return std::any_of(line.items.begin(), line.items.end(), [](const types::TextItem& item) { return item.isMath; });
}

// The pitch a step between two lines gives the paragraph: the mean of the steps of the tops and of
// the bottoms, so that the ink of one line moves it by half at most.
float pitch_of(const ProjectedLine& upper, const ProjectedLine& lower) {
  return 0.5f * ((lower.y - upper.y) + (lower.y + lower.height) - (upper.y + upper.height));
}

}  // namespace

float line_step(const ProjectedLine& upper, const ProjectedLine& lower) {
  return std::fmin(lower.y - upper.y, (lower.y + lower.height) - (upper.y + upper.height));
}

bool starts_new_paragraph(const ParaAccum& para, const ProjectedLine& line) {
  const ProjectedLine& last = para.last_line;
  if (last.region_path != line.region_path) return false;
  const float size = std::fmax(std::fmax(last.font_size, line.font_size), 1.0f);
  if (para.pitch && !holds_math(last) && !holds_math(line) &&
      line_step(last, line) > *para.pitch + kParagraphSpaceShare * size) {
    return true;
  }
  // A left-anchored indented line is already a paragraph start for paragraph_flow; a justified
  // first line is anchored right, so its indent counts only under a short line.
  const float indent = line.indent - last.indent;
  if (!(indent > kFirstLineIndent) || line.anchor == Anchor::Center) return false;
  const float text_right = std::max(para.bbox ? para.bbox->x + para.bbox->width : right_edge(last), right_edge(line));
  return right_edge(last) < text_right - kShortLineShare * size;
}

void note_line_step(ParaAccum& para, const ProjectedLine& line) {
  if (para.last_line.region_path != line.region_path) {
    para.pitch.reset();
    return;
  }
  if (holds_math(para.last_line) || holds_math(line)) return;
  const float pitch = pitch_of(para.last_line, line);
  if (pitch > 0) para.pitch = pitch;
}

std::optional<RegionPitch> typical_pitch(std::span<const ProjectedLine> lines, const std::set<std::size_t>& skip) {
  // (size bin, pitch bin) -> pairs
  std::map<std::pair<long, long>, std::size_t> counts;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const ProjectedLine& upper = lines[i - 1];
    const ProjectedLine& lower = lines[i];
    if (skip.contains(i - 1) || skip.contains(i) || holds_math(upper) || holds_math(lower)) continue;
    if (!(std::fabs(upper.font_size - lower.font_size) <= kSameSize)) continue;
    const float pitch = pitch_of(upper, lower);
    if (!(pitch > 0) || !std::isfinite(pitch)) continue;
    ++counts[{std::lround(upper.font_size), std::lround(pitch * kPitchBinsPerPoint)}];
  }
  std::optional<RegionPitch> best;
  std::size_t best_count = 0;
  for (const auto& [key, count] : counts) {
    // Ties go to the wider pitch, which splits fewer paragraphs.
    if (count < kLeastPairs || count < best_count) continue;
    best_count = count;
    best = RegionPitch{static_cast<float>(key.second) / kPitchBinsPerPoint, static_cast<float>(key.first)};
  }
  return best;
}

std::optional<float> opening_pitch(const std::optional<RegionPitch>& region, const ProjectedLine& first) {
  if (!region || !(std::fabs(first.font_size - region->font_size) <= 1.0f)) return std::nullopt;
  return region->pitch;
}

}  // namespace quorrel::markdown_layout::paragraphs
