/*
 * Decides whether a debug switch is on by looking up its environment variable, and writes finished
 * trace lines to standard error.
 */
#include "base/trace/switches.h"

#include <cstdio>
#include <cstdlib>

#include "base/unicode/convert.h"

namespace zyvocr::base::trace {

bool switchIsSet(const char* name) { return switchIsSet(name, [](const char* n) { return std::getenv(n); }); }

bool switchIsSet(const char* name, const EnvironmentLookup& lookup) {
  const char* value = lookup(name);
  // An unset variable is off without its value being examined.
  return value != nullptr && unicode::isValidUTF8(value);
}

void writeTraceLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace zyvocr::base::trace
