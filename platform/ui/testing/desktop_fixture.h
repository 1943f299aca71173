// Test fixtures for the desktop tools: the fake programs in tests/tools, PNG files of a given
// size, a private temporary folder standing in for $TMPDIR (so a test sees every file a command
// leaves behind), and the lines a fake tool recorded as its arguments.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/tempfile/tempfile.h"
#include "platform/imageio/bitmap.h"
#include "platform/imageio/encoders.h"
#include "tests/support/testdata.h"

namespace zyvocr::platform::ui::testing {

inline std::filesystem::path fakeTool(const std::string& name) {
  return zyvocr::testing::sourceDir() / "tests" / "tools" / name;
}

// An opaque grey PNG of the given pixel size.
inline void writePng(const std::filesystem::path& path, int width, int height) {
  auto bitmap = imageio::Bitmap::create(width, height);
  if (!bitmap) throw std::runtime_error("bitmap");
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto* p = bitmap->pixel(x, y);
      p[0] = p[1] = p[2] = 128;
      p[3] = 255;
    }
  }
  std::ofstream out(path, std::ios::binary);
  imageio::encodePng(*bitmap, std::nullopt, [&](std::span<const std::uint8_t> bytes) {
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
  });
}

inline std::vector<std::string> readLines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::vector<std::filesystem::path> entries(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) found.push_back(entry.path());
  return found;
}

// Points $TMPDIR at a fresh private folder for the fixture's lifetime.
class ScopedTemporaryFolder {
 public:
  ScopedTemporaryFolder() : folder_(base::tempfile::TempDir::create("test-tmpdir")) {
    if (const char* old = std::getenv("TMPDIR")) previous_ = old;
    ::setenv("TMPDIR", folder_.path().c_str(), 1);
  }
  ~ScopedTemporaryFolder() {
    if (previous_) {
      ::setenv("TMPDIR", previous_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  ScopedTemporaryFolder(const ScopedTemporaryFolder&) = delete;
  ScopedTemporaryFolder& operator=(const ScopedTemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return folder_.path(); }
  std::vector<std::filesystem::path> contents() const { return entries(folder_.path()); }

 private:
  base::tempfile::TempDir folder_;
  std::optional<std::string> previous_;
};

// Sets environment variables for the fixture's lifetime (fake tools read their FAKE_* settings).
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }
  void set(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace zyvocr::platform::ui::testing
