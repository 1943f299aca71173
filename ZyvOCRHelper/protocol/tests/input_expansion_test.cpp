/*
 * Runs expandInputPaths over real folder trees in a scratch directory and compares both halves of
 * its answer, the paths taken and the failures, with their order where it is fixed. Each test
 * builds its tree with the fixture's helpers and names the expected entries through at(). Refused
 * access is simulated by FaultyFileSystem, which throws or reports a permission error for listed
 * paths and hands the others to the real implementation. Two tests that need no fixture check the
 * ordering function on plain strings and the text forms of the metadata phases, outcomes and error
 * facts.
 */
#include "ZyvOCRHelper/protocol/input_expansion.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include <sys/stat.h>

#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;

// Stands alone when there is no file error to quote, as for a dangling link. Otherwise a space,
// quoted(name) and one of the two endings below follow it.
const std::string kAccess =
    "Could not access this file or folder. Make sure it is available on this Mac, then select it again using Open "
    "Files.";
const std::string kNoSuchFile = " couldn\u2019t be opened because there is no such file.";
const std::string kNoPermission = " couldn\u2019t be opened because you don\u2019t have permission to view it.";

// Takes the last path component only; the full path travels in the failure's own path field.
std::string quoted(const std::string& name) { return "The file \u201C" + name + "\u201D"; }

class InputExpansionTest : public ::testing::Test {
 protected:
  // Canonical because results are compared as text: a folder link is answered at its resolved
  // target, which would not match a root that itself passes through a link, as /var does on macOS.
  InputExpansionTest() : root_(fs::canonical(scratch_.path())) {}

  // Creates a file with a few bytes, making its folders.
  std::string file(const std::string& relative) {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    testing::writeFile(path, "x");
    return path.string();
  }
  std::string folder(const std::string& relative) {
    fs::create_directories(root_ / relative);
    return (root_ / relative).string();
  }
  // The target need not exist, which is how the dangling links are made.
  std::string link(const std::string& relative, const fs::path& target) {
    fs::create_directories((root_ / relative).parent_path());
    fs::create_symlink(target, root_ / relative);
    return (root_ / relative).string();
  }
  // Creates nothing and leaves dots alone, so at("drop/../scan.txt") reaches the code under test
  // unnormalised. The argument must be relative, since an absolute one would replace root_.
  std::string at(const std::string& relative) const { return (root_ / relative).string(); }

  // Must stay declared before root_, whose initialiser reads its path; members are built in
  // declaration order.
  testing::ScratchDir scratch_;
  fs::path root_;
};

TEST_F(InputExpansionTest, WalksFoldersAndKeepsEveryProblemAsAFailure) {
  // A folder with names in natural order, hidden items, a package, links of every kind and files
  // that are not documents.
  for (const auto* name : {"drop/p1.png", "drop/p10.png", "drop/p2.png", "drop/.page.png", "drop/Scan.PDF",
                           "drop/Album.app/Contents/inner.jpg", "drop/report.pdf", "drop/report.jpg",
                           "drop/b10/z.png", "drop/b2/z.png", "drop/b/z.png", "drop/notes.txt",
                           "elsewhere/target.png", "elsewhere/inner/t.tif", "text/notes.txt"}) {
    file(name);
  }
  folder("text/sub");
  folder("drop/empty-sub");
  // Links met during a walk behave differently from links given directly. The file link is taken
  // under its own name, the folder link is not entered and the dangling one is skipped without a
  // failure. Given directly, a folder link is walked and a dangling link is a failure.
  link("drop/link-to-file.png", root_ / "elsewhere/target.png");
  link("drop/link-to-folder", root_ / "elsewhere");
  link("drop/dangling.png", root_ / "nowhere.png");
  link("given-dangling.png", root_ / "nowhere.png");
  link("given-folder-link", root_ / "elsewhere");
  file("scan.txt");
  // The .png ending makes sure the refusal comes from the kind of item and not from its extension.
  ASSERT_EQ(::mkfifo(at("pipe.png").c_str(), 0600), 0);

  const auto result = expandInputPaths(
      {
          at("drop"),
          at("drop/p1.png"),           // again, directly
          at("missing.pdf"),
          at("given-folder-link"),     // walked at its target
          at("drop/../scan.txt"),      // standardised before use
          at("pipe.png"),
          at("given-dangling.png"),
          at("text"),
          at("drop/./p2.png"),         // a duplicate after standardisation
      },
      false);

  // Grouped by folder, with a folder's own files before those of its subfolders. Digits compare as
  // numbers (p2 before p10, b2 before b10) and case is ignored, so Scan.PDF follows report.pdf.
  // p1.png and p2.png appear once although each is reached twice.
  const std::vector<std::string> expectedPaths{
      at("drop/.page.png"),  at("drop/link-to-file.png"), at("drop/p1.png"),     at("drop/p2.png"),
      at("drop/p10.png"),    at("drop/report.jpg"),       at("drop/report.pdf"), at("drop/Scan.PDF"),
      at("drop/Album.app/Contents/inner.jpg"),
      at("drop/b/z.png"),    at("drop/b2/z.png"),         at("drop/b10/z.png"),
      at("elsewhere/target.png"),
      at("elsewhere/inner/t.tif"),
  };
  EXPECT_EQ(result.paths, expectedPaths);

  // Failures keep the order of the inputs. An unsupported file is reported when given directly,
  // like scan.txt, but skipped inside a folder; the folder is reported only when nothing in it
  // could be used, so text fails and drop, which also holds a notes.txt, does not.
  const std::vector<DocumentImportFailure> expectedFailures{
      {at("missing.pdf"), kAccess + " " + quoted("missing.pdf") + kNoSuchFile},
      {at("scan.txt"), "This file type is not supported. Choose an image or PDF."},
      {at("pipe.png"), "Only regular files and folders can be imported."},
      {at("given-dangling.png"), kAccess},
      {at("text"), "No supported images or PDFs were found in this folder."},
  };
  EXPECT_EQ(result.failures.records(), expectedFailures);
}

TEST_F(InputExpansionTest, TryingAllFileTypesTakesEveryRegularFile) {
  file("text/notes.txt");
  folder("text/sub");
  folder("only-folders/a/b");
  file("scan.txt");

  // With true the extension no longer matters, so scan.txt passes here though it fails in the test
  // above. It also comes before text/notes.txt despite being given last, because the paths are
  // sorted and not kept in input order.
  const auto all = expandInputPaths({at("text"), at("only-folders"), at("scan.txt")}, true);
  EXPECT_EQ(all.paths, (std::vector<std::string>{at("scan.txt"), at("text/notes.txt")}));
  EXPECT_EQ(all.failures.records(),
            (std::vector<DocumentImportFailure>{{at("only-folders"), "No regular files were found in this folder."}}));

  // A NUL byte cannot smuggle a different file in under another name.
  const std::string smuggled = at("scan.txt") + std::string(1, '\0') + ".png";
  // Since true would accept scan.txt itself, a path cut at the NUL would show up in paths. The
  // failure has to carry the whole string, NUL included.
  const auto nul = expandInputPaths({smuggled}, true);
  EXPECT_TRUE(nul.paths.empty());
  EXPECT_EQ(nul.failures.records(), (std::vector<DocumentImportFailure>{{smuggled, kAccess}}));

  EXPECT_TRUE(expandInputPaths({}, false).paths.empty());
  EXPECT_TRUE(expandInputPaths({}, false).failures.empty());
}

TEST_F(InputExpansionTest, ExpandsTheHomeFolderAndRelativePaths) {
  file("home/Scans/a.png");
  file("cwd/b.pdf");
  const char* oldHome = std::getenv("HOME");
  // Copied now because setenv may invalidate the string getenv returned.
  const std::string savedHome = oldHome != nullptr ? oldHome : "";
  const fs::path savedCwd = fs::current_path();
  ::setenv("HOME", at("home").c_str(), 1);
  fs::current_path(at("cwd"));

  // The folder "a" does not exist, so the dots have to be removed from the text; asking the file
  // system to resolve them would fail.
  const auto result = expandInputPaths({"~/Scans", "a/../b.pdf"}, false);

  // The current folder and HOME belong to the whole process, so both are put back before the
  // results are checked.
  fs::current_path(savedCwd);
  if (oldHome != nullptr) {
    ::setenv("HOME", savedHome.c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
  EXPECT_EQ(result.paths, (std::vector<std::string>{at("cwd/b.pdf"), at("home/Scans/a.png")}));
  EXPECT_TRUE(result.failures.empty());
}

// A file name that is not UTF-8 would be answered under a path that does not exist: it is a
// failure naming the file with its bad bytes escaped, and the other files still come through.
TEST_F(InputExpansionTest, FileNamesThatAreNotUTF8AreFailures) {
  // 0xE9 opens a three-byte UTF-8 sequence, which the following "." cannot continue, so the name
  // is invalid.
  file("mixed/caf\xE9.png");
  file("mixed/ok.png");
  file("mixed/\xFF\xFEnotes.txt");  // not a document: skipped as before
  const InputExpansion result = expandInputPaths({folder("mixed")}, false);
  EXPECT_EQ(result.paths, std::vector<std::string>{at("mixed/ok.png")});
  ASSERT_EQ(result.failures.size(), 1u);
  // The doubled backslash stands for the four visible characters \xE9, so the reported path is
  // valid text but not the name on disk.
  EXPECT_EQ(result.failures.records()[0].path, at("mixed") + "/caf\\xE9.png");
  EXPECT_EQ(result.failures.records()[0].message,
            "The file name \u201Ccaf\\xE9.png\u201D is not valid UTF-8 text. Rename the file, then select it again.");
}

TEST(NaturalFileOrder, FoldersThenStemsThenExtensions) {
  // Each path sorts before the next one.
  const std::vector<std::string> ordered{
      "/x/p1.png",  "/x/p2.png",   "/x/p10.png",  "/x/report.jpg", "/x/report.pdf", "/x/scan 2.png",
      "/x/scan 10.png", "/x/b/a.png", "/x/b2/a.png", "/x/b10/a.png",
  };
  // Neighbours are compared both ways round, so a function that always answers true fails as well.
  // For example "p2" precedes "p10" because 2 is less than 10, though plain text order would
  // reverse them, and "/x/scan 10.png" precedes "/x/b/a.png" because the files of /x come before
  // its subfolders.
  for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
    SCOPED_TRACE(ordered[i] + " < " + ordered[i + 1]);
    EXPECT_TRUE(naturalFileOrderLess(ordered[i], ordered[i + 1]));
    EXPECT_FALSE(naturalFileOrderLess(ordered[i + 1], ordered[i]));
  }
  // Sorting needs a strict order: an element must not be less than itself.
  EXPECT_FALSE(naturalFileOrderLess("/x/a.png", "/x/a.png"));
}

// The system's answers, except for the paths given a failure.
class FaultyFileSystem : public ExpansionFileSystem {
 public:
  std::set<std::string> unreachable;      // reachability query fails (permission)
  std::set<std::string> unqueryable;      // flags query fails (permission)
  std::set<std::string> unreadableItems;  // the walk reports the item as unreadable

  bool checkResourceIsReachable(const std::string& path) const override {
    if (unreachable.contains(path)) throw denied(path);
    return ExpansionFileSystem::checkResourceIsReachable(path);
  }
  ResourceFlags resourceFlags(const std::string& path) const override {
    if (unqueryable.contains(path)) throw denied(path);
    return ExpansionFileSystem::resourceFlags(path);
  }
  bool enumerateDeep(const std::string& folder, const std::function<void(const std::string&)>& onItem,
                     const std::function<void(const std::string&, const base::fs::FileError&)>& onError)
      const override {
    // An unreadable starting folder yields one error and no items, without calling the real walk.
    if (unreadableItems.contains(folder)) {
      onError(folder, denied(folder));
      return true;
    }
    return ExpansionFileSystem::enumerateDeep(
        folder,
        [&](const std::string& item) {
          // The added "/" limits the match to items below the folder; without it, blocking
          // "hidden" would also drop a sibling such as "hidden2.png".
          for (const auto& bad : unreadableItems) {
            if (item.starts_with(bad + "/")) return;  // never reached: its folder could not be read
          }
          // The item is passed to onError in place of onItem, so the caller sees it once, as a
          // failure.
          if (unreadableItems.contains(item)) return onError(item, denied(item));
          onItem(item);
        },
        onError);
  }

 private:
  // Built from EACCES, so the message takes the wording of a permission refusal.
  static base::fs::FileError denied(const std::string& path) {
    return base::fs::FileError::fromErrno(EACCES, path, base::fs::FileAccess::read);
  }
};

TEST_F(InputExpansionTest, UnreadableItemsBecomeFailuresAndTheRestGoesOn) {
  file("mixed/a.png");
  file("mixed/b.png");
  file("mixed/locked.png");
  file("mixed/hidden/c.png");
  file("walled/d.png");
  file("only-bad/e.png");
  file("closed.pdf");
  file("shut.pdf");
  link("walled-link", root_ / "walled");

  FaultyFileSystem faults;
  // The sets are matched against the paths the expansion asks about. The walled folder is
  // therefore listed by its target, although it is given, and reported, as walled-link.
  faults.unqueryable = {at("mixed/locked.png"), at("shut.pdf")};
  faults.unreadableItems = {at("mixed/hidden"), at("walled"), at("only-bad/e.png")};
  faults.unreachable = {at("closed.pdf")};

  const auto result = expandInputPaths(
      {at("mixed"), at("walled-link"), at("only-bad"), at("closed.pdf"), at("shut.pdf")}, false, faults);

  EXPECT_EQ(result.paths, (std::vector<std::string>{at("mixed/a.png"), at("mixed/b.png")}));
  const std::vector<DocumentImportFailure> expected{
      {at("mixed/hidden"), kAccess + " " + quoted("hidden") + kNoPermission},
      {at("mixed/locked.png"), kAccess + " " + quoted("locked.png") + kNoPermission},
      // The folder itself is reported under the path the user gave, not its target.
      {at("walled-link"), kAccess + " " + quoted("walled") + kNoPermission},
      // A folder whose walk failed gets no "nothing found" failure on top.
      {at("only-bad/e.png"), kAccess + " " + quoted("e.png") + kNoPermission},
      {at("closed.pdf"), kAccess + " " + quoted("closed.pdf") + kNoPermission},
      {at("shut.pdf"), kAccess + " " + quoted("shut.pdf") + kNoPermission},
  };
  // The walk's order inside a folder is the file system's; compare as sets per folder.
  ASSERT_EQ(result.failures.size(), expected.size());
  EXPECT_EQ(std::set<std::string>({result.failures.records()[0].path, result.failures.records()[1].path}),
            std::set<std::string>({expected[0].path, expected[1].path}));
  for (std::size_t i = 0; i < 2; ++i) {
    const auto f = result.failures.records()[i];
    // Two failures with different known paths were checked above, so a path that is not the first
    // expected one belongs to the second.
    EXPECT_EQ(f, f.path == expected[0].path ? expected[0] : expected[1]);
  }
  for (std::size_t i = 2; i < expected.size(); ++i) EXPECT_EQ(result.failures.records()[i], expected[i]);
}

TEST(MetadataVocabulary, TextsRoundTripAndUnknownTextsGiveNothing) {
  // Covers the values from 0 to the enumerator named here; one added after it is tested only if
  // the bound moves too.
  for (int i = 0; i <= static_cast<int>(MetadataPhase::imageDetails); ++i) {
    const auto phase = static_cast<MetadataPhase>(i);
    EXPECT_EQ(metadataPhaseFromText(metadataPhaseText(phase)), phase);
  }
  for (int i = 0; i <= static_cast<int>(MetadataOutcome::imageOpenFailed); ++i) {
    const auto outcome = static_cast<MetadataOutcome>(i);
    EXPECT_EQ(metadataOutcomeFromText(metadataOutcomeText(outcome)), outcome);
  }
  EXPECT_EQ(metadataPhaseText(MetadataPhase::pdfFirstPage), "pdf-first-page");
  EXPECT_EQ(metadataOutcomeText(MetadataOutcome::imageOpenFailed), "image-open-failed");
  EXPECT_EQ(metadataPhaseFromText("Path-access"), std::nullopt);
  EXPECT_EQ(metadataOutcomeFromText(""), std::nullopt);

  // A null error means there is nothing to describe, which gives an empty list.
  EXPECT_TRUE(metadataErrorFacts(nullptr).empty());
  // The errno is translated: ENOENT on a read is reported as code 260 in the Cocoa domain.
  const auto missing = base::fs::FileError::fromErrno(ENOENT, "/a/b.pdf", base::fs::FileAccess::read);
  const auto facts = metadataErrorFacts(&missing);
  ASSERT_EQ(facts.size(), 2u);
  EXPECT_EQ(facts[0].first, "errorDomain");
  EXPECT_EQ(std::get<std::string>(facts[0].second.storage()), "NSCocoaErrorDomain");
  EXPECT_EQ(std::get<std::int64_t>(facts[1].second.storage()), 260);
}

}  // namespace
}  // namespace zyvocr
