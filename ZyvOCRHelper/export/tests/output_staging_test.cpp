/*
 * Checks how a finished PDF reaches its destination: it is staged in a private folder, validated
 * against an expected page count, then renamed over the output or, when the rename is refused,
 * written into it. The fixture gives each test its own temporary folder and a lowered cancellation
 * flag, which is shared by the whole process. Failures are produced by swapping single calls in an
 * ExportInstallSystem table, after which the error text, the output's bytes and the log are
 * compared. The last tests cover copying a source PDF, including one whose page tree miscounts its
 * pages.
 */
#include "ZyvOCRHelper/export/output_staging.h"

#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include "ZyvOCRHelper/export/export_cancellation.h"
#include "ZyvOCRHelper/protocol/helper_log.h"
#include "base/fs/file_error.h"
#include "base/tempfile/tempfile.h"
#include "platform/pdfkit/document.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
using testing::errorOf;

// A path that does not open reads as an empty string, so comparing with "" cannot tell an absent
// file from an empty one; absence is checked through the file system instead.
std::string readBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the next line looks at it. It opens through links: writing to a symbolic link changes its
// target.
void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string pdfOfPages(int pages) { return testing::textDocument(pages).build(); }

// Cancellation raised for one test and cleared afterwards.
struct CancellationRequested {
  // The flag is global, so a test that raised it without lowering it would cancel the
  // installations that follow. Tying it to a scope also lowers it when a failed ASSERT returns
  // early.
  CancellationRequested() { exportTerminationRequested.store(1); }
  ~CancellationRequested() { exportTerminationRequested.store(0); }
};

class OutputStaging : public ::testing::Test {
 protected:
  // Every test starts uncancelled, whatever the one before it left in the global flag.
  void SetUp() override { exportTerminationRequested.store(0); }
  // Declared before output_, whose initialiser needs it: members are initialised in declaration
  // order.
  base::tempfile::TempDir folder_ = base::tempfile::TempDir::create("staging-test");
  fs::path output_ = folder_ / "out.pdf";
  // Two pages, so an expected count of 2 accepts the staged file and 3 refuses it.
  std::string staged_ = pdfOfPages(2);

  // A staging location beside the output holding the two-page PDF.
  ExportStagingLocation stage() {
    // The folder is not removed here. The caller wraps cleanupDirectoryURL in an
    // ExportStagingCleanup, declared after the location it cleans.
    ExportStagingLocation location = createExportStagingLocation(output_);
    writeBytes(location.fileURL, staged_);
    return location;
  }
};

TEST_F(OutputStaging, StagingFolderIsPrivateAndBesideTheOutput) {
  const ExportStagingLocation location = createExportStagingLocation(output_);
  // Sharing the output's parent keeps staging on the same file system in the ordinary case, which
  // rename needs in order to replace the output in one step.
  EXPECT_EQ(location.cleanupDirectoryURL.parent_path(), folder_.path());
  EXPECT_EQ(location.cleanupDirectoryURL.filename().string().front(), '.');
  EXPECT_EQ(location.fileURL, location.cleanupDirectoryURL / "export.pdf");
  struct stat info {};
  ASSERT_EQ(::stat(location.cleanupDirectoryURL.c_str(), &info), 0);
  // The mask drops the file-type bits of st_mode and leaves the permissions: 0700 lets the owner
  // in and nobody else.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // With a file inside, the clean-up has to remove a folder that is not empty, which a plain rmdir
  // would refuse.
  writeBytes(location.fileURL, "x");
  { ExportStagingCleanup cleanup(location.cleanupDirectoryURL); }
  EXPECT_FALSE(fs::exists(location.cleanupDirectoryURL));
}

TEST_F(OutputStaging, StagingFallsBackToThePrivateTemporaryFolderAndLogsIt) {
  // TMPDIR points into the fixture's folder, so the fallback location can be predicted and
  // disappears with the fixture.
  const testing::ScopedEnv env({{"TMPDIR", folder_.path().string()}});
  ::testing::internal::CaptureStderr();
  // The parent "missing" does not exist, so no staging folder can be made beside the output. The
  // call must still return a usable location rather than throw.
  const ExportStagingLocation location = createExportStagingLocation(folder_ / "missing" / "out.pdf");
  const std::string log = ::testing::internal::GetCapturedStderr();
  const ExportStagingCleanup cleanup(location.cleanupDirectoryURL);
  EXPECT_EQ(location.cleanupDirectoryURL.parent_path(), folder_.path());
  // rfind with start position 0 can match only at the beginning, which makes this a prefix test;
  // the rest of the name is left open.
  EXPECT_EQ(location.cleanupDirectoryURL.filename().string().rfind("zyvocr-export-install-", 0), 0u);
  struct stat info {};
  ASSERT_EQ(::stat(location.cleanupDirectoryURL.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // The trace is read once at start-up: these hold when the binary runs with ZYV_HELPER_LOG=1.
  if (helperLogEnabled()) {
    EXPECT_NE(log.find("\"message\":\"item-replacement-directory-unavailable\""), std::string::npos) << log;
    // The log is JSON with its slashes escaped, so the path is looked for as missing\/out.pdf.
    EXPECT_NE(log.find("missing\\/out.pdf"), std::string::npos) << log;
  }
}

TEST_F(OutputStaging, ValidationCountsPagesAndReadsTheFirstAndLast) {
  const fs::path file = folder_ / "v.pdf";
  writeBytes(file, staged_);
  const TemporaryPdfValidation two = validateTemporaryPdf(file, 2);
  EXPECT_EQ(two.actualPageCount, 2);
  EXPECT_TRUE(two.firstPageReadable && two.lastPageReadable);
  EXPECT_EQ(two.fileSize, staged_.size());
  EXPECT_TRUE(two.isValid());

  // The file still has two pages, but the last page looked for is the expected third one. The
  // first page therefore reads, the last does not, and the file is refused.
  const TemporaryPdfValidation three = validateTemporaryPdf(file, 3);
  EXPECT_TRUE(three.firstPageReadable);
  EXPECT_FALSE(three.lastPageReadable);
  EXPECT_FALSE(three.isValid());

  writeBytes(file, "not a pdf");
  const TemporaryPdfValidation broken = validateTemporaryPdf(file, 1);
  // A file that cannot be parsed has no page count at all, rather than 0. Otherwise it could pass
  // for a PDF without pages when 0 is expected.
  EXPECT_FALSE(broken.actualPageCount.has_value());
  EXPECT_FALSE(broken.firstPageReadable || broken.lastPageReadable);
  EXPECT_FALSE(isValidTemporaryPdf(file, 1));
  // Expecting 0 pages does not excuse a missing file; its size is empty too, not 0.
  EXPECT_FALSE(isValidTemporaryPdf(folder_ / "absent.pdf", 0));
  EXPECT_FALSE(validateTemporaryPdf(folder_ / "absent.pdf", 0).fileSize.has_value());

  // An expected count of 0 accepts a PDF without pages.
  testing::PdfFixtureBuilder empty;
  empty.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  empty.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  writeBytes(file, empty.build());
  EXPECT_TRUE(isValidTemporaryPdf(file, 0));
}

TEST_F(OutputStaging, RenameReplacesAnyExistingEntryAtomically) {
  const fs::path other = folder_ / "other.pdf";
  // Each entry prepares the output path in another state. In the two link cases the old bytes live
  // under a second name, which shows whether the installation replaced the directory entry or
  // wrote through it.
  const std::vector<std::pair<std::string, std::function<void()>>> outputs = {
      {"absent", [] {}},
      {"regular file", [&] { writeBytes(output_, "old contents"); }},
      {"hard link", [&] {
         writeBytes(other, "old contents");
         fs::create_hard_link(other, output_);
       }},
      {"symbolic link", [&] {
         writeBytes(other, "old contents");
         fs::create_symlink(other, output_);
       }},
  };
  for (const auto& [name, makeOutput] : outputs) {
    SCOPED_TRACE(name);
    // fs::remove deletes a symbolic link itself, not its target, and a missing path is no error,
    // so the first round needs no special case.
    fs::remove(output_);
    fs::remove(other);
    makeOutput();
    const ExportStagingLocation location = stage();
    const ExportStagingCleanup cleanup(location.cleanupDirectoryURL);
    // errorOf turns the outcome into text, with "(no error)" standing for a call that threw
    // nothing.
    EXPECT_EQ(errorOf([&] { installTemporaryExport(location.fileURL, output_, 2); }), "(no error)");
    EXPECT_FALSE(fs::is_symlink(output_));
    EXPECT_EQ(readBytes(output_), staged_);
    // The other name of a hard link, and the target of a link, keep the old bytes.
    if (fs::exists(other)) {
      EXPECT_EQ(readBytes(other), "old contents");
    }
    // A successful rename moves the staged file away. The in-place route tested further down
    // copies it and leaves it behind.
    EXPECT_FALSE(fs::exists(location.fileURL));
  }
}

TEST_F(OutputStaging, AnInvalidStagedFileOrCancellationLeavesTheOutputUntouched) {
  writeBytes(output_, "old contents");
  {
    const ExportStagingLocation location = stage();
    const ExportStagingCleanup cleanup(location.cleanupDirectoryURL);
    // The staged PDF is intact but has two pages, not three. Validation comes before the output is
    // touched, so the old contents survive.
    EXPECT_EQ(errorOf([&] { installTemporaryExport(location.fileURL, output_, 3); }),
              "Could not write PDF output: " + output_.string() + ".");
    // The header alone looks like a PDF; with nothing behind it no page can be read, and the
    // message is the same as for a wrong count.
    writeBytes(location.fileURL, "%PDF-1.7 truncated");
    EXPECT_EQ(errorOf([&] { installTemporaryExport(location.fileURL, output_, 2); }),
              "Could not write PDF output: " + output_.string() + ".");
  }
  {
    const ExportStagingLocation location = stage();
    const ExportStagingCleanup cleanup(location.cleanupDirectoryURL);
    // The staged file is valid here and the count matches, which leaves the flag as the sole
    // reason to stop. It is lowered when the block ends.
    const CancellationRequested cancelled;
    EXPECT_EQ(errorOf([&] { installTemporaryExport(location.fileURL, output_, 2); }), "PDF export was cancelled.");
  }
  EXPECT_EQ(readBytes(output_), "old contents");
}

// What the output path holds after a failed or successful installation.
enum class After { absent, empty, original, staged };

// One row of the failure table: the state of the output, the calls to replace, and the message and
// output state expected afterwards.
struct InstallCase {
  std::string name;
  // The output before installing: nothing, "" (empty file), text, or a link.
  enum class Output { absent, empty, nonEmpty, hardLink, symbolicLink } output;
  // Receives a fresh copy of the standard calls and overwrites some of them; calls it leaves alone
  // reach the real system.
  std::function<void(ExportInstallSystem&)> breakCalls;
  std::string message;  // after "Could not install PDF output at <path>: "; empty for success
  After after;
};

// Behaves like a failing system call, with the reason in errno and -1 as the result, so the
// replacements can return it directly.
int failWith(int error) {
  errno = error;
  return -1;
}

TEST_F(OutputStaging, FailureTableOfTheInstallation) {
  const std::string io = base::fs::errnoText(EIO);
  // Gives a breakCalls function whose rename fails with the chosen error. EPERM and EACCES lead to
  // writing in place, whereas EXDEV is reported as a failure.
  const auto refuseRename = [](int error) {
    return [error](ExportInstallSystem& system) {
      system.rename = [error](const char*, const char*) { return failWith(error); };
    };
  };
  // The failures of the in-place route can only be reached once rename has been refused, so this
  // refuses it with EPERM before applying the further change.
  const auto refuseRenameAnd = [&](std::function<void(ExportInstallSystem&)> more) {
    return [refuseRename, more](ExportInstallSystem& system) {
      refuseRename(EPERM)(system);
      more(system);
    };
  };
  // The rows pin down one rule: without rename, only an absent or empty regular output is written.
  // Anything with contents or a second name is refused and kept. When the writing fails, an output
  // created by the installation is removed again, and one that was empty before is left empty.
  const std::vector<InstallCase> cases = {
      {"cross-device rename is no reason to copy", InstallCase::Output::nonEmpty, refuseRename(EXDEV),
       base::fs::errnoText(EXDEV) + ".", After::original},
      {"refused rename, absent output: created in place", InstallCase::Output::absent, refuseRename(EPERM), "",
       After::staged},
      {"refused rename, empty output: filled in place", InstallCase::Output::empty, refuseRename(EACCES), "",
       After::staged},
      {"refused rename, output not empty", InstallCase::Output::nonEmpty, refuseRename(EPERM),
       "The selected PDF already exists and could not be replaced atomically. Its original contents were preserved.",
       After::original},
      {"refused rename, hard link", InstallCase::Output::hardLink, refuseRename(EPERM),
       "Could not safely replace the selected PDF because it is an alias or hard link.", After::original},
      {"refused rename, symbolic link", InstallCase::Output::symbolicLink, refuseRename(EPERM),
       "Could not open the selected PDF output: " + base::fs::errnoText(ELOOP) + ".", After::original},
      {"lstat fails", InstallCase::Output::empty,
       refuseRenameAnd([](ExportInstallSystem& s) { s.lstat = [](const char*, struct stat*) { return failWith(EIO); }; }),
       "Could not inspect the selected PDF output: " + io + ".", After::empty},
      {"staged file does not open", InstallCase::Output::absent, refuseRenameAnd([](ExportInstallSystem& s) {
         // The access mode tells the two opens apart: the staged file is opened read-only and
         // fails here, while other opens go through to the system.
         s.open = [](const char* path, int flags, mode_t mode) {
           return (flags & O_ACCMODE) == O_RDONLY ? failWith(EIO) : ::open(path, flags, mode);
         };
       }),
       "Could not read staged PDF output: " + io + ".", After::absent},
      {"output does not open", InstallCase::Output::empty, refuseRenameAnd([](ExportInstallSystem& s) {
         // The mirror image of the row above: the write-only open is the output's, so reading the
         // staged file still works.
         s.open = [](const char* path, int flags, mode_t mode) {
           return (flags & O_ACCMODE) == O_WRONLY ? failWith(EIO) : ::open(path, flags, mode);
         };
       }),
       "Could not open the selected PDF output: " + io + ".", After::empty},
      {"fstat fails on a created output", InstallCase::Output::absent,
       refuseRenameAnd([](ExportInstallSystem& s) { s.fstat = [](int, struct stat*) { return failWith(EIO); }; }),
       "Could not inspect the selected PDF output: " + io + ".", After::absent},
      {"truncation fails", InstallCase::Output::empty,
       refuseRenameAnd([](ExportInstallSystem& s) { s.ftruncate = [](int, off_t) { return failWith(EIO); }; }),
       "Could not prepare the selected PDF output: " + io + ".", After::empty},
      {"read of the staged file fails", InstallCase::Output::absent,
       refuseRenameAnd([](ExportInstallSystem& s) { s.read = [](int, void*, size_t) -> ssize_t { return failWith(EIO); }; }),
       "Could not read staged PDF output: " + io + ".", After::absent},
      {"write fails on an empty output", InstallCase::Output::empty, refuseRenameAnd([](ExportInstallSystem& s) {
         // Half of the bytes land before the failure; the output is emptied again.
         s.write = [calls = std::make_shared<int>(0)](int fd, const void* buffer, size_t count) -> ssize_t {
           // The counter sits behind a shared pointer because the closure is const when called and
           // may be copied by std::function. The first call writes count / 2 bytes, and the
           // request for the remainder then fails with EIO.
           if ((*calls)++ == 0) return ::write(fd, buffer, count / 2);
           return failWith(EIO);
         };
       }),
       "Could not write the selected PDF output: " + io + ".", After::empty},
      {"write fails on a created output", InstallCase::Output::absent,
       refuseRenameAnd([](ExportInstallSystem& s) { s.write = [](int, const void*, size_t) -> ssize_t { return failWith(ENOSPC); }; }),
       "Could not write the selected PDF output: " + base::fs::errnoText(ENOSPC) + ".", After::absent},
      {"write of zero bytes", InstallCase::Output::empty,
       refuseRenameAnd([](ExportInstallSystem& s) { s.write = [](int, const void*, size_t) -> ssize_t { return 0; }; }),
       "Could not write the selected PDF output.", After::empty},
      {"interrupted write and fsync are retried", InstallCase::Output::absent, refuseRenameAnd([](ExportInstallSystem& s) {
         s.write = [calls = std::make_shared<int>(0)](int fd, const void* buffer, size_t count) -> ssize_t {
           // EINTR is no failure: the first call is interrupted, the second writes, and the output
           // must hold the staged bytes exactly once.
           if ((*calls)++ == 0) return failWith(EINTR);
           return ::write(fd, buffer, count);
         };
         s.fsync = [calls = std::make_shared<int>(0)](int fd) { return (*calls)++ == 0 ? failWith(EINTR) : ::fsync(fd); };
       }),
       "", After::staged},
      {"fsync fails", InstallCase::Output::absent, refuseRenameAnd([](ExportInstallSystem& s) {
         s.fsync = [](int) { return failWith(EIO); };
       }),
       "Could not finish writing the selected PDF output: " + io + ".", After::absent},
      {"cancellation during the copy", InstallCase::Output::empty, refuseRenameAnd([](ExportInstallSystem& s) {
         s.write = [](int fd, const void* buffer, size_t count) {
           // The write itself succeeds, so the cancellation has to be noticed after it; the bytes
           // already written are then taken out of the output.
           exportTerminationRequested.store(1);
           return ::write(fd, buffer, count);
         };
       }),
       "PDF export was cancelled.", After::empty},
      {"interrupted write after cancellation", InstallCase::Output::absent, refuseRenameAnd([](ExportInstallSystem& s) {
         s.write = [](int, const void*, size_t) -> ssize_t {
           // Every write is interrupted. Retrying without looking at the flag would never end, so
           // the flag has to be checked before each retry.
           exportTerminationRequested.store(1);
           return failWith(EINTR);
         };
       }),
       "PDF export was cancelled.", After::absent},
  };

  const fs::path other = folder_ / "other.pdf";
  for (const InstallCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Two of the rows raise the flag from inside a write.
    exportTerminationRequested.store(0);
    fs::remove(output_);
    fs::remove(other);
    switch (c.output) {
      case InstallCase::Output::absent: break;
      case InstallCase::Output::empty: writeBytes(output_, ""); break;
      case InstallCase::Output::nonEmpty: writeBytes(output_, "old contents"); break;
      case InstallCase::Output::hardLink:
        // The linked file is empty, so the refusal comes from the link and not from existing
        // contents.
        writeBytes(other, "");
        fs::create_hard_link(other, output_);
        break;
      case InstallCase::Output::symbolicLink:
        writeBytes(other, "");
        fs::create_symlink(other, output_);
        break;
    }
    // Read through links, and "" when there is no output; After::original compares with it.
    const std::string before = fs::exists(output_) ? readBytes(output_) : "";
    const ExportStagingLocation location = stage();
    const ExportStagingCleanup cleanup(location.cleanupDirectoryURL);
    // Built anew for each row, so a replaced call does not carry over to the next one.
    ExportInstallSystem system = ExportInstallSystem::standard();
    c.breakCalls(system);

    ::testing::internal::CaptureStderr();
    const std::string error = errorOf([&] { installTemporaryExport(location.fileURL, output_, 2, system); });
    const std::string log = ::testing::internal::GetCapturedStderr();
    exportTerminationRequested.store(0);

    if (c.message.empty()) {
      EXPECT_EQ(error, "(no error)");
      // The fallback is logged exactly when the helper log is switched on, so the row passes in
      // either setting.
      EXPECT_EQ(log.find("pdf-export-exact-destination-fallback") != std::string::npos, helperLogEnabled()) << log;
      // The staged file is copied, not moved: it stays for the caller's clean-up.
      EXPECT_TRUE(fs::exists(location.fileURL));
    } else {
      EXPECT_EQ(error, "Could not install PDF output at " + output_.string() + ": " + c.message);
      EXPECT_EQ(log.find("pdf-export-exact-destination-fallback"), std::string::npos) << log;
    }
    switch (c.after) {
      // symlink_status looks at the entry itself. Plain fs::exists follows links and would report
      // a dangling link as absent.
      case After::absent: EXPECT_FALSE(fs::exists(fs::symlink_status(output_))); break;
      case After::empty: EXPECT_EQ(readBytes(output_), ""); break;
      case After::original:
        EXPECT_EQ(readBytes(output_), before);
        // Equal bytes are not enough: a symbolic link must still be one, and a regular file must
        // not have become one.
        EXPECT_EQ(fs::is_symlink(output_), c.output == InstallCase::Output::symbolicLink);
        break;
      case After::staged: EXPECT_EQ(readBytes(output_), staged_); break;
    }
  }
}

TEST_F(OutputStaging, CopyingAnUnchangedSource) {
  const fs::path source = folder_ / "source.pdf";
  writeBytes(source, staged_);
  writeBytes(output_, "old contents");
  copyPdfPreservingSource(SourceFile::open(source), output_);
  EXPECT_EQ(readBytes(output_), staged_);
  // No staging folder is left behind.
  int entries = 0;
  // The iterator also lists names starting with a dot, so a forgotten staging folder would raise
  // the count above the two PDFs.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_.path())) ++entries;
  EXPECT_EQ(entries, 2);

  // The output already is the source.
  copyPdfPreservingSource(SourceFile::open(source), folder_ / "." / "source.pdf");
  // The "." makes the two paths differ as text though they name one file, and the source must come
  // through with its bytes intact.
  EXPECT_EQ(readBytes(source), staged_);

  const fs::path broken = folder_ / "broken.pdf";
  writeBytes(broken, "not a pdf");
  writeBytes(output_, "old contents");
  // The message names the source, not the output, and the output keeps its old contents.
  EXPECT_EQ(errorOf([&] { copyPdfPreservingSource(SourceFile::open(broken), output_); }), "PDF file invalid: " + broken.string() + ".");
  EXPECT_EQ(readBytes(output_), "old contents");
}

// A source whose page tree miscounts its pages used to be copied byte for byte, so the output
// claimed billions of pages, or none; it is written rewritten, counting the pages it has.
TEST_F(OutputStaging, CopyingASourceWhosePageCountsAreWrongRewritesTheTree) {
  // Both pages share content stream 9 and differ only in nothing but their object number, so the
  // page tree is what matters here.
  const auto page = [](int parent) {
    return "<< /Type /Page /Parent " + std::to_string(parent) +
           " 0 R /MediaBox [0 0 200 200] /Resources << >> /Contents 9 0 R >>";
  };
  testing::PdfFixtureBuilder nested;
  nested.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  nested.object(2, "<< /Type /Pages /Kids [4 0 R] /Count 2 /Rotate 90 >>");
  // The root's /Count of 2 is right and this node's 7 is wrong for its two kids, so checking the
  // root alone would not find the error.
  nested.object(4, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 7 >>");
  nested.object(5, page(4)).object(6, page(4)).stream(9, "", "0 0 m 10 10 l S");
  struct Case {
    std::string what;
    std::string bytes;
    int pages;
  };
  const Case cases[] = {
      {"count-huge", readBytes(testing::testData("review/hostile/count-huge.pdf")), 1},
      {"count-negative", readBytes(testing::testData("review/hostile/count-negative.pdf")), 1},
      {"an inner node that miscounts", nested.build(), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path source = folder_ / "source.pdf";
    writeBytes(source, c.bytes);
    copyPdfPreservingSource(SourceFile::open(source), output_);
    QPDF written;
    // Keeps warnings off the console; they are still recorded, and anyWarnings below sees them.
    written.setSuppressWarnings(true);
    written.processFile(output_.c_str());
    // The stored number is compared first, then the number of pages found by walking the tree;
    // both must agree with the case.
    EXPECT_EQ(written.getRoot().getKey("/Pages").getKey("/Count").getIntValue(), c.pages);
    std::vector<QPDFObjectHandle> pages = written.getAllPages();
    EXPECT_EQ(pages.size(), static_cast<std::size_t>(c.pages));
    EXPECT_FALSE(written.anyWarnings());
    // Attributes the pages inherited stay theirs.
    if (c.pages == 2) {
      // getKey reads the page's own dictionary and does not look at its parents, so the 90 set on
      // the root must have been written onto the page.
      EXPECT_EQ(pages.front().getKey("/Rotate").getIntValue(), 90);
    }
    EXPECT_EQ(platform::pdfkit::Document::open(output_).numberOfPages(), c.pages);
  }
}

}  // namespace
}  // namespace zyvocr
