// The "metadata" command as the desktop app runs it: a dropped folder tree with every kind of
// item becomes documents in file-browser order and failures with their exact messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "base/json/json.h"
#include "platform/imageio/encoders.h"
#include "platform/pdfkit/testing/pdf_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
using testing::ProgramResult;
using testing::RunOptions;

// Shared opening of the failures for a path that is missing or a folder that can't be listed. The
// tests append a second sentence that starts with its own space.
const std::string kAccess =
    "Could not access this file or folder. Make sure it is available on this Mac, then select it again using Open "
    "Files.";

fs::path helper() { return testing::binaryDir() / "ZyvOCRHelper" / "ZyvOCRHelper"; }

// Builds an opaque white image: setting every byte to 255 fills the alpha bytes as well as the
// colours. The tests look at the dimensions and never at the pixels.
std::string png(int width, int height) {
  auto bitmap = platform::imageio::Bitmap::create(width, height);
  for (auto& byte : bitmap->bytes()) byte = 255;
  std::string out;
  // The encoder hands its output over in pieces, so the callback appends to the string; assigning
  // would keep just the last piece.
  platform::imageio::encodePng(*bitmap, std::nullopt, [&](std::span<const std::uint8_t> piece) {
    out.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return true;
  });
  return out;
}


// Runs the helper once, with the request as JSON on standard input. A non-empty prefix is a
// launcher: its first element becomes the program, and the helper's own path turns into an
// argument.
ProgramResult runMetadata(const base::json::Value& request, bool log = false,
                          const std::vector<std::string>& prefix = {}) {
  RunOptions options;
  fs::path program = helper();
  if (!prefix.empty()) {
    program = prefix.front();
    options.args.assign(prefix.begin() + 1, prefix.end());
    // The helper's path has to follow the launcher's options and precede "metadata", giving for
    // example: setpriv --reuid=65534 ... ZyvOCRHelper metadata.
    options.args.push_back(helper().string());
  }
  options.args.push_back("metadata");
  options.stdinBytes = base::json::encode(request);
  // The variable gets an entry even when logging is off, with nullopt as its value. The first test
  // depends on that state, since it expects standard error to be empty.
  options.env.emplace("ZYV_HELPER_LOG", log ? std::optional<std::string>("1") : std::nullopt);
  options.timeout = std::chrono::seconds(60);
  return runProgram(program, options);
}

// GoogleTest constructs a new fixture for each test, so files written by one test are not in the
// tree of another.
class MetadataCommand : public ::testing::Test {
 protected:
  // The canonical root has no symbolic links in it, so the links in a tested path are just those a
  // test creates. Expected paths are compared as plain strings, and an unresolved link in the root
  // could make equal files look different.
  MetadataCommand() : root_(fs::canonical(scratch_.path())) {}
  // Creates missing parent folders first, so a test can write "drop/deep/er/page.tif.png" in one
  // call. Returns the absolute path.
  std::string write(const std::string& relative, const std::string& bytes) {
    fs::create_directories((root_ / relative).parent_path());
    testing::writeFile(root_ / relative, bytes);
    return at(relative);
  }
  // Joins the path without touching the disk, which lets tests name items that don't exist, such
  // as "missing.pdf".
  std::string at(const std::string& relative) const { return (root_ / relative).string(); }

  // Must stay declared before root_: members are initialised in declaration order, and root_ is
  // computed from this folder's path.
  testing::ScratchDir scratch_;
  fs::path root_;
};

// The listed files fall into three groups: those that open, those that fail on opening, and those
// left out silently. The silent ones are the dangling link, the linked folder inside "drop", and
// readme.txt as found by walking the folder; readme.txt fails once, because the request also names
// it directly.
TEST_F(MetadataCommand, AFolderTreeBecomesOrderedDocumentsAndFailures) {
  using platform::pdfkit::testing::makePdf;
  write("drop/p1.png", png(10, 20));
  write("drop/p10.png", png(10, 20));
  write("drop/p2.png", png(10, 20));
  write("drop/.hidden.png", png(4, 4));
  write("drop/deep/er/page.tif.png", png(3, 3));
  // Each inner pair of braces is one default page, so this file has two pages while empty.pdf
  // below has none.
  write("drop/doc.pdf", makePdf({{}, {}}));
  write("drop/empty.pdf", makePdf({}));
  write("drop/locked.pdf", testing::readFile(testing::testData("qpdf/enc-XI-R6,V5,U=view,O=master.pdf")));
  write("drop/readme.txt", "hello");
  write("drop/fake.jpg", "not an image at all");
  write("other/linked.png", png(8, 6));
  // A link to a file is listed under the link's own path. A link to a folder is not entered when
  // met inside "drop", but it is followed when requested directly, and its files then carry the
  // target's path: "folder-given" yields "other/linked.png".
  fs::create_symlink(root_ / "other/linked.png", root_ / "drop/link.png");
  fs::create_symlink(root_ / "other", root_ / "drop/folder-link");
  fs::create_symlink(root_ / "nowhere.png", root_ / "drop/dangling.png");
  fs::create_symlink(root_ / "other", root_ / "folder-given");

  // p2.png is requested twice, through its folder and by name, and must still give one document.
  const base::json::Value request = {
      {"paths", {at("drop"), at("drop/p2.png"), at("missing.pdf"), at("folder-given"), at("drop/readme.txt")}}};
  const ProgramResult r = runMetadata(request);
  ASSERT_EQ(r.exitStatus, 0) << r.stderrText;
  // Failed items are part of a successful answer: the exit status stays 0 and nothing goes to
  // standard error.
  EXPECT_EQ(r.stderrText, "");
  const auto l = testing::outputLines(r.stdoutText);
  ASSERT_EQ(l.size(), 1u);
  const auto response = base::json::parse(l[0]);

  // Numbers in names sort by value, so p2 comes before p10. A folder's own files precede those of
  // its subfolders, which puts deep/er/page.tif.png after p10.png although "deep" sorts before
  // "doc".
  const std::vector<std::pair<std::string, std::string>> expectedDocuments{
      {"drop/.hidden.png", "image"}, {"drop/doc.pdf", "pdf"},     {"drop/link.png", "image"},
      {"drop/p1.png", "image"},      {"drop/p2.png", "image"},    {"drop/p10.png", "image"},
      {"drop/deep/er/page.tif.png", "image"}, {"other/linked.png", "image"},
  };
  ASSERT_EQ(response["documents"].size(), expectedDocuments.size()) << l[0];
  std::set<std::string> ids;
  for (std::size_t i = 0; i < expectedDocuments.size(); ++i) {
    const auto& document = response["documents"][i];
    SCOPED_TRACE(expectedDocuments[i].first);
    EXPECT_EQ(document["path"], at(expectedDocuments[i].first));
    EXPECT_EQ(document["kind"], expectedDocuments[i].second);
    EXPECT_EQ(document["name"], fs::path(expectedDocuments[i].first).filename().string());
    const std::string id = document["id"];
    ids.insert(id);
    // An id has the length of a UUID written with hyphens, and its hexadecimal letters must be
    // upper case. The set built in this loop then shows that no two documents share an id.
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id.find_first_of("abcdef"), std::string::npos) << id;
  }
  EXPECT_EQ(ids.size(), expectedDocuments.size());
  // Index 1 is doc.pdf and index 7 is other/linked.png. The unequal sides 8 and 6 would reveal
  // swapped dimensions.
  EXPECT_EQ(response["documents"][1]["pageCount"], 2);
  EXPECT_EQ(response["documents"][1]["width"], 612);
  EXPECT_EQ(response["documents"][7]["width"], 8);
  EXPECT_EQ(response["documents"][7]["height"], 6);

  // Failures found while expanding the request come first, in request order: missing.pdf, then
  // readme.txt. Files that were found but could not be opened follow in document order: empty,
  // fake, locked.
  const std::vector<std::pair<std::string, std::string>> expectedFailures{
      {"missing.pdf", kAccess + " The file \u201Cmissing.pdf\u201D couldn\u2019t be opened because there is no such file."},
      {"drop/readme.txt", "This file type is not supported. Choose an image or PDF."},
      {"drop/empty.pdf",
       "This PDF has no readable pages. Check whether it opens in Preview, then save a new copy and try again."},
      {"drop/fake.jpg",
       "Could not open this image. If it is stored in the cloud, download it to this Mac and try again. Check whether "
       "it opens in Preview."},
      {"drop/locked.pdf", "This PDF is password-protected. Unlock it in Preview and save an unlocked copy, then try again."},
  };
  ASSERT_EQ(response["failures"].size(), expectedFailures.size()) << l[0];
  for (std::size_t i = 0; i < expectedFailures.size(); ++i) {
    SCOPED_TRACE(expectedFailures[i].first);
    EXPECT_EQ(response["failures"][i]["path"], at(expectedFailures[i].first));
    EXPECT_EQ(response["failures"][i]["message"], expectedFailures[i].second);
  }
}

// A long path list, as a folder of thousands of vanished files gives: the answer is the exact
// encoding of every document and failure, repeated and escaped paths included.
TEST_F(MetadataCommand, ALongPathListAnswersEveryPathExactly) {
  write("real.png", png(10, 20));
  write("notes.txt", "hello");
  const std::string noSuchFile = "\u201D couldn\u2019t be opened because there is no such file.";
  std::vector<std::string> paths;
  base::json::Value failures = base::json::Value::array();
  // For i = 9 the name is gone-""9.png, with 9 % 7 = 2 quotes. For i = 10 it has three x's and an
  // accented folder part, and the message then quotes just the last component, 10.png.
  for (int i = 0; i < 20000; ++i) {
    // Names of varying length and shape: escapes, non-ASCII text, a repeated path now and then.
    const std::string name = "gone-" + std::string(static_cast<std::size_t>(i % 7), i % 2 == 0 ? 'x' : '\"') +
                             (i % 5 == 0 ? "\u00E9t\u00E9/" : "") + std::to_string(i) + ".png";
    paths.push_back(at(name));
    failures.push_back({{"path", at(name)},
                        {"message", kAccess + " The file \u201C" + fs::path(name).filename().string() + noSuchFile}});
    // Twenty paths are sent a second time without a second expected failure, so a repeated path
    // must be reported once. With notes.txt that makes 20001 failures.
    if (i % 1000 == 0) paths.push_back(at(name));
  }
  paths.push_back(at("notes.txt"));
  failures.push_back({{"path", at("notes.txt")}, {"message", "This file type is not supported. Choose an image or PDF."}});
  paths.push_back(at("real.png"));

  const ProgramResult r = runMetadata({{"paths", paths}});
  ASSERT_EQ(r.exitStatus, 0) << r.stderrText;
  const auto l = testing::outputLines(r.stdoutText);
  ASSERT_EQ(l.size(), 1u);
  const auto documents = base::json::parse(l[0])["documents"];
  ASSERT_EQ(documents.size(), 1u);
  // The id differs from run to run, so it is copied from the answer; everything else is fixed in
  // advance.
  const base::json::Value expected = {
      {"documents",
       {{{"id", documents[0]["id"]}, {"path", at("real.png")}, {"name", "real.png"}, {"kind", "image"},
         {"pageCount", 1}, {"width", 10}, {"height", 20}}}},
      {"failures", failures}};
  // Comparing encoded text also checks escaping and key order. A plain truth check keeps a
  // mismatch from printing two strings with thousands of entries.
  EXPECT_TRUE(l[0] == base::json::encode(expected)) << "the answer differs from the expected encoding";
}

TEST_F(MetadataCommand, TheTraceFollowsInputsAndFiles) {
  write("mixed/a.png", png(5, 5));
  write("mixed/bad.pdf", "no pdf");
  const ProgramResult r = runMetadata({{"paths", {at("mixed"), at("gone.png")}}}, true);
  ASSERT_EQ(r.exitStatus, 0) << r.stderrText;
  std::vector<base::json::Value> events;
  for (const auto& line : testing::outputLines(r.stderrText)) {
    ASSERT_TRUE(line.starts_with("[zyvocr-helper] ")) << line;
    // The prefix "[zyvocr-helper] " is 16 characters long, including its final space; the rest of
    // the line is JSON.
    events.push_back(base::json::parse(line.substr(16)));
  }
  std::vector<std::string> names;
  for (const auto& e : events) names.push_back(e["message"]);
  // Both inputs are expanded before any file is opened. Events 2 to 5 belong to the folder, 6 to 8
  // to gone.png, 9 to 13 to a.png and 14 to 17 to bad.pdf.
  const std::vector<std::string> expected{
      "helper-command-started",          "metadata-request-started",  "metadata-expansion-started",
      "metadata-expansion-phase-started", "metadata-expansion-phase-started", "metadata-expansion-completed",
      "metadata-expansion-started",      "metadata-access-failed",    "metadata-expansion-failed",
      "metadata-file-started",           "metadata-file-phase-started", "metadata-file-phase-started",
      "metadata-file-phase-started",     "metadata-file-completed",   "metadata-file-started",
      "metadata-file-phase-started",     "metadata-file-phase-started", "metadata-file-failed",
      "metadata-request-completed",      "helper-command-completed",
  };
  // This must stop the test on a mismatch, because the checks below address events by position.
  ASSERT_EQ(names, expected);
  EXPECT_EQ(events[7]["outcome"], "not-found");
  EXPECT_EQ(events[7]["errorDomain"], "NSCocoaErrorDomain");
  EXPECT_EQ(events[7]["errorCode"], 260);
  EXPECT_EQ(events[8]["outcome"], "not-found");
  // bad.pdf counts as discovered: its content is not judged until it is opened.
  EXPECT_EQ(events[5]["discoveredFileCount"], 2);
  // The first event of a file knows nothing yet; later ones carry the facts and the kind.
  EXPECT_EQ(events[9]["cloudState"], "unknown");
  EXPECT_EQ(events[9]["phase"], "file-info");
  EXPECT_FALSE(events[9].contains("kind"));
  EXPECT_FALSE(events[9].contains("fileBytes"));
  EXPECT_EQ(events[13]["kind"], "image");
  EXPECT_EQ(events[13]["outcome"], "opened");
  EXPECT_EQ(events[13]["fileInfoAvailable"], true);
  EXPECT_EQ(events[13]["phase"], "image-details");
  EXPECT_EQ(events[17]["outcome"], "pdf-open-failed");
  EXPECT_EQ(events[17]["phase"], "pdf-open");
  // The two failures come from different stages: gone.png during expansion and bad.pdf on opening.
  EXPECT_EQ(events[18]["importedCount"], 1);
  EXPECT_EQ(events[18]["failureCount"], 2);
}

// Permission failures need an unprivileged run; as root the same run drops its privileges.
TEST_F(MetadataCommand, UnreadableItemsWithoutPrivileges) {
  std::vector<std::string> prefix;
  // Root can read files whatever their mode bits say, so the expected failures would not occur
  // without dropping to another user.
  if (::geteuid() == 0) {
    if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "setpriv is needed to drop root privileges";
    prefix = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  }
  write("shared/a.png", png(5, 5));
  write("shared/closed/b.png", png(5, 5));
  write("shared/secret.png", png(5, 5));
  ::chmod(at("shared/closed").c_str(), 0);
  ::chmod(at("shared/secret.png").c_str(), 0);
  ::chmod(root_.c_str(), 0755);
  ::chmod(at("shared").c_str(), 0755);
  // The root and "shared" were opened to everyone so that the unprivileged user can reach them.
  // The closed folder gets its permissions back right after the run, before an assertion can leave
  // the test, so its contents can be removed again.
  const ProgramResult r = runMetadata({{"paths", {at("shared")}}}, false, prefix);
  ::chmod(at("shared/closed").c_str(), 0755);
  ASSERT_EQ(r.exitStatus, 0) << r.stderrText;
  const auto response = base::json::parse(testing::outputLines(r.stdoutText).at(0));
  ASSERT_EQ(response["documents"].size(), 1u) << r.stdoutText;
  EXPECT_EQ(response["documents"][0]["path"], at("shared/a.png"));
  const std::string permission = " couldn\u2019t be opened because you don\u2019t have permission to view it.";
  ASSERT_EQ(response["failures"].size(), 2u) << r.stdoutText;
  // The closed folder fails while the request is expanded and so precedes secret.png, which fails
  // later. It also carries the access sentence in front, which the unreadable file does not.
  EXPECT_EQ(response["failures"][0]["path"], at("shared/closed"));
  EXPECT_EQ(response["failures"][0]["message"], kAccess + " The file \u201C" + "closed\u201D" + permission);
  // The file itself was found; it fails when it is read.
  EXPECT_EQ(response["failures"][1]["path"], at("shared/secret.png"));
  EXPECT_EQ(response["failures"][1]["message"], "The file \u201Csecret.png\u201D" + permission);
}

}  // namespace
}  // namespace zyvocr
