// Putting a finished PDF in place of the output file. Every writer of the export writes a complete
// PDF into a private staging folder beside the output; the file is checked (it opens and has the
// expected pages) and only then installed with one rename, so the output path changes at exactly
// one moment or not at all. Where the output's folder refuses the rename (EACCES, EPERM) but the
// output itself may be written, the bytes are copied in place, and only into an output that was
// absent or empty.
//
// Calling order: createExportStagingLocation, write the whole PDF to fileURL, installTemporaryExport,
// and in every case remove the staging folder afterwards (ExportStagingCleanup does it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <sys/types.h>

#include "ZyvOCRHelper/export/source_file.h"
#include "base/fs/files.h"

namespace zyvocr {

struct ExportStagingLocation {
  // The staged PDF, "export.pdf" inside the staging folder: writers write here.
  std::filesystem::path fileURL;
  // The staging folder itself, removed by the caller when done.
  std::filesystem::path cleanupDirectoryURL;
};

struct TemporaryPdfValidation {
  std::int64_t expectedPageCount = 0;
  // Absent when the file does not open as a PDF.
  std::optional<std::int64_t> actualPageCount;
  bool firstPageReadable = false;
  bool lastPageReadable = false;
  // Absent when the file system cannot tell; reported only, never part of the validity.
  std::optional<std::uint64_t> fileSize;

  bool isValid() const;
};

// A fresh private folder (mode 0700) beside the output, so that the final rename stays on one file
// system. When the output's folder refuses it, logs "item-replacement-directory-unavailable" and
// makes "zyvocr-export-install-<UUID>" in the temporary folder instead. Throws base::fs::FileError
// when neither can be made.
ExportStagingLocation createExportStagingLocation(const std::filesystem::path& outputURL);

// Removes a staging folder and whatever is left inside, ignoring errors, on destruction.
class ExportStagingCleanup {
 public:
  explicit ExportStagingCleanup(std::filesystem::path directory) : directory_(std::move(directory)) {}
  ~ExportStagingCleanup();
  ExportStagingCleanup(const ExportStagingCleanup&) = delete;
  ExportStagingCleanup& operator=(const ExportStagingCleanup&) = delete;

 private:
  std::filesystem::path directory_;
};

// Never throws.
TemporaryPdfValidation validateTemporaryPdf(const std::filesystem::path& fileURL, std::int64_t expectedPageCount);
bool isValidTemporaryPdf(const std::filesystem::path& fileURL, std::int64_t expectedPageCount);

// The system calls installation makes, replaceable so tests can make each one fail.
struct ExportInstallSystem {
  std::function<int(const char* from, const char* to)> rename;
  std::function<int(const char* path, int flags, mode_t mode)> open;
  std::function<int(const char* path, struct stat* info)> lstat;
  std::function<int(int fd, struct stat* info)> fstat;
  std::function<ssize_t(int fd, void* buffer, size_t count)> read;
  std::function<ssize_t(int fd, const void* buffer, size_t count)> write;
  std::function<int(int fd, off_t length)> ftruncate;
  std::function<int(int fd)> fsync;

  // The real calls.
  static ExportInstallSystem standard();
};

// Installs the staged PDF at the output path after checking it has `expectedPageCount` pages.
// Throws HelperError: "Could not write PDF output: <path>." for a staged file that is not valid,
// "PDF export was cancelled.", or "Could not install PDF output at <path>: <reason>". The staged
// file stays for the caller's clean-up when it was copied rather than renamed.
void installTemporaryExport(const std::filesystem::path& stagedURL, const std::filesystem::path& outputURL,
                            std::int64_t expectedPageCount,
                            const ExportInstallSystem& system = ExportInstallSystem::standard());

// The file an export road writes and how it is put in place.
struct ExportOutput {
  // The output path: what progress lines show, and what single mode replaces.
  std::filesystem::path url;
  // Set when the export chose the name itself (separate mode): no file is ever replaced, and the
  // file goes under the first name free when it is installed, counting from this one: "a.pdf",
  // "a 2.pdf", ... "a 999999.pdf".
  std::optional<std::filesystem::path> numberedFrom;
};

// The highest number a chosen output name carries.
inline constexpr int kHighestOutputNameNumber = 999999;

// Installs the staged PDF as the output asks and answers the path it now has: over `url` as
// installTemporaryExport does, or, for a chosen name, without replacing any file. Throws as
// installTemporaryExport; for a chosen name also "Could not install PDF output at <path>: <reason>"
// (every name taken, or the rename failing).
std::filesystem::path installExportOutput(const std::filesystem::path& stagedURL, const ExportOutput& output,
                                          std::int64_t expectedPageCount);

// The one sentence every road gives when the output cannot be saved for a reason of the storage or
// the folder: "The PDF “<path>” couldn't be saved because there isn't enough space." (ENOSPC,
// EDQUOT, EFBIG), "… because its volume is read-only (EROFS).", "… because you don't have
// permission to write in its folder (EACCES)." (EPERM alike), "… because of an input/output error
// (EIO).", or "…: <reason>." for another errno.
std::string outputSaveFailureMessage(const std::filesystem::path& outputURL, int error);
// The same for a failure met in the temporary folder (the export's spool), which is not on the
// output's volume: "The PDF “<path>” couldn't be saved because there isn't enough space in the
// temporary folder “<folder>”." (ENOSPC, EDQUOT, EFBIG), "… because the temporary folder
// “<folder>” is on a read-only volume (EROFS).", "… because of an input/output error in the
// temporary folder “<folder>” (EIO)."
std::string temporaryFolderFailureMessage(const std::filesystem::path& outputURL, const std::filesystem::path& folder,
                                          int error);

// The one sentence for an output path that names something other than a regular file: "The PDF
// output “<path>” is not a regular file." Installing over it would replace a device, a folder or a
// pipe with the export.
std::string notRegularOutputMessage(const std::filesystem::path& outputURL);

// Fails with notRegularOutputMessage when the output exists and is neither a regular file nor a
// symbolic link to one, before any work is spent on the output. Installation checks it again.
void requireReplaceableOutput(const std::filesystem::path& outputURL);

// Fails with outputSaveFailureMessage when the output's folder is on a read-only volume or does
// not let this process write in it, before any work is spent on the output.
void requireWritableOutputFolder(const std::filesystem::path& outputURL);

// Runs one export into `outputURL`; a failure after the storage refused bytes (a full disk, an
// input/output error; whatever step then noticed it) becomes outputSaveFailureMessage, or
// temporaryFolderFailureMessage when the bytes were refused in the temporary folder on a volume of
// its own, and a cancel stays a cancel.
template <class Work>
auto namingStorageFailures(const std::filesystem::path& outputURL, Work&& work) -> decltype(work());

// Copies an unchanged source PDF, from the file it has open, to the output through staging and
// installation; nothing to do when the output is the source. Throws HelperError "PDF file invalid:
// <source>." when the source does not open as a PDF or changed in place since it was opened (also
// while it was copied), the installation's errors, and base::fs::FileError when the copy fails.
void copyPdfPreservingSource(const SourceFile& source, const std::filesystem::path& outputURL);
// The same, installed as the output asks (installExportOutput); answers the path the copy now has
// (the output's path when it is the source).
std::filesystem::path copyPdfPreservingSource(const SourceFile& source, const ExportOutput& output);

// ---- template definitions ----

void rethrowNamingStorageFailure(const std::filesystem::path& outputURL, int storageFailure,
                                 std::optional<std::uint64_t> failureDevice);

template <class Work>
auto namingStorageFailures(const std::filesystem::path& outputURL, Work&& work) -> decltype(work()) {
  const base::fs::StorageFailureRecord storage;
  try {
    return work();
  } catch (...) {
    rethrowNamingStorageFailure(outputURL, storage.failure(), storage.failureDevice());
    throw;
  }
}

}  // namespace zyvocr
