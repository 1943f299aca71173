#include "ZyvOCRHelper/export/output_staging.h"

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "ZyvOCRHelper/export/export_cancellation.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/protocol/helper_log.h"
#include "base/fs/fd.h"
#include "base/fs/file_error.h"
#include "base/fs/files.h"
#include "base/fs/system_path.h"
#include "base/tempfile/claimed_folders.h"
#include "base/tempfile/tempfile.h"
#include "base/uuid/uuid.h"
#include "platform/pdfkit/document.h"
#include "platform/pdfkit/editable_document.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCopyBufferBytes = 1'048'576;
constexpr const char* kCancelled = "PDF export was cancelled.";
// The export's private folders: beside the output, and in the temporary folder when the output's
// folder refuses one.
constexpr std::string_view kStagingPrefix = ".zyvocr-export-";
constexpr std::string_view kInstallPrefix = "zyvocr-export-install-";

bool cancellationRequested() { return exportTerminationRequested.load() != 0; }

std::string systemText(int error) { return base::fs::errnoText(error); }

// A failure of the in-place copy, its message not yet wrapped.
struct InPlaceFailure {
  std::string message;
};

// Copies the staged bytes into the output file itself, for a folder that refuses the rename. Only
// an output that is absent or empty is ever written; on failure an output this call created is
// removed again and one it began writing is left empty.
class InPlaceCopy {
 public:
  InPlaceCopy(const fs::path& staged, const fs::path& output, const ExportInstallSystem& system)
      : staged_(staged), output_(output), system_(system) {}

  ~InPlaceCopy() {
    if (outputFd_ >= 0) ::close(outputFd_);
    if (created_ && !finished_) ::unlink(output_.c_str());
    if (stagedFd_ >= 0) ::close(stagedFd_);
  }
  InPlaceCopy(const InPlaceCopy&) = delete;
  InPlaceCopy& operator=(const InPlaceCopy&) = delete;

  void run() {
    struct stat info {};
    bool absent = false;
    if (system_.lstat(output_.c_str(), &info) != 0) {
      const int error = errno;
      if (error != ENOENT) fail("Could not inspect the selected PDF output: " + systemText(error) + ".");
      absent = true;
    }
    stagedFd_ = system_.open(staged_.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (stagedFd_ < 0) fail("Could not read staged PDF output: " + systemText(errno) + ".");
    int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW;
    if (absent) flags |= O_CREAT | O_EXCL;
    outputFd_ = system_.open(output_.c_str(), flags, 0666);
    if (outputFd_ < 0) fail("Could not open the selected PDF output: " + systemText(errno) + ".");
    created_ = absent;

    if (system_.fstat(outputFd_, &info) != 0) {
      fail("Could not inspect the selected PDF output: " + systemText(errno) + ".");
    }
    if (!S_ISREG(info.st_mode) || info.st_nlink != 1) {
      fail("Could not safely replace the selected PDF because it is an alias or hard link.");
    }
    if (info.st_size != 0) {
      fail("The selected PDF already exists and could not be replaced atomically. Its original contents were "
           "preserved.");
    }

    // From here on every failure leaves the output empty.
    writing_ = true;
    if (cancellationRequested()) fail(kCancelled);
    if (system_.ftruncate(outputFd_, 0) != 0) {
      fail("Could not prepare the selected PDF output: " + systemText(errno) + ".");
    }
    std::vector<char> buffer(kCopyBufferBytes);
    if (cancellationRequested()) fail(kCancelled);
    copy(buffer);
    while (system_.fsync(outputFd_) != 0) {
      const int error = errno;
      if (error == EINTR && !cancellationRequested()) continue;
      if (error == EINTR) fail(kCancelled);
      base::fs::noteStorageWriteFailure(error);
      fail("Could not finish writing the selected PDF output: " + systemText(error) + ".");
    }
    finished_ = true;
  }

 private:
  void copy(std::vector<char>& buffer) {
    for (;;) {
      const ssize_t got = system_.read(stagedFd_, buffer.data(), buffer.size());
      if (got < 0) {
        const int error = errno;
        if (error == EINTR && !cancellationRequested()) continue;
        if (error == EINTR) fail(kCancelled);
        fail("Could not read staged PDF output: " + systemText(error) + ".");
      }
      if (got == 0) return;
      std::size_t written = 0;
      while (written < static_cast<std::size_t>(got)) {
        const ssize_t put = system_.write(outputFd_, buffer.data() + written, static_cast<std::size_t>(got) - written);
        if (put < 0) {
          const int error = errno;
          if (error == EINTR && !cancellationRequested()) continue;
          if (error == EINTR) fail(kCancelled);
          base::fs::noteStorageWriteFailure(error);
          fail("Could not write the selected PDF output: " + systemText(error) + ".");
        }
        if (put == 0) fail("Could not write the selected PDF output.");
        written += static_cast<std::size_t>(put);
      }
      if (cancellationRequested()) fail(kCancelled);
    }
  }

  [[noreturn]] void fail(std::string message) {
    if (writing_ && outputFd_ >= 0) {
      // An output created here is removed by the destructor; one that was empty stays empty.
      system_.ftruncate(outputFd_, 0);
      system_.fsync(outputFd_);
    }
    throw InPlaceFailure{std::move(message)};
  }

  const fs::path& staged_;
  const fs::path& output_;
  const ExportInstallSystem& system_;
  int stagedFd_ = -1;
  int outputFd_ = -1;
  bool created_ = false;
  bool writing_ = false;
  bool finished_ = false;
};

// The staged file "export.pdf" inside a fresh folder made in the temporary directory.
ExportStagingLocation temporaryDirectoryStaging() {
  const fs::path temporary = base::tempfile::temporaryDirectory();
  base::tempfile::removeLeftoverFolders(temporary, kInstallPrefix);
  const fs::path directory = temporary / (std::string(kInstallPrefix) + base::uuid::randomUUIDString());
  if (::mkdir(directory.c_str(), 0700) != 0) {
    throw base::fs::FileError::fromErrno(errno, directory, base::fs::FileAccess::write);
  }
  base::tempfile::claimFolder(directory);
  return {directory / "export.pdf", directory};
}

// Whether the path names nothing, a regular file, or a symbolic link to a regular file; a dangling
// link is taken as nothing (the rename replaces the link itself).
bool replaceableOutput(const fs::path& outputURL, const ExportInstallSystem& system) {
  if (!base::fs::isSystemPath(outputURL.native())) return true;  // the installation names what is wrong
  struct stat info {};
  if (system.lstat(outputURL.c_str(), &info) != 0) return true;
  if (S_ISREG(info.st_mode)) return true;
  if (!S_ISLNK(info.st_mode)) return false;
  if (::stat(outputURL.c_str(), &info) != 0) return true;
  return S_ISREG(info.st_mode);
}

// Copies the open source's bytes with positioned reads, so no other reader of its descriptor moves
// under the copy. Throws base::fs::FileError.
void copyFile(const SourceFile& source, const fs::path& destination) {
  base::fs::UniqueFd output = base::fs::openPath(destination, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  if (!output) throw base::fs::FileError::fromErrno(errno, destination, base::fs::FileAccess::write);
  // A copy keeps the source's permissions (never its set-id bits), as a copy in a file manager does.
  struct stat info {};
  if (::fstat(source.descriptor(), &info) == 0 && ::fchmod(output.get(), info.st_mode & 0777) != 0) {
    throw base::fs::FileError::fromErrno(errno, destination, base::fs::FileAccess::write);
  }
  std::vector<char> buffer(kCopyBufferBytes);
  for (std::uint64_t offset = 0;;) {
    std::size_t got = 0;
    const int failure = base::fs::readAt(source.descriptor(), offset, buffer.data(), buffer.size(), got);
    if (failure != 0) throw base::fs::FileError::fromErrno(failure, source.path(), base::fs::FileAccess::read);
    if (got == 0) break;
    const int error = base::fs::writeAll(output.get(), std::string_view(buffer.data(), got));
    if (error != 0) throw base::fs::FileError::fromErrno(error, destination, base::fs::FileAccess::write);
    offset += got;
  }
  if (::fsync(output.get()) != 0) {
    const int error = errno;
    base::fs::noteStorageWriteFailure(error, output.get());
    throw base::fs::FileError::fromErrno(error, destination, base::fs::FileAccess::write);
  }
}

}  // namespace

bool TemporaryPdfValidation::isValid() const {
  if (!actualPageCount || *actualPageCount != expectedPageCount) return false;
  return expectedPageCount == 0 || (firstPageReadable && lastPageReadable);
}

ExportStagingLocation createExportStagingLocation(const fs::path& outputURL) {
  fs::path folder = outputURL.parent_path();
  if (folder.empty()) folder = ".";
  std::string pattern = (folder / (std::string(kStagingPrefix) + "XXXXXX")).string();
  if (base::fs::isSystemPath(pattern)) base::tempfile::removeLeftoverFolders(folder, kStagingPrefix);
  if (base::fs::isSystemPath(pattern) && ::mkdtemp(pattern.data()) != nullptr) {
    const fs::path directory = pattern;
    base::tempfile::claimFolder(directory);
    return {directory / "export.pdf", directory};
  }
  const int error = base::fs::isSystemPath(pattern) ? errno : ENOENT;
  helperLog("item-replacement-directory-unavailable",
            {{"outputPath", outputURL}, {"error", base::fs::FileError::fromErrno(error, folder, base::fs::FileAccess::write)}});
  return temporaryDirectoryStaging();
}

ExportStagingCleanup::~ExportStagingCleanup() {
  std::error_code ignored;
  // remove_all deletes symbolic links themselves, never what they point to.
  fs::remove_all(directory_, ignored);
  base::tempfile::releaseFolder(directory_);
}

TemporaryPdfValidation validateTemporaryPdf(const fs::path& fileURL, std::int64_t expectedPageCount) {
  TemporaryPdfValidation validation;
  validation.expectedPageCount = expectedPageCount;
  validation.firstPageReadable = expectedPageCount == 0;
  validation.lastPageReadable = expectedPageCount == 0;
  try {
    const platform::pdfkit::Document document = platform::pdfkit::Document::open(fileURL);
    validation.actualPageCount = document.numberOfPages();
    if (expectedPageCount != 0) {
      // Only whether the pages load: their boxes would have the whole file's page list read.
      validation.firstPageReadable = document.pageLoads(1);
      validation.lastPageReadable = document.pageLoads(expectedPageCount);
    }
  } catch (const std::exception&) {
    // Not a PDF: no page count, and the flags as set above.
  }
  struct stat info {};
  if (base::fs::statPath(fileURL, info) == 0) validation.fileSize = static_cast<std::uint64_t>(info.st_size);
  return validation;
}

bool isValidTemporaryPdf(const fs::path& fileURL, std::int64_t expectedPageCount) {
  return validateTemporaryPdf(fileURL, expectedPageCount).isValid();
}

ExportInstallSystem ExportInstallSystem::standard() {
  ExportInstallSystem system;
  system.rename = [](const char* from, const char* to) { return ::rename(from, to); };
  system.open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); };
  system.lstat = [](const char* path, struct stat* info) { return ::lstat(path, info); };
  system.fstat = [](int fd, struct stat* info) { return ::fstat(fd, info); };
  system.read = [](int fd, void* buffer, size_t count) { return ::read(fd, buffer, count); };
  system.write = [](int fd, const void* buffer, size_t count) { return ::write(fd, buffer, count); };
  system.ftruncate = [](int fd, off_t length) { return ::ftruncate(fd, length); };
  system.fsync = [](int fd) { return ::fsync(fd); };
  return system;
}

void installTemporaryExport(const fs::path& stagedURL, const fs::path& outputURL, std::int64_t expectedPageCount,
                            const ExportInstallSystem& system) {
  const std::string outputPath = outputURL.string();
  if (!isValidTemporaryPdf(stagedURL, expectedPageCount)) {
    throw HelperError("Could not write PDF output: " + outputPath + ".");
  }
  throwIfExportTerminationRequested();
  // What appeared at the output meanwhile is checked again: a rename would replace a device node.
  if (!replaceableOutput(outputURL, system)) throw HelperError(notRegularOutputMessage(outputURL));
  // A path the kernel would cut short at a NUL byte names another file: it is missing here.
  int renameError = ENOENT;
  if (base::fs::isSystemPath(stagedURL.native()) && base::fs::isSystemPath(outputPath)) {
    if (system.rename(stagedURL.c_str(), outputURL.c_str()) == 0) return;
    renameError = errno;
  }
  if (renameError != EACCES && renameError != EPERM) {
    throw HelperError("Could not install PDF output at " + outputPath + ": " + systemText(renameError) + ".");
  }
  try {
    InPlaceCopy(stagedURL, outputURL, system).run();
  } catch (const InPlaceFailure& failure) {
    throw HelperError("Could not install PDF output at " + outputPath + ": " + failure.message);
  }
  helperLog("pdf-export-exact-destination-fallback",
            {{"outputPath", outputPath}, {"renameError", systemText(renameError)}});
}

fs::path installExportOutput(const fs::path& stagedURL, const ExportOutput& output, std::int64_t expectedPageCount) {
  if (!output.numberedFrom) {
    installTemporaryExport(stagedURL, output.url, expectedPageCount);
    return output.url;
  }
  const std::string outputPath = output.url.string();
  if (!isValidTemporaryPdf(stagedURL, expectedPageCount)) {
    throw HelperError("Could not write PDF output: " + outputPath + ".");
  }
  throwIfExportTerminationRequested();
  try {
    return base::fs::installWithoutReplacing(stagedURL, *output.numberedFrom, true, kHighestOutputNameNumber);
  } catch (const base::fs::FileError& error) {
    if (error.posixErrno() == EEXIST) {
      throw HelperError("Could not install PDF output at " + outputPath + ": every name from " +
                        output.numberedFrom->filename().string() + " to " +
                        base::fs::numberedAlternative(*output.numberedFrom, kHighestOutputNameNumber).filename().string() +
                        " is taken.");
    }
    throw HelperError("Could not install PDF output at " + outputPath + ": " + error.what());
  }
}

std::string outputSaveFailureMessage(const fs::path& outputURL, int error) {
  const std::string start = "The PDF \u201C" + outputURL.string() + "\u201D couldn't be saved";
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return start + " because there isn't enough space.";
    case EROFS:
      return start + " because its volume is read-only (EROFS).";
    case EACCES:
      return start + " because you don't have permission to write in its folder (EACCES).";
    case EPERM:
      return start + " because you don't have permission to write in its folder (EPERM).";
    case EIO:
      return start + " because of an input/output error (EIO).";
    default:
      return start + ": " + systemText(error) + ".";
  }
}

std::string notRegularOutputMessage(const fs::path& outputURL) {
  return "The PDF output \u201C" + outputURL.string() + "\u201D is not a regular file.";
}

void requireReplaceableOutput(const fs::path& outputURL) {
  if (!replaceableOutput(outputURL, ExportInstallSystem::standard())) {
    throw HelperError(notRegularOutputMessage(outputURL));
  }
}

void requireWritableOutputFolder(const fs::path& outputURL) {
  fs::path folder = outputURL.parent_path();
  if (folder.empty()) folder = ".";
  if (!base::fs::isSystemPath(folder.native())) return;  // the installation names what is wrong
  // Asked with the effective ids, as the writes will be made; a missing folder is left to them.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return;
  const int error = errno;
  if (error == EROFS || error == EACCES || error == EPERM) {
    throw HelperError(outputSaveFailureMessage(outputURL, error));
  }
}

std::string temporaryFolderFailureMessage(const fs::path& outputURL, const fs::path& folder, int error) {
  const std::string start = "The PDF \u201C" + outputURL.string() + "\u201D couldn't be saved";
  const std::string named = "the temporary folder \u201C" + folder.string() + "\u201D";
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return start + " because there isn't enough space in " + named + ".";
    case EROFS:
      return start + " because " + named + " is on a read-only volume (EROFS).";
    case EIO:
      return start + " because of an input/output error in " + named + " (EIO).";
    default:
      return start + " because of an error in " + named + ": " + systemText(error) + ".";
  }
}

void rethrowNamingStorageFailure(const fs::path& outputURL, int storageFailure,
                                 std::optional<std::uint64_t> failureDevice) {
  if (storageFailure == 0 || cancellationRequested()) return;
  // A write refused on another volume than the output's, where the temporary folder lies, is the
  // temporary folder's failure: the output's own volume may have room to spare.
  if (failureDevice) {
    fs::path outputFolder = outputURL.parent_path();
    if (outputFolder.empty()) outputFolder = ".";
    const fs::path temporary = base::tempfile::temporaryDirectory();
    struct stat output {};
    struct stat spool {};
    if (::stat(outputFolder.c_str(), &output) == 0 && ::stat(temporary.c_str(), &spool) == 0 &&
        static_cast<std::uint64_t>(output.st_dev) != *failureDevice &&
        static_cast<std::uint64_t>(spool.st_dev) == *failureDevice) {
      throw HelperError(temporaryFolderFailureMessage(outputURL, temporary, storageFailure));
    }
  }
  throw HelperError(outputSaveFailureMessage(outputURL, storageFailure));
}

void copyPdfPreservingSource(const SourceFile& source, const fs::path& outputURL) {
  copyPdfPreservingSource(source, ExportOutput{outputURL, std::nullopt});
}

fs::path copyPdfPreservingSource(const SourceFile& source, const ExportOutput& output) {
  const fs::path& sourceURL = source.path();
  // A chosen name never replaces a file, so it is never the source.
  if (!output.numberedFrom &&
      fs::absolute(sourceURL).lexically_normal() == fs::absolute(output.url).lexically_normal()) {
    return output.url;
  }
  std::int64_t pageCount = 0;
  try {
    pageCount = platform::pdfkit::Document::open(source.openedFile()).numberOfPages();
  } catch (const std::exception&) {
    throw HelperError("PDF file invalid: " + sourceURL.string() + ".");
  }
  // A source that needed repairs to be read, or whose page counts disagree with its pages, is
  // written rewritten: its bytes would carry the broken tree (a count of billions, or of none).
  std::optional<platform::pdfkit::EditableDocument> rewritten;
  try {
    rewritten.emplace(platform::pdfkit::EditableDocument::open(source.openedFile()));
    if (rewritten->readAsWritten()) rewritten.reset();
  } catch (const std::exception&) {
    rewritten.reset();
  }
  const ExportStagingLocation staging = createExportStagingLocation(output.url);
  const ExportStagingCleanup cleanup(staging.cleanupDirectoryURL);
  if (rewritten) {
    rewritten->write(staging.fileURL);
  } else {
    copyFile(source, staging.fileURL);
  }
  // What was copied is the file as it was opened and counted.
  source.requireUnchanged();
  throwIfExportTerminationRequested();
  return installExportOutput(staging.fileURL, output, pageCount);
}

}  // namespace zyvocr
