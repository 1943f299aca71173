// File errors as users see them: the Cocoa-style domain, code and sentence ("The file “x.pdf”
// couldn’t be opened because there is no such file.") derived from an errno value and a path.
// The sentences use typographic quotes (U+201C, U+201D) and apostrophes (U+2019).
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zyvocr::base::fs {

inline constexpr std::string_view kCocoaErrorDomain = "NSCocoaErrorDomain";
inline constexpr std::string_view kPOSIXErrorDomain = "NSPOSIXErrorDomain";

// Cocoa file error codes used by the mapping.
namespace cocoa {
inline constexpr std::int64_t kFileNoSuchFile = 4;
inline constexpr std::int64_t kFileReadUnknown = 256;
inline constexpr std::int64_t kFileReadNoPermission = 257;
inline constexpr std::int64_t kFileReadInvalidFileName = 258;
inline constexpr std::int64_t kFileReadNoSuchFile = 260;
inline constexpr std::int64_t kFileReadInapplicableStringEncoding = 261;
inline constexpr std::int64_t kFileReadTooLarge = 263;
inline constexpr std::int64_t kFileWriteUnknown = 512;
inline constexpr std::int64_t kFileWriteNoPermission = 513;
inline constexpr std::int64_t kFileWriteInvalidFileName = 514;
inline constexpr std::int64_t kFileWriteFileExists = 516;
inline constexpr std::int64_t kFileWriteOutOfSpace = 640;
inline constexpr std::int64_t kFileWriteVolumeReadOnly = 642;
}  // namespace cocoa

// What was being attempted when the error arose; it selects the read or write family of codes.
enum class FileAccess { read, write };

// The platform error form of a failure: domain, code and the localized description.
struct ErrorInfo {
  std::string domain;
  std::int64_t code = 0;
  std::string description;
};

// Cocoa file error for errno `error` while reading or writing `path`:
//   read:  ENOENT/ENOTDIR 260 "…couldn’t be opened because there is no such file.",
//          EACCES/EPERM 257 "…because you don’t have permission to view it.",
//          EFBIG 263, ENAMETOOLONG 258, anything else 256 "The file “x” couldn’t be opened."
//   write: EACCES/EPERM 513, ENOSPC/EDQUOT 640, EROFS 642, EEXIST 516, ENAMETOOLONG 514,
//          ENOENT/ENOTDIR 4, anything else 512 "The file “x” couldn’t be saved."
ErrorInfo cocoaFileErrorInfo(int error, const std::filesystem::path& path, FileAccess access);

// POSIX-domain error: code = errno, description "The operation couldn’t be completed. " followed
// by the system's text for the errno ("No space left on device").
ErrorInfo posixErrorInfo(int error);

// The system's message for an errno value (thread-safe strerror).
std::string errnoText(int error);

// An error about one file. what() is the user-facing description.
class FileError : public std::runtime_error {
 public:
  FileError(ErrorInfo info, int posixErrno, std::filesystem::path path);
  // A Cocoa file error for errno `error` on `path`.
  static FileError fromErrno(int error, const std::filesystem::path& path, FileAccess access);
  // A POSIX-domain error for errno `error` (about `path`, which is not named in the text).
  static FileError posix(int error, const std::filesystem::path& path);
  // The file's bytes are not text in the encoding (its name as users see it, "Unicode (UTF-8)"):
  // Cocoa code 261, "The file “x.txt” couldn’t be opened using text encoding Unicode (UTF-8)."
  static FileError inapplicableStringEncoding(const std::filesystem::path& path, std::string_view encodingName);

  const std::string& domain() const { return info_.domain; }
  std::int64_t code() const { return info_.code; }
  const ErrorInfo& info() const { return info_; }
  int posixErrno() const { return errno_; }
  const std::filesystem::path& path() const { return path_; }
  // True for a missing file (NSCocoaErrorDomain 260 or 4).
  bool isNoSuchFile() const;

 private:
  ErrorInfo info_;
  int errno_;
  std::filesystem::path path_;
};

}  // namespace zyvocr::base::fs
