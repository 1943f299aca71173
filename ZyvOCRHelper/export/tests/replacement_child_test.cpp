/*
 * Checks the JSON records that carry a page replacement task out and its response back, and then
 * the loop that makes the pages. The record tests encode, parse and decode filled-in values and
 * demand exact error texts for malformed input. The loop tests share a fixture: documentFor writes
 * the PDF and builds the payload that goes with it, then run opens that file and notes each page
 * reported through the callback. The callback can also raise the shared termination flag, so the
 * fixture clears it around every test.
 */
#include "ZyvOCRHelper/export/replacement_child.h"

#include <gtest/gtest.h>

#include "ZyvOCRHelper/export/export_cancellation.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "platform/pdfkit/document.h"
#include "tests/support/source_pages_fixture.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
namespace json = base::json;
using testing::documentOf;
using testing::scanPage;
using testing::TestPage;

ObservationPayload line(std::string words) { return {std::move(words), RectPayload{0.1, 0.8, 0.5, 0.04}, {}}; }

// Paths travel as file URLs: spaces, "%", "#" and non-ASCII letters come back as they were, the
// spool folder as a folder, and the map's keys as decimal page indexes.
TEST(ReplacementChildRecords, TaskAndResultSurviveTheirJSON) {
  const fs::path odd = "/tmp/zyvocr 100% #2/Übersicht ünd 日本";
  ReplacementPdfGenerationTask task;
  task.document.path = (odd / "scan.pdf").string();
  task.document.kind = "pdf";
  task.document.rotations = std::vector<double>{0, 90};
  task.document.texts = {"One", "Two"};
  // One list per page: the first page has a line and the second an empty list, which has to
  // survive as an entry of its own.
  task.document.observations = {{line("One")}, {}};
  task.sourceURL = odd / "scan.pdf";
  task.pageCount = 2;
  task.spoolDirectory = odd / "zyvocr-export-spool-1";
  task.outputURL = odd / "out #1.pdf";
  task.documentIndex = 3;
  task.settings.recognitionLanguages = {"en-US"};
  task.progressContext = ExportProgressContext{50, 4, 40};

  // Going through text and back, not just through a JSON value, makes the non-ASCII path pass the
  // serializer and the parser as well.
  const json::Value encoded = json::parse(json::encode(task.toJSON()));
  // A literal "%" has to become %25, or the characters after it would be read as an escape. "Ü" is
  // two UTF-8 bytes and so turns into %C3%9C.
  EXPECT_EQ(encoded.at("sourceURL"), "file:///tmp/zyvocr%20100%25%20%232/%C3%9Cbersicht%20%C3%BCnd%20%E6%97%A5%E6%9C%AC/scan.pdf");
  EXPECT_TRUE(encoded.at("spoolDirectory").get<std::string>().ends_with("/zyvocr-export-spool-1/"));
  const ReplacementPdfGenerationTask decoded = ReplacementPdfGenerationTask::fromJSON(encoded);
  EXPECT_EQ(decoded.sourceURL, task.sourceURL);
  EXPECT_EQ(decoded.outputURL, task.outputURL);
  // The decoded folder may keep its trailing slash, and fs::path treats "a/b/" and "a/b" as
  // different. Appending a name to both sides removes that difference.
  EXPECT_EQ(decoded.spoolDirectory / "x", task.spoolDirectory / "x");
  EXPECT_EQ(decoded.document.path, task.document.path);
  EXPECT_EQ(decoded.document.rotations, task.document.rotations);
  EXPECT_EQ(decoded.document.observations, task.document.observations);
  EXPECT_EQ(decoded.settings, task.settings);
  EXPECT_EQ(decoded.pageCount, 2);
  EXPECT_EQ(decoded.documentIndex, 3);
  ASSERT_TRUE(decoded.progressContext);
  EXPECT_EQ(decoded.progressContext->completedPageOffset, 40);
  // Without a context the decoded optional has to be empty, not filled with zeros.
  task.progressContext.reset();
  EXPECT_FALSE(ReplacementPdfGenerationTask::fromJSON(task.toJSON()).progressContext);

  ReplacementPdfGenerationChildResponse response;
  response.result = ReplacementPdfGenerationResult{{{0, odd / "page-0-a.pdf"}, {12, odd / "page-12-b.pdf"}}, true};
  const json::Value written = json::parse(json::encode(response.toJSON()));
  // A response writes only the member it holds: no "error" key beside a result, and no "result"
  // key beside the error checked at the end.
  EXPECT_FALSE(written.contains("error"));
  EXPECT_TRUE(written.at("result").at("replacementURLs").contains("12"));
  const auto read = ReplacementPdfGenerationChildResponse::fromJSON(written);
  ASSERT_TRUE(read.result);
  EXPECT_EQ(read.result->replacementURLs, response.result->replacementURLs);
  EXPECT_TRUE(read.result->changed);
  EXPECT_EQ(json::encode(ReplacementPdfGenerationChildResponse{std::nullopt, "Boom."}.toJSON()), R"({"error":"Boom."})");
}

TEST(ReplacementChildRecords, DecodingIsStrict) {
  const std::string missing = "The data couldn\u2019t be read because it is missing.";
  const std::string format = "The data couldn\u2019t be read because it isn\u2019t in the correct format.";
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  };
  const std::string url = R"("file:///tmp/a.pdf")";
  // Each text has one defect, and the message tells the two groups apart: an absent key is
  // "missing", a present but unusable value is "format". The key "1 " catches a number parser that
  // stops at the first non-digit and would accept it as page 1.
  const Case cases[] = {
      {"an empty task", "{}", missing},
      {"a result without changed", R"({"result":{"replacementURLs":{}}})", missing},
      {"a page key that is no number", R"({"result":{"replacementURLs":{"x":)" + url + R"(},"changed":true}})", format},
      {"a page key with more", R"({"result":{"replacementURLs":{"1 ":)" + url + R"(},"changed":true}})", format},
      {"a URL of another scheme", R"({"result":{"replacementURLs":{"1":"http://a/b"},"changed":true}})", format},
      {"a plain path", R"({"result":{"replacementURLs":{"1":"/tmp/a.pdf"},"changed":true}})", format},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      // The label picks the decoder, so rewording this one label would send "{}" to the response
      // decoder instead.
      if (std::string_view(c.what) == "an empty task") {
        (void)ReplacementPdfGenerationTask::fromJSON(json::parse(c.text));
      } else {
        (void)ReplacementPdfGenerationChildResponse::fromJSON(json::parse(c.text));
      }
      // Reached only when decoding did not throw. An exception of another type is not caught below
      // and fails the test too.
      ADD_FAILURE() << "decoded";
    } catch (const json::DecodingError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
  // Keys it does not know are ignored.
  const auto read = ReplacementPdfGenerationChildResponse::fromJSON(
      json::parse(R"({"more":1,"result":{"replacementURLs":{},"changed":false,"extra":[]}})"));
  ASSERT_TRUE(read.result);
  EXPECT_TRUE(read.result->replacementURLs.empty());
}

class ReplacementPageLoop : public ::testing::Test {
 protected:
  // The flag outlives a single test, so a cancel left set would stop the next run at once.
  void SetUp() override { exportTerminationRequested.store(0); }
  void TearDown() override { exportTerminationRequested.store(0); }

  // Writes the pages to source_ and describes them in the payload. An empty text gives that page
  // an empty observation list, any other text a single line, so texts and observations stay the
  // same length.
  ExportDocumentPayload documentFor(const std::vector<TestPage>& pages, const std::vector<std::string>& texts) {
    testing::writeFile(source_, documentOf(pages));
    ExportDocumentPayload document;
    document.path = source_.string();
    document.kind = "pdf";
    document.texts = texts;
    for (const std::string& text : texts) {
      document.observations.push_back(text.empty() ? std::vector<ObservationPayload>{} : std::vector{line(text)});
    }
    return document;
  }
  // Opens source_ afresh on each call, so documentFor must have written it before. The callback
  // notes the page first and raises the flag afterwards, so the page that triggers a cancel still
  // shows up in finished_.
  ReplacementPdfGenerationResult run(const ExportDocumentPayload& document, std::int64_t pageCount) {
    return makeReplacementPdfPages(document, SourceFile::open(source_), pageCount, dir_.path(), SettingsPayload{},
                                   [&](std::int64_t pageIndex) {
                                     finished_.push_back(pageIndex);
                                     if (cancelAfter_ == pageIndex) exportTerminationRequested.store(1);
                                   });
  }

  testing::ScratchDir dir_;
  // Built from dir_, which therefore has to be declared before it.
  fs::path source_ = dir_ / "source.pdf";
  std::vector<std::int64_t> finished_;
  // Page indexes start at 0, so -1 matches none and the run is not cancelled.
  std::int64_t cancelAfter_ = -1;
};

// Blank pages with nothing to carry need no page; a rotation changes the output unless it is a
// whole turn.
TEST_F(ReplacementPageLoop, OnlyARotationOtherThanAWholeTurnChangesAKeptPage) {
  ExportDocumentPayload document = documentFor({TestPage{}, TestPage{}}, {"", ""});
  struct Case {
    std::optional<std::vector<double>> rotations;
    bool changed;
  };
  // The list may be shorter than the page count, as with the single -360 for two pages. 450 is one
  // whole turn plus 90, so it counts as a change although 720 beside it does not.
  const Case cases[] = {{std::nullopt, false},         {std::vector<double>{0, 360}, false},
                        {std::vector<double>{-360}, false}, {std::vector<double>{0, 180}, true},
                        {std::vector<double>{-90}, true},   {std::vector<double>{720, 450}, true}};
  for (const Case& c : cases) {
    document.rotations = c.rotations;
    // finished_ keeps growing across runs, so it is emptied for each case.
    finished_.clear();
    const ReplacementPdfGenerationResult result = run(document, 2);
    EXPECT_TRUE(result.replacementURLs.empty());
    EXPECT_EQ(result.changed, c.changed);
    EXPECT_EQ(finished_, (std::vector<std::int64_t>{0, 1}));
  }
}

TEST_F(ReplacementPageLoop, ScannedPagesAreSpooledAsOnePagePdfs) {
  const ExportDocumentPayload document = documentFor({TestPage{}, scanPage(), scanPage()}, {"", "Two", "Three"});
  const ReplacementPdfGenerationResult result = run(document, 3);
  EXPECT_TRUE(result.changed);
  // Only the two scans get a file. The blank first page has no entry in the map, whose keys are
  // zero-based page indexes.
  ASSERT_EQ(result.replacementURLs.size(), 2u);
  for (const std::int64_t index : {1, 2}) {
    const fs::path& url = result.replacementURLs.at(index);
    EXPECT_EQ(url.parent_path(), dir_.path());
    EXPECT_TRUE(url.filename().string().starts_with("page-" + std::to_string(index) + "-")) << url;
    EXPECT_EQ(url.extension(), ".pdf");
    EXPECT_EQ(platform::pdfkit::Document::open(url).numberOfPages(), 1);
  }
}

TEST_F(ReplacementPageLoop, AnotherPageCountOrACancelStopsIt) {
  const ExportDocumentPayload document = documentFor({TestPage{}, TestPage{}, TestPage{}}, {"", "", ""});
  try {
    // The file has three pages, so a count of four is refused.
    run(document, 4);
    ADD_FAILURE() << "ran";
  } catch (const HelperError& error) {
    EXPECT_EQ(error.message(), "PDF file invalid: " + source_.string() + ".");
  }
  cancelAfter_ = 0;
  try {
    run(document, 3);
    ADD_FAILURE() << "ran";
  } catch (const HelperError& error) {
    EXPECT_EQ(error.message(), "PDF export was cancelled.");
  }
  // Covers both runs: the wrong count failed before any page was reported, and the cancel raised
  // after page 0 was noticed before page 1 was.
  EXPECT_EQ(finished_, (std::vector<std::int64_t>{0}));
}

}  // namespace
}  // namespace zyvocr
