// The page session as the desktop app drives it: one answer line per request line until the input
// ends, failures answered in place, and exit status 0.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/hash/sha256.h"
#include "base/json/json.h"
#include "platform/pdfkit/testing/pdf_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;

// One line: the session reads one request per line.
const std::string kSettings = zyvocr::testing::sampleSettingsJSON();

// Cuts standard output at each line feed and parses the pieces in order, so an answer's index is
// its position in the output. A last piece without a line feed fails the test and is dropped
// instead of parsed, and empty text gives an empty list.
std::vector<base::json::Value> answerLines(const std::string& text) {
  std::vector<base::json::Value> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    EXPECT_NE(end, std::string::npos) << "every answer ends with a line feed";
    if (end == std::string::npos) break;
    out.push_back(base::json::parse(text.substr(start, end - start)));
    start = end + 1;
  }
  return out;
}

TEST(PageSessionCommand, AnswersEveryLineInOrderUntilTheInputEnds) {
  testing::ScratchDir scratch;
  // Resolved up front because the answers' paths are compared as text: a symbolic link in the
  // scratch path could make two spellings of one file differ.
  const fs::path root = fs::canonical(scratch.path());
  platform::pdfkit::testing::FixturePage page;
  page.content = "BT /F1 48 Tf 72 600 Td (HELLO WORLD) Tj ET";
  testing::writeFile(root / "doc.pdf", platform::pdfkit::testing::makePdf({page}));
  // Two calls differ only in request id and output file, so page, size limit and every other input
  // are equal. That is what makes the comparison of the two image hashes below meaningful.
  const auto renderLine = [&](const std::string& id, const std::string& output) {
    return base::json::encode(base::json::Value{{"version", 1},
                                                {"requestId", id},
                                                {"operation", "render"},
                                                {"sourceIdentity", ""},
                                                {"outputPath", (root / output).string()},
                                                {"retainImage", true},
                                                {"input", {{"path", (root / "doc.pdf").string()}, {"maxLongEdge", 400}}}});
  };
  testing::RunOptions options;
  options.args = {"page-session"};
  options.timeout = std::chrono::seconds(120);
  // Six lines that mix endings: a wrong version, a line holding only a carriage return, two
  // renders, a layout and a reset that the end of input closes. The layout splices the settings
  // object in as a value, so the brace after it closes the request.
  options.stdinBytes = std::string(R"({"version":2,"requestId":"a","operation":"reset"})") + "\n" +  //
                       "\r\n" +                                                                      //
                       renderLine("one", "a.png") + "\r\n" +                                         //
                       renderLine("two", "b.png") + "\n" +                                           //
                       R"({"version":1,"requestId":"lay","operation":"layout","imageToken":"stale","settings":)" +
                       kSettings + "}\n" +  //
                       R"({"version":1,"requestId":"last","operation":"reset"})";  // no terminator
  const auto r = testing::runProgram(testing::binaryDir() / "ZyvOCRHelper" / "ZyvOCRHelper", options);
  EXPECT_EQ(r.exitStatus, 0) << r.stderrText;
  const auto answers = answerLines(r.stdoutText);
  // Stops the test on a wrong count, because the checks below index up to answers[5].
  ASSERT_EQ(answers.size(), 6u) << r.stdoutText;
  // A request refused for its version still gets its own id back.
  EXPECT_EQ(answers[0]["requestId"], "a");
  EXPECT_EQ(answers[0]["error"], "Unsupported page-session protocol version.");
  // The blank line has no id to echo, so its failure carries a fixed one, and the session goes on
  // to the renders.
  EXPECT_EQ(answers[1]["requestId"], "invalid-request");
  EXPECT_EQ(answers[1]["kind"], "failure");
  for (const auto& [i, output] : {std::pair{std::size_t{2}, "a.png"}, std::pair{std::size_t{3}, "b.png"}}) {
    EXPECT_EQ(answers[i]["kind"], "render");
    EXPECT_EQ(answers[i]["render"]["path"], (root / output).string());
    // Hashes the file on disk after the program has ended, so the reported hash must describe the
    // finished output.
    EXPECT_EQ(answers[i]["imageSha256"], base::hash::sha256HexOfFile(root / output));
  }
  // The same unchanged page gives the same bytes.
  EXPECT_EQ(answers[2]["imageSha256"], answers[3]["imageSha256"]);
  // A layout is answered in place: the token it names was never handed out.
  EXPECT_EQ(answers[4], (base::json::Value{{"version", 1},
                                           {"requestId", "lay"},
                                           {"kind", "failure"},
                                           {"error", "Page-session image token is no longer available."}}));
  // The request without a line feed is answered too. Comparing whole objects also rejects any
  // extra field.
  EXPECT_EQ(answers[5], (base::json::Value{{"version", 1}, {"requestId", "last"}, {"kind", "reset"}}));
}

}  // namespace
}  // namespace zyvocr
