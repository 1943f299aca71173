// Reading and writing whole files safely: bounded reads, installing a finished file without ever
// replacing an existing one, and atomic replacement through a temporary file in the same folder.
// Every failure is a FileError with the user-facing text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "base/fs/fd.h"

namespace zyvocr::base::fs {

// Opens for reading (O_CLOEXEC). Throws FileError(read).
UniqueFd openForReading(const std::filesystem::path& path);

// Reads a whole file of at most maxBytes bytes. Throws FileError(read); a larger file gives the
// "too large" error (EFBIG) without reading it whole.
std::string readFile(const std::filesystem::path& path, std::size_t maxBytes);

// A whole regular file of at most maxBytes bytes that must be UTF-8 text. Only a regular file is
// read (openRegularFile): a FIFO or a device fails at once instead of waiting for a writer that
// never comes. Throws FileError(read), and FileError::inapplicableStringEncoding when the bytes
// are not UTF-8.
std::string readUTF8File(const std::filesystem::path& path, std::size_t maxBytes);

// Appends what fd gives until its end to `bytes`, retrying EINTR. Returns 0, the errno of a failed
// read, or EFBIG once more than maxBytes would be held (what was read so far stays in `bytes`).
int readAll(int fd, std::string& bytes, std::size_t maxBytes);

// Reads `length` bytes at `offset` into `buffer` with positioned reads (the descriptor's own offset
// stays as it is), retrying short reads and EINTR; fewer arrive only at the end of the file.
// `count` says how many arrived, also after a failure. Returns 0 or the errno of a failed read.
int readAt(int fd, std::uint64_t offset, char* buffer, std::size_t length, std::size_t& count);

// The same into `bytes`, which holds exactly what arrived (also after a failure).
int readAt(int fd, std::uint64_t offset, std::size_t length, std::string& bytes);

// The first bytes of a file, by which its type is recognised.
struct FileHead {
  std::string bytes;
  // True when `bytes` hold the whole file.
  bool wholeFile = false;
};

// The first `length` bytes of the file at `path` (all of it when shorter). Only a regular file is
// read (openRegularFile), so a FIFO put in a file's place cannot stall the caller. Throws
// FileError(read).
FileHead readFileHead(const std::filesystem::path& path, std::size_t length);

// Writes all bytes to fd, retrying short writes and EINTR. Returns 0 or the errno of the failure;
// a failure of the storage itself is also noted (noteStorageWriteFailure).
int writeAll(int fd, std::string_view bytes);

// Writes gathered into blocks before they reach a descriptor: writers that emit a file piece by
// piece (a PDF token by token) otherwise make a system call per piece. Each call returns 0 or the
// errno of a failed write, as writeAll does; a failure may surface at a later write or at flush, so
// flush, and check it, before syncing or closing the file.
class BufferedWriter {
 public:
  explicit BufferedWriter(int fd) : fd_(fd) {}
  int write(std::string_view bytes);
  int flush();

 private:
  static constexpr std::size_t kBlockSize = 64 * 1024;
  int fd_;
  std::string pending_;
};

// Whether an errno says the storage refused bytes: no space or quota left, a file too large, a
// read-only volume or an input/output error.
bool isStorageWriteFailure(int error);

// The storage failures met by one piece of work (an export, say) while it runs on this thread, so
// that work failing further on (a page that then does not read back) can name the true cause.
// Records nest, and each thread has its own: work elsewhere in the process never takes this
// one's cause.
class StorageFailureRecord {
 public:
  StorageFailureRecord() noexcept;
  // Hands a failure noted here on to the record this one is inside, as that work's too.
  ~StorageFailureRecord();
  StorageFailureRecord(const StorageFailureRecord&) = delete;
  StorageFailureRecord& operator=(const StorageFailureRecord&) = delete;

  // The last storage failure noted under this record, 0 when none.
  int failure() const { return failure_; }
  // The device (st_dev) of the file that last failed so, when the writer named its descriptor.
  std::optional<std::uint64_t> failureDevice() const { return device_; }

 private:
  friend void noteStorageWriteFailure(int error, int fd);
  StorageFailureRecord* outer_;
  int failure_ = 0;
  std::optional<std::uint64_t> device_;
};

// Notes a storage failure (others are ignored) met while writing a file into this thread's
// innermost StorageFailureRecord, with the device of `fd`, the file written, when it is given;
// without a record it is not kept. Writers that do not go through writeAll (fsync, a library's own
// writes) note theirs.
void noteStorageWriteFailure(int error, int fd = -1);

// "name.ext" -> "name N.ext" for N >= 2 (N = 1 gives the path unchanged); a name without
// extension gets " N" appended. The folder is kept.
std::filesystem::path numberedAlternative(const std::filesystem::path& path, int number);

// Moves the finished file `source` to `destination` without replacing anything: when the name is
// taken, tries "name 2.ext", "name 3.ext", ... up to `maxNumber`. Both must be on one file
// system (stage the file in the destination folder). Returns the path used. Throws FileError(write)
// (EEXIST when every name is taken). With allowNumbering false only `destination` is tried.
std::filesystem::path installWithoutReplacing(const std::filesystem::path& source,
                                              const std::filesystem::path& destination,
                                              bool allowNumbering = true, int maxNumber = 9999);

// Writes a file atomically: the bytes go to a hidden temporary file beside `destination`, which is
// flushed to disk and renamed over it; readers see the old file or the new one, never a part.
// The new file gets `mode` (before the umask). Throws FileError(write); nothing is left behind.
void writeFileAtomically(const std::filesystem::path& destination, std::string_view bytes, mode_t mode = 0666);

// Staging form of writeFileAtomically for writers that need a descriptor or a path (encoders,
// libraries). The temporary file is removed unless commit() succeeds.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::filesystem::path destination, mode_t mode = 0666);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  int fd() const { return fd_.get(); }
  const std::filesystem::path& temporaryPath() const { return temporary_; }
  const std::filesystem::path& destination() const { return destination_; }
  void write(std::string_view bytes);
  // fsyncs, closes, renames over the destination and syncs the folder.
  void commit();
  // fsyncs, closes, and installs under the destination or a numbered alternative without replacing
  // anything (see installWithoutReplacing). Returns the path used.
  std::filesystem::path commitWithoutReplacing(bool allowNumbering = true);

 private:
  void finishData();
  std::filesystem::path destination_;
  std::filesystem::path temporary_;
  UniqueFd fd_;
  bool committed_ = false;
};

// fsync of a folder so that a rename in it is durable. Errors are ignored (some file systems refuse).
void syncDirectory(const std::filesystem::path& folder);

}  // namespace zyvocr::base::fs
