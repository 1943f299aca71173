// Locations of test inputs: the real-world files in tests/data and the repository's own fixtures,
// plus a scratch folder per test.
#pragma once

#include <filesystem>
#include <string>

namespace zyvocr::testing {

// Path of a file under tests/data (its README names each file's origin and licence).
std::filesystem::path testData(const std::string& relative);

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
