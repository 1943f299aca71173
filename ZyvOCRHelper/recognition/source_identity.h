// The identity of a source file as one text: device, inode, size, modification time and
// status-change time. Two equal texts mean the file was not rewritten or touched in between; the
// page session compares them to notice a changed source.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace zyvocr {

struct ZyvOCRSourceIdentity {
  std::string value;

  // Reads the file's status, following links. Throws HelperError "Could not read source file
  // identity: <path>." when it cannot be read or is not a regular file.
  explicit ZyvOCRSourceIdentity(const std::filesystem::path& path);

  friend bool operator==(const ZyvOCRSourceIdentity&, const ZyvOCRSourceIdentity&) = default;

  // The exact decimal of seconds × 10^9 + nanoseconds (0 ≤ nanoseconds < 10^9), without overflow.
  static std::string nanoseconds(std::int64_t seconds, std::int64_t nanoseconds);
};

}  // namespace zyvocr
