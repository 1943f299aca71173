// Debug and behaviour switches named by environment variables (QUORREL_DEBUG and the like).
#pragma once

#include <functional>
#include <string_view>

namespace zyvocr::base::trace {

using EnvironmentLookup = std::function<const char*(const char*)>;

// A switch is set when its variable is present with a value that is valid UTF-8; an empty value
// counts. The environment is read at every call, so a switch can change between two calls.
// Tests that change variables either pass their own `lookup` or run single-threaded: getenv is
// not safe against a concurrent setenv.
bool switchIsSet(const char* name);
bool switchIsSet(const char* name, const EnvironmentLookup& lookup);

// Writes `text` (a whole line, its line feed included) to standard error in one write, so lines
// from several threads do not interleave within a line.
void writeTraceLine(std::string_view text);

}  // namespace zyvocr::base::trace
