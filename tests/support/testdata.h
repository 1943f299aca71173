// Locations of test inputs: the shared real-world files beside the repository and the repository's
// own fixtures, plus a scratch folder per test.
#pragma once

#include <filesystem>
#include <string>

namespace zyvocr::testing {

// Path of a file under the shared test-data folder. When the whole folder is absent (a clone made
// elsewhere) the calling test is skipped with a message; with CI set, that is a failure instead.
// Use through ZYV_SHARED_TESTDATA_OR_SKIP so the skip returns from the test body.
bool sharedTestdataAvailable();
std::filesystem::path sharedTestdata(const std::string& relative);

std::filesystem::path sourceDir();
std::filesystem::path binaryDir();

// A fresh private folder removed when the object dies.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace zyvocr::testing

#define ZYV_SHARED_TESTDATA_OR_SKIP()                                                   \
  do {                                                                                  \
    if (!::zyvocr::testing::sharedTestdataAvailable()) {                                \
      const auto folder_ = ::zyvocr::testing::sharedTestdata("");                       \
      if (std::getenv("CI") != nullptr) FAIL() << "shared test data missing: " << folder_; \
      GTEST_SKIP() << "shared test data folder absent (" << folder_ << ")";             \
    }                                                                                   \
  } while (0)
