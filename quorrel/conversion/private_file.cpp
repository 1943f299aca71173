/*
 * Writes a file through one descriptor opened with owner-only permissions, and turns each failed
 * step's errno into the thrown error.
 */
#include "quorrel/conversion/private_file.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "base/fs/fd.h"
#include "base/fs/files.h"

namespace quorrel::conversion {

error::QuorrelError io_error(int error) {
  return error::QuorrelError(std::error_code(error, std::system_category()));
}

void write_private_file(const std::filesystem::path& path, std::string_view bytes, ExistingFile existing) {
  const int create = existing == ExistingFile::replace ? O_TRUNC : O_EXCL;
  zyvocr::base::fs::UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | create | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!file) throw io_error(errno);
  if (const int error = zyvocr::base::fs::writeAll(file.get(), bytes); error != 0) throw io_error(error);
  // Closed by hand because close can report a late write failure; release() first keeps the
  // destructor from closing the descriptor twice.
  if (::close(file.release()) != 0) throw io_error(errno);
}

}  // namespace quorrel::conversion
