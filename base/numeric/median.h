// Medians of float lists in the total order of floats (numeric.h), so NaN never breaks the sort: a
// NaN sorts last (first when negative) and may be returned.
#pragma once

#include <optional>
#include <vector>

namespace zyvocr::base::numeric {

// The middle value, or the mean of the two middle values for an even count; nothing for no values.
std::optional<float> median(std::vector<float> values);

// The value at index count / 2 in that order: the middle one, or the upper of the two middle values
// for an even count (nothing is averaged, so the result is always one of the values); nothing for
// no values.
std::optional<float> upperMedian(std::vector<float> values);

}  // namespace zyvocr::base::numeric
