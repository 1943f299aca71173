// Environment variables set for one test and put back afterwards.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace zyvocr::testing {

class ScopedEnv {
 public:
  // nullopt removes the variable.
  explicit ScopedEnv(const std::map<std::string, std::optional<std::string>>& values);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace zyvocr::testing
