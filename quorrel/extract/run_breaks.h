// The tests between an open run and the character after it that both the character stream and
// the joining of turned runs apply: whether the character starts a dot leader, and the gap over
// which a space is missing between the two.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "quorrel/extract/gap_samples.h"

namespace quorrel::extract {

// The run before `c` ends and a dot leader starts at `c`. After white space (`spaced`): a full
// stop after a run holding anything but dots and spaces (`nonDot`), or anything else after a
// leader of at least three characters. Without white space: a full stop after such a run, more
// than kLeaderGapChars characters of width `cw` past its last character (`gap`).
bool starts_dot_leader(char32_t c, bool spaced, bool nonDot, std::uint64_t runChars, float gap, float cw);

// The loose gap over which a space is missing before a character `height` high whose font gives
// the space width `spaceWidth` at size 1: kSpaceWidthShare of that space; without one, the same
// share of the median word gap the run's font (`runFont`) shows at its real spaces on the page
// once it has shown six, else kDefaultGapShare of the height.
float missing_space_threshold(std::optional<float> spaceWidth, float height, const std::optional<std::string>& runFont,
                              const GapSamples& samples);

}  // namespace quorrel::extract
