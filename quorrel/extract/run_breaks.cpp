/*
 * Holds two stateless tests on the gap after an open run, one for the start or end of a dot leader
 * and one for a missing space.
 */
#include "quorrel/extract/run_breaks.h"

#include "quorrel/extract/segment_builder.h"

namespace quorrel::extract {
namespace {

// A font's real spaces needed before their median replaces the default missing-space threshold.
constexpr std::size_t kMinGapSamples = 6;

}  // namespace

bool starts_dot_leader(char32_t c, bool spaced, bool nonDot, std::uint64_t runChars, float gap, float cw) {
  // "Intro" then a spaced "." breaks, and so does "..." then "5"; ".." then "5" does not, having
  // only two characters.
  if (spaced) return c == U'.' ? nonDot : !nonDot && runChars >= 3;
  return c == U'.' && nonDot && gap > run_limits::kLeaderGapChars * cw;
}

float missing_space_threshold(std::optional<float> spaceWidth, float height, const std::optional<std::string>& runFont,
                              const GapSamples& samples) {
  // A width of 0.25 at height 12 gives a space of 3; an absent or zero width falls through to the
  // samples.
  const float space = spaceWidth.value_or(0.0f) * height;
  if (space > 0.0f) return run_limits::kSpaceWidthShare * space;
  if (runFont && samples.count(*runFont) >= kMinGapSamples) {
    return run_limits::kSpaceWidthShare * samples.median(*runFont) * height;
  }
  return run_limits::kDefaultGapShare * height;
}

}  // namespace quorrel::extract
