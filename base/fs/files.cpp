/*
 * Reads and writes files through raw descriptors. The inner loops (readAll, readAt, writeAll)
 * return 0 or an errno, and the functions that know the path turn this into a FileError. A file
 * written atomically takes fixed steps: a temporary in the destination's folder is written,
 * synced, closed and renamed, and then the folder is synced, so the final name never leads to
 * half-written data. Failed writes are also noted in a per-thread chain of StorageFailureRecord
 * objects.
 */
#include "base/fs/files.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fs/file_error.h"
#include "base/fs/path.h"
#include "base/fs/system_path.h"
#include "base/unicode/convert.h"
#include "base/uuid/uuid.h"

namespace zyvocr::base::fs {
namespace {

// rename without replacing; falls back to link+unlink where the file system lacks
// RENAME_NOREPLACE (link refuses an existing name atomically too).
int renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!isSystemPath(from.native()) || !isSystemPath(to.native())) return ENOENT;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int error = errno;
  // These two say that the file system or kernel does not support the flag. Any other error,
  // EEXIST included, is the final answer.
  if (error != EINVAL && error != ENOSYS) return error;
  // The new name is made before the old one is removed, so the file has a name at every moment.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

// What fd holds, read to its end: at most maxBytes bytes, a known larger size refused before
// reading (EFBIG). Throws FileError(read).
std::string readToEnd(int fd, const std::filesystem::path& path, std::size_t maxBytes,
                      std::optional<std::uint64_t> knownSize) {
  std::string bytes;
  if (knownSize) {
    // This is an early refusal; readAll applies the limit again, because the file may grow while
    // it is read.
    if (*knownSize > maxBytes) throw FileError::fromErrno(EFBIG, path, FileAccess::read);
    bytes.reserve(static_cast<std::size_t>(*knownSize));
  }
  if (const int error = readAll(fd, bytes, maxBytes); error != 0) {
    throw FileError::fromErrno(error, path, FileAccess::read);
  }
  return bytes;
}

std::filesystem::path parentFolder(const std::filesystem::path& path) {
  std::string parent = deletingLastPathComponent(path.string());
  // An empty parent means a name without a folder part, which lies in the current folder.
  return parent.empty() ? std::filesystem::path(".") : std::filesystem::path(parent);
}

}  // namespace

UniqueFd openForReading(const std::filesystem::path& path) {
  UniqueFd fd = openPath(path, O_RDONLY);
  if (!fd) throw FileError::fromErrno(errno, path, FileAccess::read);
  return fd;
}

std::string readFile(const std::filesystem::path& path, std::size_t maxBytes) {
  UniqueFd fd = openForReading(path);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) throw FileError::fromErrno(errno, path, FileAccess::read);
  if (S_ISDIR(info.st_mode)) throw FileError::fromErrno(EISDIR, path, FileAccess::read);
  std::optional<std::uint64_t> size;
  // For a pipe or a device st_size is no length, so size stays empty and readAll alone sets the
  // bound. A regular file that reports 0, as many under /proc do, is still read to its end.
  if (S_ISREG(info.st_mode)) size = static_cast<std::uint64_t>(info.st_size);
  return readToEnd(fd.get(), path, maxBytes, size);
}

std::string readUTF8File(const std::filesystem::path& path, std::size_t maxBytes) {
  const RegularFile file = openRegularFile(path);
  std::string bytes = readToEnd(file.fd.get(), path, maxBytes, file.size);
  if (!unicode::isValidUTF8(bytes)) throw FileError::inapplicableStringEncoding(path, "Unicode (UTF-8)");
  return bytes;
}

int readAll(int fd, std::string& bytes, std::size_t maxBytes) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return 0;
    // Bytes already held count too, and the test comes before the append. With maxBytes 100000,
    // 65536 held and 40000 arriving, 105536 is too much and the 65536 stay.
    if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) return EFBIG;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

int readAt(int fd, std::uint64_t offset, char* buffer, std::size_t length, std::size_t& count) {
  count = 0;
  while (count < length) {
    const ssize_t got = ::pread(fd, buffer + count, length - count, static_cast<off_t>(offset + count));
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) break;
    count += static_cast<std::size_t>(got);
  }
  return 0;
}

int readAt(int fd, std::uint64_t offset, std::size_t length, std::string& bytes) {
  // The string gets its full size first so that pread can write into it, and is then cut to what
  // arrived: 100 bytes asked of a 40-byte file leave 40.
  bytes.assign(length, '\0');
  std::size_t count = 0;
  const int error = readAt(fd, offset, bytes.data(), length, count);
  bytes.resize(count);
  return error;
}

FileHead readFileHead(const std::filesystem::path& path, std::size_t length) {
  const RegularFile file = openRegularFile(path);
  FileHead head;
  if (const int error = readAt(file.fd.get(), 0, length, head.bytes); error != 0) {
    throw FileError::fromErrno(error, path, FileAccess::read);
  }
  // Fewer bytes than asked arrive only at the end of the file.
  head.wholeFile = head.bytes.size() < length || file.size <= head.bytes.size();
  return head;
}

namespace {
// This thread's innermost record.
thread_local StorageFailureRecord* tStorageFailureRecord = nullptr;
}  // namespace

// Puts this record on top of the thread's chain. Records must end on the same thread in reverse
// order of their making, as local variables do, or the chain would point to a dead one.
StorageFailureRecord::StorageFailureRecord() noexcept : outer_(tStorageFailureRecord) { tStorageFailureRecord = this; }

StorageFailureRecord::~StorageFailureRecord() {
  tStorageFailureRecord = outer_;
  // A failure noted here replaces an older one in the outer record; without one the outer record
  // keeps its own.
  if (outer_ != nullptr && failure_ != 0) {
    outer_->failure_ = failure_;
    outer_->device_ = device_;
  }
}

bool isStorageWriteFailure(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EROFS || error == EIO;
}

void noteStorageWriteFailure(int error, int fd) {
  if (!isStorageWriteFailure(error) || tStorageFailureRecord == nullptr) return;
  tStorageFailureRecord->failure_ = error;
  struct stat info {};
  // Cleared first, so that the device of an earlier failure is not paired with this error when fd
  // is missing or fstat fails.
  tStorageFailureRecord->device_.reset();
  if (fd >= 0 && ::fstat(fd, &info) == 0) tStorageFailureRecord->device_ = static_cast<std::uint64_t>(info.st_dev);
}

int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved at once, because the fstat made while noting the failure may change errno.
      const int error = errno;
      noteStorageWriteFailure(error, fd);
      return error;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

int BufferedWriter::write(std::string_view bytes) {
  // With 65000 bytes pending, 500 more are just kept; a further 100 would pass 65536, so the 65500
  // are flushed and the 100 kept. Flushing comes before a large piece is written directly, which
  // keeps the bytes in order.
  if (pending_.size() + bytes.size() <= kBlockSize) {
    pending_.append(bytes);
    return 0;
  }
  if (const int error = flush(); error != 0) return error;
  if (bytes.size() >= kBlockSize) return writeAll(fd_, bytes);
  pending_.append(bytes);
  return 0;
}

int BufferedWriter::flush() {
  const int error = writeAll(fd_, pending_);
  // Cleared after a failure too, since part may already be written and a repeat would double it.
  // The error is therefore reported by this call alone.
  pending_.clear();
  return error;
}

std::filesystem::path numberedAlternative(const std::filesystem::path& path, int number) {
  if (number <= 1) return path;
  const std::string text = path.string();
  const std::string extension = pathExtension(text);
  std::string name = deletingPathExtension(text) + " " + std::to_string(number);
  if (!extension.empty()) name += "." + extension;
  return name;
}

std::filesystem::path installWithoutReplacing(const std::filesystem::path& source,
                                              const std::filesystem::path& destination, bool allowNumbering,
                                              int maxNumber) {
  const int last = allowNumbering ? maxNumber : 1;
  for (int number = 1; number <= last; ++number) {
    std::filesystem::path candidate = numberedAlternative(destination, number);
    // The rename itself finds out whether the name is free, so no other process can take it
    // between a test and the move.
    int error = renameNoReplace(source, candidate);
    if (error == 0) {
      syncDirectory(parentFolder(candidate));
      return candidate;
    }
    if (error != EEXIST) throw FileError::fromErrno(error, candidate, FileAccess::write);
  }
  throw FileError::fromErrno(EEXIST, destination, FileAccess::write);
}

void syncDirectory(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  UniqueFd owner(fd);
  ::fsync(fd);
}

AtomicFileWriter::AtomicFileWriter(std::filesystem::path destination, mode_t mode)
    : destination_(std::move(destination)) {
  const std::filesystem::path folder = parentFolder(destination_);
  // A fixed-length hidden name: the destination's own name could push it past NAME_MAX.
  temporary_ = folder / (".zyvocr-" + uuid::randomUUIDString() + ".tmp");
  // A destination the system cannot name whole is refused before anything is created.
  if (!isSystemPath(destination_.native())) throw FileError::fromErrno(ENOENT, destination_, FileAccess::write);
  // Opening comes last: a constructor that throws runs no destructor, so a file made earlier would
  // be left behind. O_EXCL refuses a name that already exists.
  fd_ = openPath(temporary_, O_WRONLY | O_CREAT | O_EXCL, mode);
  if (!fd_) throw FileError::fromErrno(errno, destination_, FileAccess::write);
}

AtomicFileWriter::~AtomicFileWriter() {
  // fd_ may still be open here, as members are destroyed after this body; Linux allows removing
  // the name of an open file.
  if (!committed_) ::unlink(temporary_.c_str());
}

void AtomicFileWriter::write(std::string_view bytes) {
  if (int error = writeAll(fd_.get(), bytes); error != 0) {
    throw FileError::fromErrno(error, destination_, FileAccess::write);
  }
}

void AtomicFileWriter::finishData() {
  // fd_ is empty after the first close, so a second commit throws even when the first one failed.
  if (committed_ || !fd_) throw std::logic_error("AtomicFileWriter committed twice");
  // Without this sync before the rename, a crash could leave the final name on a file whose data
  // never reached the disk.
  if (::fsync(fd_.get()) != 0) throw FileError::fromErrno(errno, destination_, FileAccess::write);
  // Released before closing, so that the destructor cannot close a number that another thread may
  // have been given since.
  int fd = fd_.release();
  if (::close(fd) != 0 && errno != EINTR) throw FileError::fromErrno(errno, destination_, FileAccess::write);
}

void AtomicFileWriter::commit() {
  finishData();
  if (::rename(temporary_.c_str(), destination_.c_str()) != 0) {
    throw FileError::fromErrno(errno, destination_, FileAccess::write);
  }
  // Set straight after the rename, when the temporary name is gone and the destructor has nothing
  // to remove.
  committed_ = true;
  syncDirectory(parentFolder(destination_));
}

std::filesystem::path AtomicFileWriter::commitWithoutReplacing(bool allowNumbering) {
  finishData();
  std::filesystem::path used = installWithoutReplacing(temporary_, destination_, allowNumbering);
  committed_ = true;
  return used;
}

void writeFileAtomically(const std::filesystem::path& destination, std::string_view bytes, mode_t mode) {
  // If a later step throws before the rename, the writer's destructor removes the temporary and
  // the old destination stays as it was.
  AtomicFileWriter writer(destination, mode);
  writer.write(bytes);
  writer.commit();
}

}  // namespace zyvocr::base::fs
