/*
 * Applies environment overrides on construction and puts the earlier values back on destruction; a
 * variable that was unset is saved as nullopt, so it is removed again.
 */
#include "tests/support/scoped_env.h"

#include <cstdlib>

namespace zyvocr::testing {

namespace {
void assign(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}
}  // namespace

ScopedEnv::ScopedEnv(const std::map<std::string, std::optional<std::string>>& values) {
  for (const auto& [name, value] : values) {
    const char* previous = std::getenv(name.c_str());
    // Copied into a string before assign runs, because setenv may invalidate the pointer from
    // getenv.
    saved_.emplace(name, previous == nullptr ? std::nullopt : std::optional<std::string>(previous));
    assign(name, value);
  }
}

ScopedEnv::~ScopedEnv() {
  for (const auto& [name, value] : saved_) assign(name, value);
}

}  // namespace zyvocr::testing
