/*
 * Checks the text that identifies a source file by its status: device, inode, size, modification
 * time and status change time, joined by colons. The time conversion is tested on plain numbers,
 * including 64-bit extremes. The other tests build files and links in a scratch directory, change
 * one property after another and compare the identities, or expect a HelperError where no regular
 * file is found.
 */
#include "ZyvOCRHelper/recognition/source_identity.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>

#include "ZyvOCRHelper/protocol/helper_error.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;

// Nanoseconds count forward from the second even before 1970: -3 s and 999999999 ns make
// -3000000000 + 999999999 = -2000000001. Most 64-bit second counts no longer fit in 64 bits once
// multiplied by a billion, which is why the result is text.
TEST(SourceIdentity, WritesTimesAsExactNanosecondDecimals) {
  struct Case {
    std::int64_t seconds;
    std::int64_t nanos;
    const char* text;
  };
  const Case cases[] = {
      {1, 4, "1000000004"},
      {6, 0, "6000000000"},
      {0, 5, "5"},
      {0, 0, "0"},
      {-1, 1, "-999999999"},
      {-1, 0, "-1000000000"},
      {-2, 1, "-1999999999"},
      {-3, 999999999, "-2000000001"},
      {1700000000, 123456789, "1700000000123456789"},
      // The extremes of 64-bit seconds do not overflow.
      {INT64_MAX, 999999999, "9223372036854775807999999999"},
      {INT64_MIN, 1, "-9223372036854775807999999999"},
      {INT64_MIN, 0, "-9223372036854775808000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ZyvOCRSourceIdentity::nanoseconds(c.seconds, c.nanos), c.text);
  }
}

TEST(SourceIdentity, FollowsTheFilesStatus) {
  testing::ScratchDir scratch;
  const fs::path file = scratch / "a.pdf";
  testing::writeFile(file, "abc");
  struct stat info {};
  // An independent stat supplies the expected fields; nothing may touch the file between this call
  // and the identity.
  ASSERT_EQ(::stat(file.c_str(), &info), 0);

  const ZyvOCRSourceIdentity first(file);
  const std::string expected = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":3:" +
                               ZyvOCRSourceIdentity::nanoseconds(info.st_mtim.tv_sec, info.st_mtim.tv_nsec) + ":" +
                               ZyvOCRSourceIdentity::nanoseconds(info.st_ctim.tv_sec, info.st_ctim.tv_nsec);
  EXPECT_EQ(first.value, expected);
  EXPECT_EQ(ZyvOCRSourceIdentity(file), first);

  // A link is followed: it has the identity of its target.
  fs::create_symlink(file, scratch / "link.pdf");
  EXPECT_EQ(ZyvOCRSourceIdentity(scratch / "link.pdf"), first);

  // Touching only the status changes the last field.
  const timespec past[2] = {{1000, 0}, {1000, 0}};
  // Sets the modification time to 1000 seconds after the epoch, so the later rewrite is bound to
  // give a different one.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), past, 0), 0);
  const ZyvOCRSourceIdentity older(file);
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  const ZyvOCRSourceIdentity changed(file);
  EXPECT_NE(changed, older);
  // Cutting at the last colon removes the status change time; device, inode, size and modification
  // time must still agree after chmod.
  EXPECT_EQ(changed.value.substr(0, changed.value.rfind(':')), older.value.substr(0, older.value.rfind(':')));

  // Rewriting the content changes the size and the modification time.
  testing::writeFile(file, "abcd");
  const ZyvOCRSourceIdentity rewritten(file);
  EXPECT_NE(rewritten, changed);
  EXPECT_NE(rewritten.value.find(":4:"), std::string::npos);
}

// Covers a directory, a missing file, a link without a target and a character device.
TEST(SourceIdentity, RefusesWhatIsNotARegularFile) {
  testing::ScratchDir scratch;
  fs::create_symlink(scratch / "nowhere", scratch / "dangling");
  for (const fs::path& path : {scratch.path(), scratch / "missing.pdf", scratch / "dangling", fs::path("/dev/null")}) {
    SCOPED_TRACE(path);
    try {
      ZyvOCRSourceIdentity identity(path);
      // Reached only when the constructor did not throw. The failure is not fatal, so the
      // remaining paths are still tried.
      ADD_FAILURE() << "no error";
    } catch (const HelperError& error) {
      EXPECT_EQ(error.message(), "Could not read source file identity: " + path.string() + ".");
    }
  }
}

}  // namespace
}  // namespace zyvocr
