/*
 * Turns an errno value and a path into a domain, a code and a finished sentence, and wraps them in
 * an exception. The mapping functions build the ErrorInfo; the static factories of FileError call
 * them and add the raw errno and the full path, so a caller can still branch on the cause although
 * the sentence shows at most the last names of the path. Reads and writes have separate switches,
 * because one errno gives a different code and wording in each.
 */
#include "base/fs/file_error.h"

#include <cerrno>
#include <cstring>

#include "base/fs/path.h"

namespace zyvocr::base::fs {
namespace {

constexpr std::string_view kOpen = "\u201C";
constexpr std::string_view kClose = "\u201D";

std::string quotedName(std::string_view name) {
  std::string text(kOpen);
  text += name;
  text += kClose;
  return text;
}

ErrorInfo cocoaError(std::int64_t code, std::string description) {
  return ErrorInfo{std::string(kCocoaErrorDomain), code, std::move(description)};
}

}  // namespace

std::string errnoText(int error) {
  // The buffer is local, so threads cannot overwrite each other's text, and the message is copied
  // into the returned string before the buffer goes.
  char buffer[256];
  // GNU strerror_r returns the message, which may or may not live in the buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return text != nullptr ? std::string(text) : std::string("Unknown error ") + std::to_string(error);
}

ErrorInfo cocoaFileErrorInfo(int error, const std::filesystem::path& path, FileAccess access) {
  const std::string name = quotedName(lastPathComponent(path.string()));
  // Each case of the read switch returns, so control reaches the second switch for writes alone.
  if (access == FileAccess::read) {
    switch (error) {
      case ENOENT:
      // ENOTDIR means that a component before the last is not a folder, so nothing can exist at
      // the path and it counts as a missing file.
      case ENOTDIR:
        return cocoaError(cocoa::kFileReadNoSuchFile,
                     "The file " + name + " couldn\u2019t be opened because there is no such file.");
      case EACCES:
      case EPERM:
        return cocoaError(cocoa::kFileReadNoPermission,
                     "The file " + name +
                         " couldn\u2019t be opened because you don\u2019t have permission to view it.");
      case EFBIG:
        return cocoaError(cocoa::kFileReadTooLarge,
                     "The file " + name + " couldn\u2019t be opened because it is too large.");
      case ENAMETOOLONG:
        return cocoaError(cocoa::kFileReadInvalidFileName,
                     "The file " + name + " couldn\u2019t be opened because the file name is invalid.");
      default:
        return cocoaError(cocoa::kFileReadUnknown, "The file " + name + " couldn\u2019t be opened.");
    }
  }
  switch (error) {
    case EACCES:
    case EPERM: {
      // Creating or renaming a file needs permission on its folder, so this sentence names the
      // folder too, again by its last component alone.
      const std::string folder = quotedName(lastPathComponent(deletingLastPathComponent(path.string())));
      return cocoaError(cocoa::kFileWriteNoPermission, "You don\u2019t have permission to save the file " + name +
                                                      " in the folder " + folder + ".");
    }
    case ENOSPC:
    case EDQUOT:
      return cocoaError(cocoa::kFileWriteOutOfSpace,
                   "The file " + name + " couldn\u2019t be saved because there isn\u2019t enough space.");
    case EROFS:
      return cocoaError(cocoa::kFileWriteVolumeReadOnly,
                   "The file " + name + " couldn\u2019t be saved because the volume is read only.");
    case EEXIST:
      return cocoaError(cocoa::kFileWriteFileExists,
                   "The file " + name +
                       " couldn\u2019t be saved because a file with the same name already exists.");
    case ENAMETOOLONG:
      return cocoaError(cocoa::kFileWriteInvalidFileName,
                   "The file " + name + " couldn\u2019t be saved because the file name is invalid.");
    case ENOENT:
    case ENOTDIR:
      return cocoaError(cocoa::kFileNoSuchFile, "The file " + name + " doesn\u2019t exist.");
    default:
      return cocoaError(cocoa::kFileWriteUnknown, "The file " + name + " couldn\u2019t be saved.");
  }
}

ErrorInfo posixErrorInfo(int error) {
  return ErrorInfo{std::string(kPOSIXErrorDomain), error,
                   "The operation couldn\u2019t be completed. " + errnoText(error)};
}

// The base class is initialised first, so the description is copied for what() before info is
// moved into info_. Moving info any earlier would leave what() without its text.
FileError::FileError(ErrorInfo info, int posixErrno, std::filesystem::path path)
    : std::runtime_error(info.description), info_(std::move(info)), errno_(posixErrno), path_(std::move(path)) {}

FileError FileError::fromErrno(int error, const std::filesystem::path& path, FileAccess access) {
  return FileError(cocoaFileErrorInfo(error, path, access), error, path);
}

FileError FileError::posix(int error, const std::filesystem::path& path) {
  return FileError(posixErrorInfo(error), error, path);
}

FileError FileError::inapplicableStringEncoding(const std::filesystem::path& path, std::string_view encodingName) {
  const std::string name = quotedName(lastPathComponent(path.string()));
  // No system call failed here, so EILSEQ is supplied for posixErrno() to report.
  return FileError(cocoaError(cocoa::kFileReadInapplicableStringEncoding,
                              "The file " + name + " couldn\u2019t be opened using text encoding " +
                                  std::string(encodingName) + "."),
                   EILSEQ, path);
}

// A code has meaning only within its domain: in the POSIX domain 4 is EINTR on Linux, yet it
// equals kFileNoSuchFile. For the same reason an ENOENT made by posix() gives false here.
bool FileError::isNoSuchFile() const {
  return info_.domain == kCocoaErrorDomain &&
         (info_.code == cocoa::kFileReadNoSuchFile || info_.code == cocoa::kFileNoSuchFile);
}

}  // namespace zyvocr::base::fs
