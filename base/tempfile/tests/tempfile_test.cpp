/*
 * Checks temporary files and folders on the real file system, each test in a scratch folder of its
 * own. Inner blocks end an owner's life early, so the checks after them see what its destructor
 * left. The last test calls the signal-time removal directly instead of raising a signal. The
 * environment and the pending-file registry belong to the whole process, so a change made there
 * outlasts its test unless it is undone.
 */
#include "base/tempfile/tempfile.h"

#include <cstdlib>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fs/file_error.h"
#include "base/tempfile/pending_files.h"
#include "tests/support/testdata.h"

namespace zyvocr::base::tempfile {
namespace {

// "zyvocr-" + an upper-case UUID + the given suffix.
bool hasOurName(const std::filesystem::path& path, const std::string& suffix) {
  const std::string name = path.filename().string();
  // Seven characters of "zyvocr-" and 36 of UUID make 43, so the suffix "-page-3.png" with its 11
  // gives a name of 54. Checking the length first keeps the index reads below in range.
  if (name.size() != 7 + 36 + suffix.size() || name.compare(0, 7, "zyvocr-") != 0) return false;
  if (name.compare(43, std::string::npos, suffix) != 0) return false;
  for (std::size_t i = 7; i < 43; ++i) {
    const char c = name[i];
    // The UUID groups have 8, 4, 4, 4 and 12 digits: counting from 7, the first dash falls at 7 +
    // 8 = 15 and the others at steps of five up to 30.
    const bool dash = i == 15 || i == 20 || i == 25 || i == 30;
    if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

unsigned modeOf(const std::filesystem::path& path) {
  struct stat info {};
  // lstat looks at the entry itself, not at a link's target; the mask below drops the file type
  // bits.
  EXPECT_EQ(::lstat(path.c_str(), &info), 0);
  return info.st_mode & 07777;
}

TEST(TempFile, PrivateNamedAndRemoved) {
  zyvocr::testing::ScratchDir scratch;
  std::filesystem::path path;
  {
    TempFile file = TempFile::create("page-3", "png", scratch.path());
    path = file.path();
    EXPECT_EQ(path.parent_path(), scratch.path());
    EXPECT_TRUE(hasOurName(path, "-page-3.png")) << path;
    EXPECT_EQ(modeOf(path), 0600u);
    ASSERT_EQ(::write(file.fd(), "abc", 3), 3);
    // Both objects die at the end of this block, but only moved still owns the file and deletes
    // it.
    TempFile moved = std::move(file);
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(TempFile, KeepLeavesTheFile) {
  zyvocr::testing::ScratchDir scratch;
  std::filesystem::path kept;
  {
    TempFile file = TempFile::create({}, {}, scratch.path());
    kept = file.keep();
  }
  EXPECT_TRUE(std::filesystem::exists(kept));
  EXPECT_TRUE(hasOurName(kept, "")) << kept;
  // Opening a file in a missing folder gives ENOENT, which create does not retry.
  EXPECT_THROW(TempFile::create("x", "y", scratch / "missing"), std::runtime_error);
}

TEST(TempDir, RemovesContentsButNotLinkTargets) {
  zyvocr::testing::ScratchDir scratch;
  zyvocr::testing::writeFile(scratch / "outside.txt", "precious");
  std::filesystem::path path;
  {
    TempDir dir = TempDir::create("render", scratch.path());
    path = dir.path();
    EXPECT_EQ(modeOf(path), 0700u);
    std::filesystem::create_directories(dir / "a" / "b");
    zyvocr::testing::writeFile(dir / "a" / "b" / "f", "x");
    std::filesystem::create_symlink(scratch / "outside.txt", dir / "link");
    // This link leads back to the folder holding outside.txt, so a removal that followed it would
    // delete that file too.
    std::filesystem::create_directory_symlink(scratch.path(), dir / "dirlink");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(zyvocr::testing::readFile(scratch / "outside.txt"), "precious");
}

// Prefixed folders are private, carry six random characters after the prefix, never collide, and
// go with their owner.
TEST(TempDir, PrefixedNames) {
  zyvocr::testing::ScratchDir scratch;
  std::filesystem::path first;
  {
    TempDir a = TempDir::createWithPrefix("quorrel-staging-", scratch.path());
    TempDir b = TempDir::createWithPrefix("quorrel-staging-", scratch.path());
    first = a.path();
    const std::string name = a.path().filename().string();
    ASSERT_EQ(name.size(), std::string("quorrel-staging-").size() + 6);
    EXPECT_EQ(name.rfind("quorrel-staging-", 0), 0u);
    EXPECT_NE(a.path(), b.path());
    EXPECT_EQ(modeOf(a.path()), 0700u);
  }
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_THROW(TempDir::createWithPrefix("x-", scratch / "missing"), fs::FileError);
}

TEST(TempDir, HonoursTMPDIR) {
  zyvocr::testing::ScratchDir scratch;
  const char* previous = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the string that getenv returned.
  std::string saved = previous != nullptr ? previous : "";
  setenv("TMPDIR", scratch.path().c_str(), 1);
  EXPECT_EQ(temporaryDirectory(), scratch.path());
  TempDir dir = TempDir::create();
  EXPECT_EQ(dir.path().parent_path(), scratch.path());
  setenv("TMPDIR", (scratch / "missing").c_str(), 1);
  EXPECT_EQ(temporaryDirectory(), "/tmp");
  if (previous != nullptr) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
}

}  // namespace
}  // namespace zyvocr::base::tempfile

namespace zyvocr::base::tempfile {
namespace {

// What a termination signal removes: files still owned, and answer files not yet handed over;
// never a file kept for good or one already handed over. (The handler runs removePendingFiles.)
TEST(PendingFiles, TerminationRemovesWhatWasNotHandedOver) {
  zyvocr::testing::ScratchDir scratch;
  TempFile owned = TempFile::create("owned", {}, scratch.path());
  TempFile kept = TempFile::create("kept", {}, scratch.path());
  TempFile handedOver = TempFile::create("handed-over", {}, scratch.path());
  TempFile answer = TempFile::create("answer", {}, scratch.path());
  const auto keptPath = kept.keep();
  const auto handedOverPath = handedOver.keepUntilHandedOver();
  // Only handedOver is held at this point, so its slot is freed; answer is held afterwards and so
  // stays removable by a signal.
  handOverPendingFiles();
  const auto answerPath = answer.keepUntilHandedOver();
  TempFile removed = TempFile::create("removed", {}, scratch.path());
  removed.remove();
  // remove() has freed the slot but left path() readable, so a new file under the old name is no
  // longer ours to delete.
  zyvocr::testing::writeFile(removed.path(), "someone else's file of that name");

  removePendingFiles();
  EXPECT_FALSE(std::filesystem::exists(owned.path()));
  EXPECT_FALSE(std::filesystem::exists(answerPath));
  EXPECT_TRUE(std::filesystem::exists(keptPath));
  EXPECT_TRUE(std::filesystem::exists(handedOverPath));
  EXPECT_TRUE(std::filesystem::exists(removed.path()));
}

}  // namespace
}  // namespace zyvocr::base::tempfile
