// Page counts from the environment that decide when a large single-source export changes its way of
// working: streaming the output and generating the replacement pages in a child process.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zyvocr {

// The variable's value read as a base-10 integer: an optional "+" or "-", then digits only, within
// the 64-bit range; nothing for anything else (blanks included).
std::optional<std::int64_t> parseExportPageThreshold(std::string_view text);

// The threshold a variable sets: `defaultValue` when it is unset, empty or not such an integer; 1
// for any value below 2; else the value. Read on every call.
std::int64_t exportPageThreshold(const char* variable, std::int64_t defaultValue);

// ZYV_EXPORT_STREAMING_PAGE_THRESHOLD, 1024 by default: from this many pages on, a mostly replaced
// document is written by the streaming writer first.
std::int64_t replacementPdfStreamingPageThreshold();

// ZYV_EXPORT_GENERATION_CHILD_PAGE_THRESHOLD, 512 by default: from this many pages on, the helper
// command makes replacement pages in its child process.
std::int64_t replacementGenerationChildPageThreshold();

}  // namespace zyvocr
