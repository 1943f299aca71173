/*
 * Runs the path and open helpers against real files in a scratch directory. One test passes names
 * with an embedded NUL byte through the check, open, stat, read and write helpers, and the other
 * tries one regular file and then four paths that must be refused. Refusals are told apart by
 * errno, read from the global or from the FileError that was caught.
 */
#include "base/fs/system_path.h"

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fs/file_error.h"
#include "base/fs/files.h"
#include "tests/support/testdata.h"

namespace zyvocr::base::fs {
namespace {

using zyvocr::testing::ScratchDir;
using zyvocr::testing::writeFile;

// "real.txt\0/other" would reach the kernel as "real.txt": every gate treats it as missing.
TEST(SystemPath, NulBytesNameNoFile) {
  ScratchDir dir;
  writeFile(dir / "real.txt", "contents");
  // The NUL is added as a counted string because a literal "\0/other" would end at its first byte
  // and leave the plain, valid path.
  const std::filesystem::path smuggled = (dir / "real.txt").string() + std::string(1, '\0') + "/other";
  EXPECT_TRUE(isSystemPath((dir / "real.txt").string()));
  EXPECT_FALSE(isSystemPath(smuggled.native()));

  // Cleared first, since an ENOENT left by an earlier call would satisfy the check below.
  errno = 0;
  EXPECT_FALSE(openPath(smuggled, O_RDONLY));
  EXPECT_EQ(errno, ENOENT);
  struct stat info {};
  for (bool follow : {true, false}) {
    errno = 0;
    EXPECT_EQ(statPath(smuggled, info, follow), -1);
    EXPECT_EQ(errno, ENOENT);
  }
  try {
    (void)openRegularFile(smuggled);
    ADD_FAILURE() << "opened";
  } catch (const FileError& e) {
    EXPECT_TRUE(e.isNoSuchFile());
  }
  EXPECT_THROW((void)readFile(smuggled, 100), FileError);

  // Creating through a smuggled name makes nothing, not even the shorter file.
  const std::filesystem::path created = (dir / "new.txt").string() + std::string(1, '\0') + "zzz";
  EXPECT_FALSE(openPath(created, O_WRONLY | O_CREAT | O_EXCL, 0600));
  EXPECT_THROW(writeFileAtomically(created, "x"), FileError);
  EXPECT_FALSE(std::filesystem::exists(dir / "new.txt"));
  // The one entry is real.txt, so a temporary file left behind by the atomic write would fail here
  // too.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Only a regular file is opened for reading; a FIFO without a writer must not block the open.
TEST(SystemPath, OpenRegularFileRefusesEverythingElse) {
  ScratchDir dir;
  writeFile(dir / "scan.pdf", "%PDF-1.7");
  const RegularFile file = openRegularFile(dir / "scan.pdf");
  EXPECT_EQ(file.size, 8u);
  char head[4] = {};
  EXPECT_EQ(::pread(file.fd.get(), head, 4, 0), 4);
  EXPECT_EQ(std::string(head, 4), "%PDF");
  // Close-on-exec keeps the descriptor out of programs started later.
  EXPECT_NE(::fcntl(file.fd.get(), F_GETFD) & FD_CLOEXEC, 0);

  // Asserted, because without the FIFO its case would report ENOENT instead of EINVAL.
  ASSERT_EQ(::mkfifo((dir / "pipe.pdf").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder.pdf");
  struct Case {
    std::filesystem::path path;
    int error;
  };
  for (const Case& c : {Case{dir / "pipe.pdf", EINVAL}, Case{"/dev/null", EINVAL}, Case{dir / "folder.pdf", EISDIR},
                        Case{dir / "missing.pdf", ENOENT}}) {
    SCOPED_TRACE(c.path.string());
    try {
      (void)openRegularFile(c.path);
      ADD_FAILURE() << "opened";
    } catch (const FileError& e) {
      EXPECT_EQ(e.posixErrno(), c.error);
    }
  }
}

}  // namespace
}  // namespace zyvocr::base::fs
