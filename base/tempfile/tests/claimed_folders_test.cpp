// Leftover working folders and files go once nobody holds them; this process's own claims keep
// theirs until it lets them go or removes them itself.
#include "base/tempfile/claimed_folders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "tests/support/testdata.h"

namespace zyvocr::base::tempfile {
namespace {

namespace stdfs = std::filesystem;

void makeOld(const stdfs::path& folder) {
  stdfs::create_directories(folder / "inside");
  stdfs::last_write_time(folder, stdfs::file_time_type::clock::now() - std::chrono::hours(1));
}

TEST(ClaimedFolders, ALeftoverGoesOnceItsClaimIsReleased) {
  const testing::ScratchDir dir;
  const stdfs::path claimed = dir / "work-claimed";
  const stdfs::path fresh = dir / "work-fresh";     // just made: maybe not locked yet
  const stdfs::path later = dir / "work-later";     // a leftover, unless the caller bounds the age
  const stdfs::path target = dir / "target";
  makeOld(claimed);
  stdfs::create_directories(fresh);
  makeOld(later);
  makeOld(target);
  stdfs::create_directory_symlink(target, dir / "work-link");
  testing::writeFile(claimed / "inside" / "partial.pdf", "x");
  claimFolder(claimed);

  // Every folder here changed within the last two hours, so none is taken as a leftover.
  const auto ours = [](std::string_view name) { return name.starts_with("work-"); };
  removeLeftoverFolders(dir.path(), ours, std::chrono::system_clock::now() - std::chrono::hours(2));
  EXPECT_TRUE(stdfs::exists(later));
  removeLeftoverFolders(dir.path(), ours);
  EXPECT_TRUE(stdfs::exists(claimed / "inside" / "partial.pdf"));
  EXPECT_TRUE(stdfs::exists(fresh));
  EXPECT_FALSE(stdfs::exists(later));
  EXPECT_TRUE(stdfs::exists(target / "inside"));
  EXPECT_TRUE(stdfs::is_symlink(dir / "work-link"));

  releaseFolder(claimed);
  removeLeftoverFolders(dir.path(), "work-");
  EXPECT_FALSE(stdfs::exists(claimed));
  EXPECT_TRUE(stdfs::exists(fresh));
}

// A staged file a killed run left (nobody holds it) goes; a held one, one made this moment and a
// folder of the same name stay. A process ending early removes the folders it holds.
TEST(ClaimedFolders, LeftoverFilesGoAndAnEndingProcessRemovesItsFolders) {
  const testing::ScratchDir dir;
  const auto old = [](const stdfs::path& path) {
    stdfs::last_write_time(path, stdfs::file_time_type::clock::now() - std::chrono::hours(1));
  };
  for (const char* name : {"stage-held", "stage-left"}) {
    testing::writeFile(dir / name, "x");
    old(dir / name);
  }
  testing::writeFile(dir / "stage-fresh", "x");
  stdfs::create_directories(dir / "stage-folder");
  old(dir / "stage-folder");
  claimFile(dir / "stage-held");
  removeLeftoverFiles(dir.path(), [](std::string_view name) { return name.starts_with("stage-"); });
  EXPECT_TRUE(stdfs::exists(dir / "stage-held"));
  EXPECT_FALSE(stdfs::exists(dir / "stage-left"));
  EXPECT_TRUE(stdfs::exists(dir / "stage-fresh"));
  EXPECT_TRUE(stdfs::exists(dir / "stage-folder"));
  releaseFolder(dir / "stage-held");

  stdfs::create_directories(dir / "work" / "inside");
  claimFolder(dir / "work");
  removeClaimedFolders();
  EXPECT_FALSE(stdfs::exists(dir / "work"));
  EXPECT_TRUE(stdfs::exists(dir / "stage-folder"));
}

}  // namespace
}  // namespace zyvocr::base::tempfile
