/*
 * Resolves paths against roots compiled in as macros, creates and removes temporary folders, and
 * reads or writes whole files as raw bytes.
 */
#include "tests/support/testdata.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <stdlib.h>

namespace zyvocr::testing {

std::filesystem::path testData(const std::string& relative) {
  return std::filesystem::path(ZYV_TESTDATA) / relative;
}

std::filesystem::path sourceDir() { return ZYV_SOURCE_DIR; }
std::filesystem::path binaryDir() { return ZYV_BINARY_DIR; }

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zyvocr-test-XXXXXX").string();
  // mkdtemp fills in the X's inside pattern itself, so path_ is taken from it only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("could not create a scratch folder");
  }
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // With an error_code a failed removal does not throw, which would end the program from a
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  // An empty file only sets out's failbit, so the result is an empty string.
  out << in.rdbuf();
  return out.str();
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace zyvocr::testing
