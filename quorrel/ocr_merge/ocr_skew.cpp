/*
 * Each usable word polygon votes with the angle of its top edge, weighted by that edge's length,
 * and the weighted median becomes the page's slope. A median is used, so a few odd words cannot
 * drag the result as they would a mean. Too few votes, or a median outside the accepted range,
 * gives nothing.
 */
#include "quorrel/ocr_merge/ocr_skew.h"

#include <algorithm>
#include <cmath>

#include "base/numeric/numeric.h"
#include "quorrel/ocr_merge/word_geometry.h"

namespace quorrel::ocr_merge {
namespace {

namespace numeric = zyvocr::base::numeric;

constexpr std::size_t kMinVotes = 3;
constexpr float kMinTopToLeft = 4;
constexpr float kMaxEdgeAngle = 45;
constexpr float kMinSkew = 0.3f;
constexpr float kMaxSkew = 10;

struct Vote {
  float angle = 0;
  float weight = 0;
};

}  // namespace

std::optional<float> estimate_skew(const std::vector<const ocr::OcrResult*>& words) {
  std::vector<Vote> votes;
  for (const ocr::OcrResult* word : words) {
    if (!word->polygon) continue;
    const auto& p = *word->polygon;
    const float dx = p[1][0] - p[0][0];
    const float dy = p[1][1] - p[0][1];
    const float top = std::sqrt(dx * dx + dy * dy);
    const float leftX = p[3][0] - p[0][0];
    const float leftY = p[3][1] - p[0][1];
    const float left = std::sqrt(leftX * leftX + leftY * leftY);
    // The negated comparisons also reject NaN, so a polygon with NaN corners casts no vote.
    if (!(top > 0) || !(top >= kMinTopToLeft * left)) continue;
    const float angle = std::atan2(dy, dx) * kDegreesPerRadian;
    if (!(std::fabs(angle) <= kMaxEdgeAngle)) continue;
    votes.push_back({angle, top});
  }
  if (votes.size() < kMinVotes) return std::nullopt;

  std::stable_sort(votes.begin(), votes.end(),
                   [](const Vote& a, const Vote& b) { return numeric::totalOrderLess(a.angle, b.angle); });
  float total = 0;
  for (const Vote& vote : votes) total += vote.weight;
  const float half = total / 2;
  float running = 0;
  float median = votes.back().angle;
  // Weights 40, 50 and 100 at 1°, 2° and 5° total 190. The running sum goes 40, 90, 190 and first
  // reaches 95 at the third vote, so the median is 5°.
  for (const Vote& vote : votes) {
    running += vote.weight;
    if (running >= half) {
      median = vote.angle;
      break;
    }
  }
  const float magnitude = std::fabs(median);
  if (magnitude >= kMinSkew && magnitude <= kMaxSkew) return median;
  return std::nullopt;
}

}  // namespace quorrel::ocr_merge
