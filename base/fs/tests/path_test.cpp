/*
 * Tests the path functions, mostly through tables of inputs and expected texts. The tilde test
 * changes HOME for the whole process and puts it back, and the last test builds real folders and a
 * link in a scratch folder, because resolving links reads the disk.
 */
#include "base/fs/path.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "tests/support/testdata.h"

namespace zyvocr::base::fs {
namespace {

TEST(Path, StandardizeIsLexical) {
  struct Case {
    const char* in;
    const char* out;
  };
  // "a/.." cancels out to ".", while an empty input stays empty. Three dots are an ordinary name
  // and are kept.
  const Case cases[] = {
      {"/a/./b//c/", "/a/b/c"}, {"/a/b/../c", "/a/c"}, {"/..", "/"},         {"/../../x", "/x"},
      {"/", "/"},               {"//", "/"},           {"a/../b.pdf", "b.pdf"}, {"../x/./y", "../x/y"},
      {"a/..", "."},            {"", ""},              {"/a/b/..", "/a"},       {"/x/.../y", "/x/.../y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(standardizePath(c.in), c.out);
  }
}

TEST(Path, TildeExpansion) {
  const char* previous = std::getenv("HOME");
  // The value is copied because setenv may invalidate the pointer that getenv returned.
  std::string saved = previous != nullptr ? previous : "";
  setenv("HOME", "/home/tester", 1);
  EXPECT_EQ(expandTilde("~"), "/home/tester");
  EXPECT_EQ(expandTilde("~/Scans/a.pdf"), "/home/tester/Scans/a.pdf");
  EXPECT_EQ(expandTilde("/x/~/y"), "/x/~/y");
  EXPECT_EQ(expandTilde("~no-such-user-zyv/x"), "~no-such-user-zyv/x");
  if (passwd* root = getpwnam("root")) {
    EXPECT_EQ(expandTilde("~root/x"), std::string(root->pw_dir) + "/x");
  }
  // The checks above are EXPECTs, which carry on after a failure, so this restore is still
  // reached. A HOME that was unset is unset again, not left empty.
  if (previous != nullptr) setenv("HOME", saved.c_str(), 1); else unsetenv("HOME");
}

TEST(Path, NormalizedFilePathUsesCurrentDirectory) {
  char buffer[4096];
  ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
  EXPECT_EQ(normalizedFilePath("a/../b.pdf"), standardizePath(std::string(buffer) + "/b.pdf"));
  EXPECT_EQ(absolutePath("x/y", "/base/"), "/base/x/y");
  EXPECT_EQ(absolutePath("/abs", "/base"), "/abs");
}

TEST(Path, ComponentsAndExtensions) {
  struct Case {
    const char* path;
    const char* last;
    const char* parent;
    const char* extension;
    const char* stem;
  };
  // ".page.png" has a leading dot and an extension, as its last dot is not at the start; ".hidden"
  // has just the leading dot, so its stem is the full name.
  const Case cases[] = {
      {"/x/b/p1.png", "p1.png", "/x/b", "png", "p1"},
      {"/a.tar.gz", "a.tar.gz", "/", "gz", "a.tar"},
      {"/d/.hidden", ".hidden", "/d", "", ".hidden"},
      {"/d/.page.png", ".page.png", "/d", "png", ".page"},
      {"/d/a.", "a.", "/d", "", "a."},
      {"/d/folder/", "folder", "/d", "", "folder"},
      {"name", "name", "", "", "name"},
      {"/", "/", "/", "", "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(lastPathComponent(c.path), c.last);
    EXPECT_EQ(deletingLastPathComponent(c.path), c.parent);
    EXPECT_EQ(pathExtension(c.path), c.extension);
    EXPECT_EQ(stemOfLastComponent(c.path), c.stem);
  }
  EXPECT_EQ(pathExtensionLowercased("/s/Scan.PDF"), "pdf");
  // É (U+00C9) must become é (U+00E9), which lower-casing ASCII letters alone would miss.
  EXPECT_EQ(pathExtensionLowercased("/s/x.\u00C9PS"), "\u00E9ps");
  EXPECT_EQ(replacingPathExtension("/d/a.tar.gz", "md"), "/d/a.tar.md");
  EXPECT_EQ(replacingPathExtension("/d/readme", "txt"), "/d/readme.txt");
  EXPECT_EQ(replacingPathExtension("/d/x.pdf", ""), "/d/x");
  // ".hidden" has no extension to replace, so the new one is added after the full name.
  EXPECT_EQ(replacingPathExtension("/d/.hidden", "txt"), "/d/.hidden.txt");
  EXPECT_EQ(deletingPathExtension("/d.x/file"), "/d.x/file");
  EXPECT_EQ(appendingPathComponent("/a/", "/b"), "/a/b");
  EXPECT_EQ(appendingPathComponent("", "b"), "b");
}

// Names reaching one file through a link, "." or ".." resolve alike, also for a file not yet made.
TEST(Path, ResolvedStandardPathFollowsLinksInTheExistingPart) {
  zyvocr::testing::ScratchDir scratch;
  // The scratch folder may itself be reached through a link. Making it canonical first lets the
  // expected paths match the resolved ones.
  const std::filesystem::path root = std::filesystem::canonical(scratch.path());
  std::filesystem::create_directory(root / "real");
  std::filesystem::create_directory_symlink(root / "real", root / "link");
  zyvocr::testing::writeFile(root / "real" / "a.pdf", "x");
  struct Case {
    std::filesystem::path in;
    std::filesystem::path out;
  };
  // "new" does not exist, so "new/.." is removed as text after "link" has become "real". The
  // fourth case steps out of a file with "..", and the last is relative and starts from the
  // current folder.
  const Case cases[] = {
      {root / "link" / "a.pdf", root / "real" / "a.pdf"},
      {root / "link" / "." / "missing.pdf", root / "real" / "missing.pdf"},
      {root / "link" / "new" / ".." / "b.pdf", root / "real" / "b.pdf"},
      {root / "real" / "a.pdf" / ".." / "a.pdf", root / "real" / "a.pdf"},
      {"no-such-folder-zyv/../c.pdf", std::filesystem::canonical(std::filesystem::current_path()) / "c.pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.string());
    EXPECT_EQ(resolvedStandardPath(c.in), c.out);
  }
}

}  // namespace
}  // namespace zyvocr::base::fs
