/*
 * Sends JSON request lines to one ZyvOCRPageSession and compares its JSON answers, using a small
 * generated PDF in a scratch directory. The fixture writes the PDF, builds render and layout
 * requests and passes them to the same session, so the open document, the kept image and the open
 * count carry over from one request to the next within a test. A render that retains its image
 * returns a token which a later layout spends, so the order of calls is part of what the tests
 * check.
 */
#include "ZyvOCRHelper/recognition/page_session.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ZyvOCRHelper/recognition/source_identity.h"
#include "base/hash/sha256.h"
#include "platform/pdfkit/testing/pdf_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
namespace json = base::json;
using platform::pdfkit::testing::FixturePage;
using platform::pdfkit::testing::makePdf;

// Pasted as raw JSON into layout requests, so it has to be one complete JSON value.
const std::string kSettings = zyvocr::testing::sampleSettingsJSON();

// Declaration order matters: the constructor builds source_ from root_ and root_ from scratch_.
// The session comes after scratch_ and is therefore destroyed before the directory it worked in.
// GoogleTest builds a new fixture for each test, so output numbers and open counts start again.
class PageSessionTest : public ::testing::Test {
 protected:
  PageSessionTest() : root_(fs::canonical(scratch_.path())), source_(root_ / "doc.pdf") { writeSource(2); }

  // The pages are identical copies. Calling this again with another count replaces the file under
  // the same path, which is how a test makes the source change under an open session.
  void writeSource(int pages) {
    FixturePage page;
    // 48-point text stays legible to the recogniser at a long edge of 300 pixels: 48 * 300 / 792
    // is about 18 pixels.
    page.content = "BT /F1 48 Tf 72 600 Td (HELLO WORLD) Tj ET";
    testing::writeFile(source_, makePdf(std::vector<FixturePage>(static_cast<std::size_t>(pages), page)));
  }

  json::Value answer(const std::string& line) { return session_.answer(line).toJSON(); }

  // pageIndex counts from zero. An empty identity sends no expectation about the source, so such a
  // render succeeds even after the file has changed.
  json::Value render(int pageIndex, bool retain, const std::string& identity = "", bool blank = false) {
    // The counter rises before use, giving out1.png and request id r1 first. Each render needs a
    // new name because the session refuses a path that already exists.
    const std::string output = (root_ / ("out" + std::to_string(++outputs_) + ".png")).string();
    json::Value request = {{"version", 1},        {"requestId", "r" + std::to_string(outputs_)},
                           {"operation", "render"}, {"sourceIdentity", identity},
                           {"outputPath", output},  {"retainImage", retain},
                           {"inspectBlank", blank},
                           {"input", {{"path", source_.string()}, {"pageIndex", pageIndex}, {"maxLongEdge", 300}}}};
    return answer(json::encode(request));
  }

  // The token goes into the JSON unescaped, so it must not contain quotes or backslashes.
  json::Value layout(const std::string& token) {
    return answer(R"({"version":1,"requestId":"l","operation":"layout","imageToken":")" + token +
                  R"(","settings":)" + kSettings + "}");
  }

  testing::ScratchDir scratch_;
  fs::path root_;
  fs::path source_;
  ZyvOCRPageSession session_;
  int outputs_ = 0;
};

TEST_F(PageSessionTest, RequestsThatCannotBeServedAreAnsweredWithFailures) {
  const std::string missing = "The data couldn\u2019t be read because it is missing.";
  const std::string format = "The data couldn\u2019t be read because it isn\u2019t in the correct format.";
  struct Case {
    std::string line;
    std::string requestId;
    std::string error;
  };
  // The answer echoes requestId whenever the line is an object holding it as a string, even an
  // empty one; otherwise it says invalid-request. Cases e and f use the same unknown token:
  // without settings the missing field is reported, and only with settings does the token itself
  // fail.
  const Case cases[] = {
      {"", "invalid-request", format},
      {"[1]", "invalid-request", format},
      {R"({"version":2,"requestId":"a","operation":"reset"})", "a", "Unsupported page-session protocol version."},
      {R"({"version":1,"requestId":"","operation":"reset"})", "", "Page-session requestId must not be empty."},
      {R"({"version":1,"requestId":7,"operation":"reset"})", "invalid-request", format},
      {R"({"requestId":"b","operation":"reset"})", "b", missing},
      {R"({"version":1,"requestId":"c","operation":"Render"})", "c", "Unsupported page-session operation."},
      {R"({"version":1,"requestId":"d","operation":"render"})", "d", missing},
      {R"({"version":1,"requestId":"e","operation":"layout","imageToken":"x"})", "e", missing},
      {R"({"version":1,"requestId":"f","operation":"layout","imageToken":"x","settings":)" + std::string(kSettings) +
           "}",
       "f", "Page-session image token is no longer available."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto a = answer(c.line);
    // Comparing whole objects also catches an extra field in a failure answer.
    EXPECT_EQ(a, (json::Value{{"version", 1}, {"requestId", c.requestId}, {"kind", "failure"}, {"error", c.error}}));
  }
  // A single space counts as a non-empty id, and reset does not mind an input of the wrong type.
  EXPECT_EQ(answer(R"({"version":1,"requestId":" ","operation":"reset","input":5})"),
            (json::Value{{"version", 1}, {"requestId", " "}, {"kind", "reset"}}));
}

TEST_F(PageSessionTest, RendersHashesAndLaysOutAKeptPageOnce) {
  const auto preview = render(0, false);
  ASSERT_EQ(preview["kind"], "render") << preview;
  EXPECT_FALSE(preview.contains("imageToken"));
  // The page is taller than wide, so maxLongEdge fixes the height.
  EXPECT_EQ(preview["render"]["height"], 300);
  EXPECT_EQ(preview["render"]["width"], 232);  // 612/792 of 300, rounded
  EXPECT_EQ(preview["requestId"], "r1");

  const auto kept = render(0, true, ZyvOCRSourceIdentity(source_).value, true);
  ASSERT_EQ(kept["kind"], "render") << kept;
  const std::string path = kept["render"]["path"];
  EXPECT_EQ(kept["imageSha256"], base::hash::sha256HexOfFile(path));
  EXPECT_EQ(kept["probablyBlank"], false);
  // Masking with perms::all leaves out the file type; the image must be readable and writable by
  // its owner alone.
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  // The same page drawn again gives the same bytes.
  const auto again = render(0, true);
  EXPECT_EQ(again["imageSha256"], kept["imageSha256"]);
  // Equal bytes still get a new token, so a token names one render and not its content.
  EXPECT_NE(again["imageToken"], kept["imageToken"]);
  // Three renders of an unchanged source share one opened document.
  EXPECT_EQ(session_.pdfOpenCount(), 1);

  // Only the newest kept image can be laid out, and only once.
  EXPECT_EQ(layout(kept["imageToken"])["error"], "Page-session image token is no longer available.");
  // A wrong token fails without using up the kept image, as the next layout shows.
  EXPECT_EQ(layout("wrong")["kind"], "failure");
  const auto page = layout(again["imageToken"]);
  ASSERT_EQ(page["kind"], "layout") << page;
  EXPECT_EQ(page["page"]["pageIndex"], 0);
  EXPECT_EQ(page["page"]["rotation"], 0);
  EXPECT_FALSE(page["page"].contains("hasVisualOcrEvidence"));
  EXPECT_NE(std::string(page["page"]["text"]).find("HELLO"), std::string::npos) << page;
  EXPECT_EQ(layout(again["imageToken"])["kind"], "failure");

  // A reset drops the kept image.
  const auto third = render(1, true);
  EXPECT_EQ(answer(R"({"version":1,"requestId":"z","operation":"reset"})")["kind"], "reset");
  EXPECT_EQ(layout(third["imageToken"])["kind"], "failure");
}

TEST_F(PageSessionTest, NoticesAChangedSourceAndNeverOverwritesAFile) {
  const std::string identity = ZyvOCRSourceIdentity(source_).value;
  EXPECT_EQ(render(0, false, identity)["kind"], "render");
  EXPECT_EQ(render(1, false, identity)["kind"], "render");
  EXPECT_EQ(session_.pdfOpenCount(), 1);

  writeSource(3);
  // The third page changes the file's size and with it the identity, so the value taken before the
  // rewrite no longer matches.
  EXPECT_EQ(render(0, false, identity)["error"], "Source file changed before page-session render.");
  // Index 2 exists only in the rewritten file, so success shows that the old document was not
  // reused.
  EXPECT_EQ(render(2, false)["kind"], "render");
  EXPECT_EQ(session_.pdfOpenCount(), 2);
  // A failed render closes the document; the next one opens the file again.
  EXPECT_EQ(render(9, false)["error"], "No PDF page 10 of " + source_.string() + ".");
  EXPECT_EQ(render(0, false)["kind"], "render");
  EXPECT_EQ(session_.pdfOpenCount(), 3);

  // Leaves out pageIndex and varies only the output path, so the failures below come from the
  // path.
  const auto request = [&](const std::string& output) {
    return answer(json::encode(json::Value{{"version", 1},
                                           {"requestId", "o"},
                                           {"operation", "render"},
                                           {"sourceIdentity", ""},
                                           {"outputPath", output},
                                           {"retainImage", true},
                                           {"input", {{"path", source_.string()}, {"maxLongEdge", 100}}}}));
  };
  const std::string sourceBytes = testing::readFile(source_);
  testing::writeFile(root_ / "taken.png", "keep me");
  // The link's target does not exist. Creating the image through the link would make elsewhere.png
  // appear, which the check below rules out.
  fs::create_symlink(root_ / "elsewhere.png", root_ / "link.png");
  EXPECT_EQ(request((root_ / "taken.png").string())["error"],
            "Could not create page-session image: " + (root_ / "taken.png").string() + ".");
  EXPECT_EQ(testing::readFile(root_ / "taken.png"), "keep me");
  EXPECT_EQ(request((root_ / "link.png").string())["kind"], "failure");
  EXPECT_FALSE(fs::exists(root_ / "elsewhere.png"));
  const std::string separate = "Page-session output must be a separate absolute file path.";
  EXPECT_EQ(request("page.png")["error"], separate);
  // Folder x is never created, yet the path has to be recognised as the source once the dots are
  // resolved.
  EXPECT_EQ(request((root_ / "x/../doc.pdf").string())["error"], separate);
  EXPECT_EQ(testing::readFile(source_), sourceBytes);
  // The session does not create missing parent folders.
  EXPECT_EQ(request((root_ / "missing-folder/p.png").string())["error"],
            "Could not create page-session image: " + (root_ / "missing-folder/p.png").string() + ".");
}

}  // namespace
}  // namespace zyvocr
