// The "[ruled]" trace lines of ruled-table detection: whether QUORREL_DEBUG_RULED is on, the
// writing of one line, and the forms numbers take in them. Traces never change a result.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace quorrel::markdown_layout::tables {

// Callers test it before they build a trace line.
bool tracing_ruled();

// Writes `text` and a line break to standard error as one line.
void trace_ruled(std::string_view text);

// [72.0, 90.5]: each number in its shortest exact debug form.
std::string float_list(std::span<const float> values);

// [3, 0, 2]
std::string count_list(std::span<const std::size_t> values);

// The value rounded to `digits` decimals ("NaN", "inf" and "-inf" as they are).
std::string decimals(float value, int digits);

// The first `count` characters of `text` as a quoted string with escapes.
std::string quoted_start(std::string_view text, std::size_t count);

}  // namespace quorrel::markdown_layout::tables
