/*
 * Tests file errors, buffered and positioned writes and reads, size limits, installation under
 * free names and atomic replacement. Most tests work in a scratch folder of their own and compare
 * contents, error codes and, for atomic writes, the number of entries left behind. Special files
 * stand in for conditions that are hard to arrange otherwise: /dev/full for a full disk, a FIFO
 * for a file that would block, and a pipe for one without positions.
 */
#include "base/fs/files.h"

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fs/fd.h"
#include "base/fs/file_error.h"
#include "tests/support/testdata.h"

namespace zyvocr::base::fs {
namespace {

using zyvocr::testing::readFile;
using zyvocr::testing::ScratchDir;
using zyvocr::testing::writeFile;

// Counts direct entries, whatever their names, so a leftover temporary file shows up without the
// test knowing what it is called.
std::size_t entryCount(const std::filesystem::path& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

TEST(FileErrors, CocoaTextsFromErrno) {
  struct Case {
    int error;
    FileAccess access;
    std::int64_t code;
    const char* text;
  };
  // ENOENT and ENOTDIR share code 260 and one text. EACCES gives 257 for reading but 513 for
  // writing, and that write text also names the parent folder, "docs".
  const Case cases[] = {
      {ENOENT, FileAccess::read, 260, "The file \u201Cmissing.pdf\u201D couldn\u2019t be opened because there is no such file."},
      {ENOTDIR, FileAccess::read, 260, "The file \u201Cmissing.pdf\u201D couldn\u2019t be opened because there is no such file."},
      {EACCES, FileAccess::read, 257,
       "The file \u201Cmissing.pdf\u201D couldn\u2019t be opened because you don\u2019t have permission to view it."},
      {EIO, FileAccess::read, 256, "The file \u201Cmissing.pdf\u201D couldn\u2019t be opened."},
      {ENOSPC, FileAccess::write, 640,
       "The file \u201Cmissing.pdf\u201D couldn\u2019t be saved because there isn\u2019t enough space."},
      {EACCES, FileAccess::write, 513,
       "You don\u2019t have permission to save the file \u201Cmissing.pdf\u201D in the folder \u201Cdocs\u201D."},
      {EIO, FileAccess::write, 512, "The file \u201Cmissing.pdf\u201D couldn\u2019t be saved."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FileError error = FileError::fromErrno(c.error, "/home/u/docs/missing.pdf", c.access);
    EXPECT_EQ(error.domain(), "NSCocoaErrorDomain");
    EXPECT_EQ(error.code(), c.code);
    EXPECT_STREQ(error.what(), c.text);
    // The original errno must survive the mapping, since two errnos can end in the same code.
    EXPECT_EQ(error.posixErrno(), c.error);
  }
  EXPECT_TRUE(FileError::fromErrno(ENOENT, "/x", FileAccess::read).isNoSuchFile());
  EXPECT_FALSE(FileError::fromErrno(EACCES, "/x", FileAccess::read).isNoSuchFile());
  FileError posix = FileError::posix(ENOSPC, "/x");
  EXPECT_EQ(posix.domain(), "NSPOSIXErrorDomain");
  EXPECT_EQ(posix.code(), ENOSPC);
  EXPECT_STREQ(posix.what(), "The operation couldn\u2019t be completed. No space left on device");
}

// A storage failure is the cause of the work it was met in: never of work on another thread, nor
// of work that starts after it.
TEST(StorageFailures, BelongToTheirWork) {
  // Every write to /dev/full fails with ENOSPC, which gives a storage failure on demand.
  const UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full);
  {
    const StorageFailureRecord work;
    // `work` is open on this thread while the other one fails. The join comes before the check, so
    // the failure has already happened when `work` is expected to hold 0.
    std::thread([&] {
      const StorageFailureRecord other;
      EXPECT_EQ(writeAll(full.get(), "bytes"), ENOSPC);
      EXPECT_EQ(other.failure(), ENOSPC);
    }).join();
    EXPECT_EQ(work.failure(), 0);
    noteStorageWriteFailure(EACCES);  // a refusal, not the storage's failure
    EXPECT_EQ(work.failure(), 0);
    {
      const StorageFailureRecord step;
      noteStorageWriteFailure(EIO);
      EXPECT_EQ(step.failure(), EIO);
      // The outer record still reads 0 while the inner one is open; the failure is expected to
      // reach it once `step` is destroyed at the end of the block.
      EXPECT_EQ(work.failure(), 0);
    }
    EXPECT_EQ(work.failure(), EIO);  // the step's failure is the work's too
  }
  // Created after `work` is gone, so the EIO noted there must not show here.
  const StorageFailureRecord later;
  EXPECT_EQ(later.failure(), 0);
}

// Pieces small and large arrive whole and in order, and a failed write surfaces no later than flush.
TEST(BufferedWriter, KeepsOrderAndReportsFailures) {
  ScratchDir dir;
  const std::string path = (dir / "out.bin").string();
  std::string expected;
  {
    const UniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ASSERT_TRUE(out);
    BufferedWriter writer(out.get());
    // The sizes mix tiny pieces with ones just below, at and above 65536 bytes, so small pieces
    // wait in front of large ones and a wrong order would show.
    for (const std::size_t size : {std::size_t{3}, std::size_t{70000}, std::size_t{1}, std::size_t{65535},
                                   std::size_t{65536}, std::size_t{2}}) {
      // The fill letter depends on the bytes before it: 0 gives 'a', 3 gives 'd', 70003 gives 'l'.
      // The six pieces get different letters, so swapped pieces would change the contents.
      const std::string piece(size, static_cast<char>('a' + expected.size() % 26));
      EXPECT_EQ(writer.write(piece), 0);
      expected += piece;
    }
    EXPECT_EQ(writer.flush(), 0);
    // A second flush with nothing new to write must succeed and add no bytes.
    EXPECT_EQ(writer.flush(), 0);
  }
  // The `fs::` prefix picks the bounded reader under test; the plain name is the test helper
  // brought in above. The 201077 bytes written fit the limit of 1048576.
  EXPECT_EQ(fs::readFile(path, 1 << 20), expected);

  const UniqueFd full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full);
  BufferedWriter small(full.get());
  // Five bytes are accepted without touching the device, so the error comes out at flush. The
  // 131072 bytes below fail in the write itself.
  EXPECT_EQ(small.write("bytes"), 0);
  EXPECT_EQ(small.flush(), ENOSPC);
  BufferedWriter large(full.get());
  EXPECT_EQ(large.write(std::string(1 << 17, 'x')), ENOSPC);
}

TEST(ReadFile, LimitsAndErrors) {
  ScratchDir dir;
  writeFile(dir / "ten.bin", "0123456789");
  EXPECT_EQ(fs::readFile(dir / "ten.bin", 10), "0123456789");
  try {
    // The limit is inclusive: ten bytes pass with a limit of 10 and are refused with 9.
    fs::readFile(dir / "ten.bin", 9);
    FAIL() << "no error for an oversized file";
  } catch (const FileError& error) {
    EXPECT_EQ(error.code(), cocoa::kFileReadTooLarge);
  }
  try {
    fs::readFile(dir / "missing.pdf", 100);
    FAIL() << "no error for a missing file";
  } catch (const FileError& error) {
    EXPECT_TRUE(error.isNoSuchFile());
    EXPECT_EQ(error.path(), dir / "missing.pdf");
  }
  EXPECT_THROW(fs::readFile(dir.path(), 100), FileError);
  EXPECT_EQ(fs::readFile(dir / "ten.bin", 100).size(), 10u);
}

TEST(ReadAt, PositionedAndShortOnlyAtTheEnd) {
  ScratchDir dir;
  writeFile(dir / "ten.bin", "0123456789");
  const UniqueFd fd = fs::openForReading(dir / "ten.bin");
  struct Case {
    std::uint64_t offset;
    std::size_t length;
    const char* expected;
  };
  // Offset 7 has three bytes left, so asking for 10 gives "789". Starting at the end (10) or
  // beyond it (40) is an empty read, not an error.
  for (const Case& c : {Case{2, 3, "234"}, Case{7, 10, "789"}, Case{10, 4, ""}, Case{40, 4, ""}, Case{0, 0, ""}}) {
    // Old contents show that the output is replaced, even when nothing is read.
    std::string bytes = "stale";
    EXPECT_EQ(fs::readAt(fd.get(), c.offset, c.length, bytes), 0) << c.offset;
    EXPECT_EQ(bytes, c.expected) << c.offset;
  }
  // The descriptor's own offset is left alone.
  EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 0);

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const UniqueFd readEnd(ends[0]);
  const UniqueFd writeEnd(ends[1]);
  std::string bytes = "stale";
  // A pipe has no positions, so the read fails with ESPIPE, and the output must still be emptied.
  EXPECT_EQ(fs::readAt(readEnd.get(), 0, 4, bytes), ESPIPE);
  EXPECT_EQ(bytes, "");
}

// A file's head: at most the length asked, whether that is the whole file, and only from a regular
// file (a FIFO without a writer fails at once instead of blocking).
TEST(ReadFileHead, BoundedAndRegularOnly) {
  ScratchDir dir;
  writeFile(dir / "ten.bin", "0123456789");
  struct Case {
    std::size_t length;
    const char* bytes;
    bool wholeFile;
  };
  // A length equal to the file's size already counts as the whole file; 4 of 10 bytes does not.
  for (const Case& c : {Case{4, "0123", false}, Case{10, "0123456789", true}, Case{64, "0123456789", true}}) {
    const FileHead head = fs::readFileHead(dir / "ten.bin", c.length);
    EXPECT_EQ(head.bytes, c.bytes) << c.length;
    EXPECT_EQ(head.wholeFile, c.wholeFile) << c.length;
  }
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  // The empty name stands for the scratch folder itself, so a folder is refused too.
  for (const char* name : {"pipe", "missing", ""}) {
    EXPECT_THROW(fs::readFileHead(dir / name, 4), FileError) << name;
  }
}

TEST(ReadFile, UTF8TextOnly) {
  ScratchDir dir;
  writeFile(dir / "notes.txt", "caf\xC3\xA9\n");
  EXPECT_EQ(fs::readUTF8File(dir / "notes.txt", 100), "caf\xC3\xA9\n");
  // Byte E9 alone is é in Latin-1, but in UTF-8 it opens a three-byte sequence that the newline
  // cannot continue.
  writeFile(dir / "latin1.txt", "caf\xE9\n");
  try {
    fs::readUTF8File(dir / "latin1.txt", 100);
    FAIL() << "no error for text that is not UTF-8";
  } catch (const FileError& error) {
    EXPECT_EQ(error.code(), cocoa::kFileReadInapplicableStringEncoding);
    EXPECT_STREQ(error.what(),
                 "The file \u201Clatin1.txt\u201D couldn\u2019t be opened using text encoding Unicode (UTF-8).");
  }
  EXPECT_THROW(fs::readUTF8File(dir / "missing.txt", 100), FileError);
}

// Only a regular file is read as text: a FIFO without a writer fails at once instead of blocking,
// and a file over the limit is refused before it is read.
TEST(ReadFile, UTF8TextFromRegularFilesOnly) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
  // One byte over the limit of 100 used below.
  writeFile(dir / "long.txt", std::string(101, 'a'));
  const struct {
    const char* name;
    int error;
  } cases[] = {{"pipe.txt", EINVAL}, {"long.txt", EFBIG}, {"", EISDIR}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      fs::readUTF8File(dir / c.name, 100);
      FAIL() << "no error";
    } catch (const FileError& error) {
      EXPECT_EQ(error.posixErrno(), c.error);
    }
  }
}

TEST(Install, NeverReplacesAndNumbersNames) {
  ScratchDir dir;
  writeFile(dir / "out.pdf", "original");
  writeFile(dir / "out 2.pdf", "second");
  writeFile(dir / "staged1", "new1");
  writeFile(dir / "staged2", "new2");
  // "out.pdf" and "out 2.pdf" are taken, so the first free name is "out 3.pdf", and the call
  // returns the name really used.
  EXPECT_EQ(installWithoutReplacing(dir / "staged1", dir / "out.pdf"), dir / "out 3.pdf");
  EXPECT_EQ(readFile(dir / "out.pdf"), "original");
  EXPECT_EQ(readFile(dir / "out 2.pdf"), "second");
  EXPECT_EQ(readFile(dir / "out 3.pdf"), "new1");
  EXPECT_FALSE(std::filesystem::exists(dir / "staged1"));
  try {
    installWithoutReplacing(dir / "staged2", dir / "out.pdf", /*allowNumbering=*/false);
    FAIL();
  } catch (const FileError& error) {
    EXPECT_EQ(error.code(), cocoa::kFileWriteFileExists);
  }
  // A refused install leaves the staged file in place, so the next line can install it under
  // another name.
  EXPECT_TRUE(std::filesystem::exists(dir / "staged2"));
  EXPECT_EQ(installWithoutReplacing(dir / "staged2", dir / "fresh"), dir / "fresh");
  // The number goes before the last extension only, and number 1 stands for the unchanged name.
  EXPECT_EQ(numberedAlternative("/d/a.tar.gz", 2), "/d/a.tar 2.gz");
  EXPECT_EQ(numberedAlternative("/d/notes", 5), "/d/notes 5");
  EXPECT_EQ(numberedAlternative("/d/x.png", 1), "/d/x.png");
}

TEST(Install, GivesUpWhenEveryNameIsTaken) {
  ScratchDir dir;
  writeFile(dir / "a.png", "1");
  writeFile(dir / "a 2.png", "2");
  writeFile(dir / "staged", "3");
  // With a limit of 2 the names tried are "a.png" and "a 2.png"; "a 3.png" is free but out of
  // reach, so the call throws and the staged file stays.
  EXPECT_THROW(installWithoutReplacing(dir / "staged", dir / "a.png", true, 2), FileError);
  EXPECT_EQ(readFile(dir / "staged"), "3");
}

TEST(AtomicWrite, ReplacesWholeAndLeavesNothingOnFailure) {
  ScratchDir dir;
  writeFile(dir / "settings.json", "old");
  writeFileAtomically(dir / "settings.json", "new contents", 0600);
  EXPECT_EQ(readFile(dir / "settings.json"), "new contents");
  struct stat info {};
  ASSERT_EQ(stat((dir / "settings.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(entryCount(dir.path()), 1u);
  {
    // The writer is destroyed without a commit at the end of this block, which must discard what
    // it wrote.
    AtomicFileWriter writer(dir / "settings.json");
    writer.write("abandoned");
    // The second entry is the writer's temporary file, which lies in the same folder as its
    // target.
    EXPECT_EQ(entryCount(dir.path()), 2u);
  }
  EXPECT_EQ(readFile(dir / "settings.json"), "new contents");
  EXPECT_EQ(entryCount(dir.path()), 1u);
  EXPECT_THROW(writeFileAtomically(dir / "no-folder" / "x.json", "x"), FileError);
}

TEST(AtomicWrite, CommitWithoutReplacingPicksAFreeName) {
  ScratchDir dir;
  writeFile(dir / "scan.md", "keep");
  AtomicFileWriter writer(dir / "scan.md");
  writer.write("fresh");
  EXPECT_EQ(writer.commitWithoutReplacing(), dir / "scan 2.md");
  EXPECT_EQ(readFile(dir / "scan.md"), "keep");
  EXPECT_EQ(readFile(dir / "scan 2.md"), "fresh");
  // The writer is still alive here, yet just the two named files remain: the commit used up its
  // temporary file.
  EXPECT_EQ(entryCount(dir.path()), 2u);
}

}  // namespace
}  // namespace zyvocr::base::fs
