// The office branch against a fake LibreOffice on a test PATH: its command line, the search for
// its PDF, its failures, the time-out that stops its whole process group, and the probes.
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/process/process.h"
#include "quorrel/conversion/conversion.h"
#include "quorrel/error/error.h"
#include "tests/support/scoped_env.h"
#include "tests/support/testdata.h"

namespace quorrel::conversion {
namespace {

// Records its arguments one a line in $FAKE_LO_ARGS, then acts as $FAKE_LO_MODE says.
constexpr const char* kFakeLibreOffice = R"(#!/bin/sh
for a in "$@"; do printf '%s\n' "$a"; done > "$FAKE_LO_ARGS"
case "$FAKE_LO_MODE" in
  report) : > "$7/REPORT.PDF" ;;
  fail) printf boom >&2; exit 1 ;;
  hang) printf '%s\n' $$ > "$FAKE_LO_PID"; /bin/sleep 60 & wait ;;
esac
exit 0
)";

// The mode bits matter as much as the text: the fake has to be runnable to be found on PATH, and
// it is started through its own "#!/bin/sh" line.
void write_executable(const std::filesystem::path& path, const std::string& text) {
  zyvocr::testing::writeFile(path, text);
  ::chmod(path.c_str(), 0755);
}

// getline drops the line ends, so a closing newline adds no empty entry: "a\nb\n" gives two
// strings. The fake writes one argument a line, so the size of the result is the argument count as
// long as no argument holds a newline.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Lists whatever lies directly in the folder, files included, in no particular order. The callers
// compare the result with one name or none, so the order cannot matter.
std::vector<std::string> folders_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

// A PATH holding `which` and, unless `with_office` is off, the fake under the name "libreoffice".
struct FakePath {
  zyvocr::testing::ScratchDir bin;
  explicit FakePath(bool with_office = true) {
    // `which` is looked up before the tests put `bin` on PATH, so a FakePath has to be built ahead
    // of the ScopedEnv that uses it.
    std::filesystem::create_symlink(*zyvocr::base::process::findProgram("which"), bin / "which");
    if (with_office) write_executable(bin / "libreoffice", kFakeLibreOffice);
  }
};

// One run of the fake: `mode` reaches it as $FAKE_LO_MODE, `password` goes to convert_to_pdf, and
// a non-empty `error` is the whole text the exception must carry.
struct OfficeCase {
  std::string name;
  std::string mode;
  std::optional<std::string> password;
  std::string error;  // empty: converts, and REPORT.PDF is found
};

// Every case converts the same input in the same folders, so each must leave `tmp` empty for the
// next. The fake records its arguments outside `tmp`, which keeps the listings of `tmp` down to
// what the conversion itself makes.
TEST(OfficeConversion, FakeLibreOffice) {
  FakePath path;
  zyvocr::testing::ScratchDir work;
  // The space must turn into %20 in the profile's URL, while --outdir takes the plain path.
  const std::filesystem::path tmp = work / "tmp dir";
  std::filesystem::create_directory(tmp);
  zyvocr::testing::writeFile(work / "-report.docx", "fake");
  // A relative name that starts with "-": LibreOffice must get it absolute.
  const std::string input = std::filesystem::relative(work / "-report.docx").string();
  zyvocr::testing::ScopedEnv env({{"PATH", path.bin.path().string()},
                                  {"TMPDIR", tmp.string()},
                                  {"FAKE_LO_ARGS", (work / "args").string()}});
  // "quiet" matches no branch of the fake's case statement, so the script exits with 0 and writes
  // no PDF. "fail" puts "boom" on standard error and exits with 1.
  const std::vector<OfficeCase> cases{
      {"converts", "report", std::nullopt, ""},
      {"with a password", "report", "pw", ""},
      {"no PDF written", "quiet", std::nullopt,
       "conversion error: LibreOffice conversion succeeded but output PDF not found"},
      {"fails", "fail", "secret", "conversion error: Command failed: boom"},
  };
  for (const OfficeCase& c : cases) {
    SCOPED_TRACE(c.name);
    zyvocr::testing::ScopedEnv mode({{"FAKE_LO_MODE", c.mode}});
    if (c.error.empty()) {
      const ConversionResult result = convert_to_pdf(input, c.password);
      // The input's stem is "-report", so a path ending in REPORT.PDF can only come from searching
      // the output folder, with the extension matched in either case.
      EXPECT_EQ(std::filesystem::path(result.pdf_path), result.temp_dir->path() / "REPORT.PDF");
      EXPECT_EQ(result.extension, "docx");
      const std::vector<std::string> args = lines_of(zyvocr::testing::readFile(work / "args"));
      // The profile option, six fixed arguments and the input make 8; a password adds --infilter
      // before the input, which makes 9. This is an ASSERT because the indexing below would run
      // past the end of a shorter list.
      ASSERT_EQ(args.size(), c.password ? 9u : 8u);
      const std::string profile =
          "-env:UserInstallation=file://" + std::filesystem::absolute(work.path()).string() + "/tmp%20dir/";
      // Only the start is compared, since the profile folder's name ends in random characters.
      // rfind with position 0 can match nowhere but at 0, which makes it a starts-with test.
      EXPECT_EQ(args[0].rfind(profile + "quorrel-lo-profile-", 0), 0u) << args[0];
      // These are arguments 1 to 6. The output folder, args[6], is $7 to the script because the
      // shell counts from 1, so a change to this order also moves where the fake writes.
      const std::vector<std::string> middle(args.begin() + 1, args.begin() + 7);
      EXPECT_EQ(middle, (std::vector<std::string>{"--headless", "--invisible", "--convert-to", "pdf", "--outdir",
                                                  result.temp_dir->path().string()}));
      if (c.password) {
        EXPECT_EQ(args[7], "--infilter=:" + *c.password);
      }
      EXPECT_EQ(args.back(), std::filesystem::absolute(input).string());
      // Only the output folder remains; the profile is gone.
      EXPECT_EQ(folders_in(tmp), std::vector<std::string>{result.temp_dir->path().filename()});
    } else {
      try {
        convert_to_pdf(input, c.password);
        ADD_FAILURE() << "converted";
      } catch (const error::QuorrelError& e) {
        EXPECT_EQ(e.what(), c.error);
      }
    }
    // `result` has gone out of scope by now, and a failed conversion must have cleaned up while
    // its exception was on the way out.
    EXPECT_EQ(folders_in(tmp), std::vector<std::string>{});
  }
}

TEST(OfficeConversion, FindingLibreOffice) {
  FakePath no_office(false);
  zyvocr::testing::ScopedEnv env({{"PATH", no_office.bin.path().string()}});
  try {
    // No a.docx exists here, yet the error expected is the one about the installation: the program
    // is looked for before the input matters.
    convert_office_document("a.docx", no_office.bin.path(), std::nullopt);
    ADD_FAILURE() << "converted";
  } catch (const error::QuorrelError& e) {
    EXPECT_STREQ(e.what(),
                 "conversion error: LibreOffice is not installed. Please install LibreOffice to convert office "
                 "documents. On macOS: brew install --cask libreoffice, On Ubuntu: apt-get install libreoffice, On "
                 "Windows: choco install libreoffice-fresh");
  }
  EXPECT_FALSE(is_command_available("libreoffice"));
  EXPECT_FALSE(is_command_available_windows("libreoffice"));  // no PowerShell here

  // The full paths are tried in order once no name is found: a plain file and a folder do not count.
  zyvocr::testing::ScratchDir apps;
  zyvocr::testing::writeFile(apps / "plain", "");
  std::filesystem::create_directory(apps / "folder");
  write_executable(apps / "soffice", "#!/bin/sh\n");
  const OfficeLocations locations{{"libreoffice", "soffice"},
                                  {(apps / "plain").string(), (apps / "folder").string(), (apps / "soffice").string()}};
  // Neither name is on this PATH, so the full paths get their turn, and the third is the first
  // runnable file among them.
  EXPECT_EQ(find_libre_office_command(locations), (apps / "soffice").string());

  // PATH still names the folder of `no_office` here, whose own `which` link lets this
  // constructor's lookup succeed. `no_office` has to stay alive, as the new link may lead through
  // the old one.
  FakePath office;
  zyvocr::testing::ScopedEnv with_office({{"PATH", office.bin.path().string()}});
  // A name found on PATH wins although apps/soffice would still do, and it comes back as the bare
  // name.
  EXPECT_EQ(find_libre_office_command(locations), "libreoffice");
}

// Processes of the killed group are gone once nothing of it answers a signal.
bool group_gone(pid_t group) {
  // Tries 200 times, 10 ms apart, so for about two seconds. Signal 0 delivers nothing and only
  // asks whether the group has a member; a killed process still counts as one until it is reaped,
  // so the first tries may find it.
  for (int i = 0; i < 200; ++i) {
    if (::kill(-group, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(OfficeConversion, ExecuteCommand) {
  FakePath path;
  zyvocr::testing::ScratchDir work;
  zyvocr::testing::ScopedEnv env({{"PATH", path.bin.path().string()},
                                  {"FAKE_LO_ARGS", (work / "args").string()},
                                  {"FAKE_LO_PID", (work / "pid").string()},
                                  {"FAKE_LO_MODE", "hang"}});
  try {
    execute_command("libreoffice", {"a", "b"}, 300);
    ADD_FAILURE() << "finished";
  } catch (const error::QuorrelError& e) {
    EXPECT_STREQ(e.what(), "conversion error: Command timed out after 300ms");
  }
  // The file holds the shell's own pid, which is also the group's id only if the command was
  // started as the leader of a new group. The background sleep shares that group, so stopping the
  // shell alone would leave it running and fail the check below.
  const pid_t group = std::stoi(zyvocr::testing::readFile(work / "pid"));
  EXPECT_TRUE(group_gone(group)) << "the sleeping child of the fake outlived the time-out";
  EXPECT_EQ(kOfficeConversionTimeoutMs, 120000u);

  // `which` prints the path of its own link in `bin`, so this shows that standard output is
  // returned with its closing newline.
  EXPECT_EQ(execute_command("which", {"which"}, 5000), (path.bin / "which").string() + "\n");
  try {
    // A program that cannot be started gives an Io error, unlike one that runs and fails, which
    // gives "Command failed" as above.
    execute_command("no-such-program", {}, 5000);
    ADD_FAILURE() << "started";
  } catch (const error::QuorrelError& e) {
    EXPECT_EQ(e.kind(), error::QuorrelError::Kind::Io);
  }
}

TEST(OfficeConversion, FindPdfInDir) {
  zyvocr::testing::ScratchDir dir;
  EXPECT_EQ(find_pdf_in_dir(dir.path()), std::nullopt);
  zyvocr::testing::writeFile(dir / "notes.txt", "");
  // A file named just "pdf" has no extension and must not count.
  zyvocr::testing::writeFile(dir / "pdf", "");
  EXPECT_EQ(find_pdf_in_dir(dir.path()), std::nullopt);
  zyvocr::testing::writeFile(dir / "Out.Pdf", "");
  EXPECT_EQ(find_pdf_in_dir(dir.path()), (dir / "Out.Pdf").string());
  try {
    find_pdf_in_dir(dir / "missing");
    ADD_FAILURE() << "listed";
  } catch (const error::QuorrelError& e) {
    EXPECT_STREQ(e.what(), "conversion error: cannot read output dir: No such file or directory (os error 2)");
  }
}

}  // namespace
}  // namespace quorrel::conversion
