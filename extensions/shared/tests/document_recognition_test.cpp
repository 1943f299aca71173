// Guards the recognition of one input document: how many workers read it and which document
// each uses, the order of callbacks and results, page geometry, the settings as the recogniser
// gets them, line assembly, real recognition of a scan and of a generated PDF, and every failure.
#include "extensions/shared/document_recognition.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "ZyvOCRHelper/recognition/text_recognition.h"
#include "base/process/process.h"
#include "extensions/shared/extension_error.h"
#include "platform/vision/tests/test_images.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

using testing::ScratchDir;
using testing::testData;

std::string writePdf(const ScratchDir& dir, const std::string& name, const testing::PdfFixtureBuilder& pdf) {
  const std::string path = (dir / name).string();
  testing::writeFile(path, pdf.build());
  return path;
}

// One page per text, each line of text 36 points high.
testing::PdfFixtureBuilder pagesShowing(const std::vector<std::string>& texts) {
  testing::PdfFixtureBuilder builder;
  builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Objects 1 to 3 are the catalog, the page tree and the font. Page i is object 4 + 2i and its
  // content stream is the next number, so two texts give pages 4 and 6 with streams 5 and 7.
  for (std::size_t i = 0; i < texts.size(); ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  builder.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(texts.size()) + " >>");
  builder.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::size_t page = 4 + 2 * i;
    builder.object(static_cast<std::int64_t>(page),
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 300] /Resources << /Font << /F1 3 0 R >> >> "
                   "/Contents " + std::to_string(page + 1) + " 0 R >>");
    // The text goes into a PDF string literal as it is, so a caller must not pass unbalanced
    // parentheses or backslashes.
    builder.stream(static_cast<std::int64_t>(page + 1), "", "BT /F1 36 Tf 40 150 Td (" + texts[i] + ") Tj ET");
  }
  return builder;
}

// What the injected recogniser saw: for each document used, the pages it read.
struct Seen {
  std::mutex mutex;
  // Keyed by address, to tell whether a worker read the receiver or a document of its own. The
  // keys are only compared, as a worker's document may be gone once the call returns. The mutex
  // guards this map, because two workers may write to it at once.
  std::map<const ZyvOCRDocument*, std::vector<std::int64_t>> pagesByDocument;
  std::atomic<int> recognised{0};
};

// The returned function refers to `seen`, which must outlive the recognition. Each result carries
// its page number as text, so a test can tell which page ended up in which place.
PageRecognizer recording(Seen& seen) {
  return [&seen](const ZyvOCRDocument& document, std::int64_t page) {
    {
      const std::lock_guard lock(seen.mutex);
      seen.pagesByDocument[&document].push_back(page);
    }
    ++seen.recognised;
    return std::vector<OcrObservation>{{"page " + std::to_string(page), {0, 0, 1, 0.1}, std::nullopt}};
  };
}

ZyvOCRActionExtensionSettings parallel(std::int64_t maxParallelOcrPages) {
  ZyvOCRActionExtensionSettings settings;
  settings.maxParallelOcrPages = maxParallelOcrPages;
  return settings;
}

TEST(DocumentRecognition, WorkersAndOrder) {
  const ScratchDir dir;
  const std::string hundred = writePdf(dir, "hundred.pdf", testing::textDocument(100));
  const std::string single = writePdf(dir, "single.pdf", testing::textDocument(1));
  struct Case {
    std::string url;
    std::int64_t maxParallelOcrPages;
    std::int64_t processors;
    bool twoWorkers;
  };
  // Two workers need a page limit of at least 2, at least 2 processors and more than one page.
  // Each false case breaks one of these, and the limits 0 and -3 show that values below 1 still
  // give one worker, not none or an error.
  const Case cases[] = {
      {hundred, 8, 8, true}, {hundred, 2, 2, true}, {hundred, 1, 8, false}, {hundred, 8, 1, false},
      {hundred, 0, 8, false}, {hundred, -3, 8, false}, {single, 8, 8, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + " maxParallelOcrPages " + std::to_string(c.maxParallelOcrPages) + " processors " +
                 std::to_string(c.processors));
    const ZyvOCRDocument document(c.url);
    Seen seen;
    std::vector<std::int64_t> callbacks;
    const auto caller = std::this_thread::get_id();
    const auto pages = document.recognizeAllPages(
        parallel(c.maxParallelOcrPages),
        [&](std::int64_t page, std::int64_t count) {
          // Progress is reported on the thread that made the call even when workers read the
          // pages, which is why `callbacks` is filled without a lock.
          EXPECT_EQ(std::this_thread::get_id(), caller);
          EXPECT_EQ(count, document.pageCount());
          callbacks.push_back(page);
        },
        {.stopToken = {}, .processorCount = c.processors, .pageRecognizer = recording(seen)});

    ASSERT_EQ(static_cast<std::int64_t>(pages.size()), document.pageCount());
    // Results stand in page order whatever order the workers finished in.
    for (std::size_t p = 0; p < pages.size(); ++p) EXPECT_EQ(pages[p].front().text, "page " + std::to_string(p));
    // Each page's callback once, in the order the pages finished.
    std::vector<std::int64_t> sorted = callbacks;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::int64_t> all(pages.size());
    for (std::size_t p = 0; p < all.size(); ++p) all[p] = static_cast<std::int64_t>(p);
    EXPECT_EQ(sorted, all);

    if (c.twoWorkers) {
      ASSERT_EQ(seen.pagesByDocument.size(), 2u);
      EXPECT_EQ(seen.pagesByDocument.count(&document), 0u) << "parallel workers open their own documents";
      for (const auto& [doc, read] : seen.pagesByDocument) {
        EXPECT_EQ(read.size(), 50u);
        // Each worker takes every second page in rising order. The one that starts at page 1 must
        // have read 1, 3, 5, so its entry at i = 2 is 1 + 2 * 2 = 5.
        for (std::size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i], read.front() + 2 * static_cast<std::int64_t>(i));
      }
    } else {
      ASSERT_EQ(seen.pagesByDocument.size(), 1u);
      EXPECT_EQ(seen.pagesByDocument.begin()->first, &document) << "one worker reads the receiver itself";
      // A single worker goes through the pages from first to last, so here the order is compared
      // without sorting.
      EXPECT_EQ(seen.pagesByDocument.begin()->second, all);
    }
  }
}

TEST(DocumentRecognition, EmptyPdfAndImagePageCounts) {
  const ScratchDir dir;
  testing::PdfFixtureBuilder empty;
  empty.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  empty.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  const ZyvOCRDocument none(writePdf(dir, "empty.pdf", empty));
  Seen seen;
  EXPECT_EQ(none.pageCount(), 0);
  // A document without pages gives an empty result and no error, and the recogniser is not called
  // even though the settings would allow two workers.
  EXPECT_TRUE(none.recognizeAllPages(parallel(4), {}, {.stopToken = {}, .processorCount = 8, .pageRecognizer = recording(seen)})
                  .empty());
  EXPECT_EQ(seen.recognised, 0);

  const ZyvOCRDocument image((testing::sourceDir() / "samples/sample-page.png").string());
  EXPECT_FALSE(image.isPDF());
  EXPECT_EQ(image.pageCount(), 1);
  EXPECT_EQ(image.recognizeAllPages(parallel(4), {}, {.stopToken = {}, .processorCount = 8, .pageRecognizer = recording(seen)})
                .size(),
            1u);
  // The page index plays no part for an image.
  EXPECT_EQ(image.renderPage(5).size(), image.renderPage(0).size());
}

// A file renamed over the opened one's path is never read: an image's page is drawn from the
// bytes read when it was opened, and a second worker loads the very PDF the first has open.
TEST(DocumentRecognition, ReadsTheFileItOpenedWhateverItsPathNamesLater) {
  const ScratchDir dir;
  const std::filesystem::path sample = testing::sourceDir() / "samples/sample-page.png";
  std::filesystem::copy_file(sample, dir / "page.png");
  // The document must be opened before the rename below, since the test is about what an already
  // open document keeps reading.
  const ZyvOCRDocument image((dir / "page.png").string());
  const base::Size before = image.renderPage(0).size();
  // The file now at this path is a PDF despite its name, so reading the path again could not give
  // back the same picture.
  std::filesystem::rename(writePdf(dir, "other.png", testing::textDocument(1)), dir / "page.png");
  EXPECT_EQ(image.renderPage(0).size(), before);

  const ZyvOCRDocument pdf(writePdf(dir, "two.pdf", testing::textDocument(2)));
  // A one-page file takes the place of the two-page one. A worker that opened the path again would
  // find no second page, so two results and two recognised pages show that the open file was used.
  std::filesystem::rename(writePdf(dir, "one.pdf", testing::textDocument(1)), dir / "two.pdf");
  Seen seen;
  EXPECT_EQ(pdf.recognizeAllPages(parallel(4), {}, {.stopToken = {}, .processorCount = 8, .pageRecognizer = recording(seen)})
                .size(),
            2u);
  EXPECT_EQ(seen.recognised, 2);
}

TEST(DocumentRecognition, RotatedPagesSwapTheirSize) {
  const ScratchDir dir;
  for (const auto& [rotate, width, height] : std::vector<std::tuple<std::string, double, double>>{
           {"0", 200, 100}, {"90", 100, 200}, {"-90", 100, 200}, {"180", 200, 100}, {"270", 100, 200}}) {
    SCOPED_TRACE("/Rotate " + rotate);
    auto pdf = testing::textDocument(1, "[0 0 200 100]");
    // Defines object 4 again as the page, this time with a /Rotate entry and the same media box.
    // Quarter turns in either direction swap width and height, while 0 and 180 keep them.
    pdf.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Rotate " + rotate + " /Contents 5 0 R >>");
    const ZyvOCRDocument document(writePdf(dir, "rotated.pdf", pdf));
    const auto image = document.renderPage(0);
    EXPECT_EQ(image.size().width, width);
    EXPECT_EQ(image.size().height, height);
    ASSERT_TRUE(image.bitmap());
    // The size is in points and the bitmap in pixels: a page 200 wide gives 400 pixels, and turned
    // by 90 degrees it is 100 wide and gives 200.
    EXPECT_EQ(image.bitmap()->width(), static_cast<std::int64_t>(width * 2)) << "drawn at backing scale 2";
  }
}

TEST(DocumentRecognition, SettingsAsTheRecogniserGetsThem) {
  struct Case {
    std::vector<std::string> languages;
    std::int64_t revision;
    std::vector<std::string> ordered;
    std::optional<std::int64_t> setRevision;
  };
  // zh-Hans moves to the front while the other languages keep their order. Revision 2 is passed on
  // with zh-Hans but left unset with ja-JP, although only the languages differ; revision 3 is
  // passed on, and 4 is left unset.
  const Case cases[] = {
      {{"en-US", "zh-Hans", "fr-FR"}, 3, {"zh-Hans", "en-US", "fr-FR"}, 3},
      {{"en-US", "ja-JP"}, 2, {"en-US", "ja-JP"}, std::nullopt},
      {{"en-US", "zh-Hans"}, 2, {"zh-Hans", "en-US"}, 2},
      {{"en-US"}, 4, {"en-US"}, std::nullopt},
      {{}, 4, {}, std::nullopt},
  };
  for (const auto& c : cases) {
    ZyvOCRActionExtensionSettings settings;
    settings.recognitionLanguages = c.languages;
    settings.preferredRevision = c.revision;
    const auto request = configureTextRequest(settingsPayload(settings));
    EXPECT_EQ(request.automaticallyDetectsLanguage, c.languages.empty());
    // Without languages only automatic detection is checked, and the request's own language list
    // is left open.
    if (!c.languages.empty()) {
      EXPECT_EQ(request.recognitionLanguages, c.ordered);
    }
    EXPECT_EQ(request.revision, c.setRevision);
  }

  ZyvOCRActionExtensionSettings steps;
  // On "abcd" the step for "b" has no replacement and deletes it, giving "acd"; the step for "d"
  // then gives "ace". The step for "c" has its switch unset, which counts as off, and a step
  // without a pattern is skipped.
  steps.postProcessSteps = {{false, "a", "X"},       {true, "", "Y"},         {true, std::nullopt, "Z"},
                            {true, "b", std::nullopt}, {std::nullopt, "c", "W"}, {true, "d", "e"}};
  EXPECT_EQ(applyingPostProcessSteps("abcd", settingsPayload(steps)), "abcd") << "only with usePostProcessing";
  steps.usePostProcessing = true;
  EXPECT_EQ(applyingPostProcessSteps("abcd", settingsPayload(steps)), "ace");
}

// Boxes are normalised with y as the lower edge, counted from the bottom of the page, so a line at
// 0.8 stands above one at 0.5.
OcrObservation line(std::string text, double y, double height = 0.1, double x = 0.1) {
  return {std::move(text), {x, y, 0.5, height}, std::nullopt};
}

TEST(DocumentRecognition, PageTextAndFixedLines) {
  ZyvOCRActionExtensionSettings plain;
  ZyvOCRActionExtensionSettings repair;
  repair.repairHyphenatedLineBreaks = true;
  ZyvOCRActionExtensionSettings quotesOnly;  // applySmartQuotes is on by default
  ZyvOCRActionExtensionSettings quotes;
  quotes.usePostProcessing = true;
  struct Case {
    const char* what;
    std::vector<OcrObservation> lines;
    // Held by reference, so the settings objects above must be declared before the table and
    // outlive it.
    const ZyvOCRActionExtensionSettings& settings;
    std::string text;
  };
  // Gaps run from one line's lower edge to the next line's top, in line heights of 0.1. Title at
  // 0.8 and Body with its top at 0.65 leave 0.15, or 1.5 lines, which gives a blank line. A top at
  // 0.72 leaves 0.08, or 0.8 lines, and gives a plain break. Lines at 0.5 and 0.52 share a row and
  // keep the given order, even though the first lies further right.
  const Case cases[] = {
      {"one row, in the given order", {line("right", 0.5, 0.1, 0.6), line("left", 0.52, 0.1, 0.1)}, plain, "right left"},
      {"a gap of 1.5 lines", {line("Title", 0.8), line("Body", 0.55)}, plain, "Title\n\nBody"},
      {"a gap of 0.8 lines", {line("one", 0.8), line("two", 0.62)}, plain, "one\ntwo"},
      {"hyphen repaired", {line("exam-", 0.8), line("ple", 0.69)}, repair, "example"},
      {"hyphen kept", {line("exam-", 0.8), line("ple", 0.69)}, plain, "exam-\nple"},
      {"capital after the break", {line("Nord-", 0.8), line("Ost", 0.69)}, repair, "Nord-\nOst"},
      {"a lone hyphen", {line("-", 0.8), line("ple", 0.69)}, repair, "-\nple"},
      {"quotes need post-processing", {line("\"quoted\"", 0.8)}, quotesOnly, "\"quoted\""},
      {"quotes with both switches", {line("\"quoted\"", 0.8)}, quotes, "\u201Cquoted\u201D"},
      {"no lines", {}, plain, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(textFromObservations(c.lines, c.settings), c.text) << c.what;

  const auto merged = commonFixedObservations({line("exam-", 0.8), line("ple", 0.69, 0.1, 0.05), line("Next", 0.5)}, repair);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].text, "example");
  // The joined line's box is the union of both. Horizontally they span 0.1 to 0.6 and 0.05 to
  // 0.55, giving x 0.05 and width 0.55. Vertically they span 0.8 to 0.9 and 0.69 to 0.79, giving y
  // 0.69 and height 0.21.
  EXPECT_DOUBLE_EQ(merged[0].box.x, 0.05);
  EXPECT_DOUBLE_EQ(merged[0].box.y, 0.69);
  EXPECT_DOUBLE_EQ(merged[0].box.width, 0.55);
  EXPECT_DOUBLE_EQ(merged[0].box.height, 0.21);
  EXPECT_EQ(merged[1].text, "Next");
  EXPECT_EQ(commonFixedObservations({line("exam-", 0.8), line("ple", 0.69)}, plain).size(), 2u);
  // A line beside the hyphenated one (same row) is not joined.
  EXPECT_EQ(commonFixedObservations({line("exam-", 0.8), line("ple", 0.75)}, repair).size(), 2u);
}

TEST(DocumentRecognition, RecognisesAScan) {
  const ZyvOCRDocument document(testData("tesseract/phototest.tif").string());
  ZyvOCRActionExtensionSettings settings;
  settings.recognitionLanguages = {"en-US"};
  const auto pages = document.recognizeAllPages(settings);
  ASSERT_EQ(pages.size(), 1u);
  const std::string text = textFromObservations(pages[0], settings);
  // A rate of 0.03 allows about three wrong characters in a hundred, which leaves room for small
  // misreadings by the real recogniser.
  EXPECT_LE(platform::vision::testing::characterErrorRate(text, testing::readFile(testData("tesseract/phototest.txt"))),
            0.03)
      << text;
}

// Small print is read at the recognition resolution, not the display size: a table set in small
// type keeps nearly all of its words (the helper's `zyvocr --input` keeps 0.95 of them), as
// pdftotext reads them from the page's own text.
TEST(DocumentRecognition, SmallPrintKeepsItsWords) {
  const std::string file = testData("camelot/missing_values.pdf").string();
  // The expected words come from the pdftotext tool, so this test needs it installed and stops at
  // the next line if the tool fails.
  const auto truth = base::process::executeAndWait({"pdftotext", file, "-"}, std::nullopt, std::chrono::seconds(30));
  ASSERT_TRUE(truth.status.success());
  const auto words = [](const std::string& text) {
    std::map<std::string, int> counts;
    std::string word;
    // The added space ends the last word, which would otherwise not be counted. Anything but a
    // letter or digit splits words and case is ignored, so "A-1 a" counts "a" twice and "1" once.
    for (const char c : text + " ") {
      if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      } else if (!word.empty()) {
        ++counts[word];
        word.clear();
      }
    }
    return counts;
  };
  ZyvOCRActionExtensionSettings settings;
  settings.recognitionLanguages = {"en-US"};
  std::string recognised;
  for (const auto& page : ZyvOCRDocument(file).recognizeAllPages(settings)) {
    recognised += textFromObservations(page, settings) + "\n";
  }
  const auto expected = words(truth.stdoutBytes);
  const auto found = words(recognised);
  int total = 0;
  int kept = 0;
  for (const auto& [word, count] : expected) {
    total += count;
    const auto it = found.find(word);
    // Counts how many of the expected words were found, up to the expected number: a word expected
    // three times and found twice adds 2. Extra words in the recognised text do not lower the
    // figure.
    kept += std::min(count, it == found.end() ? 0 : it->second);
  }
  // Also keeps the division below from running on a zero total.
  ASSERT_GT(total, 0);
  EXPECT_GE(static_cast<double>(kept) / total, 0.93) << recognised;
}

TEST(DocumentRecognition, RecognisesAGeneratedPdfWithTwoWorkers) {
  const ScratchDir dir;
  const ZyvOCRDocument document(writePdf(dir, "two.pdf", pagesShowing({"Quick brown foxes", "Lazy sleeping dogs"})));
  ZyvOCRActionExtensionSettings settings;
  settings.recognitionLanguages = {"en-US"};
  Seen unused;
  std::vector<std::int64_t> finished;
  // The empty page recogniser makes this run use the real one, unlike the tests that inject their
  // own.
  const auto pages = document.recognizeAllPages(
      settings, [&](std::int64_t page, std::int64_t) { finished.push_back(page); },
      {.stopToken = {}, .processorCount = 2, .pageRecognizer = {}});
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(textFromObservations(pages[0], settings), "Quick brown foxes");
  EXPECT_EQ(textFromObservations(pages[1], settings), "Lazy sleeping dogs");
  // Only the number of callbacks is checked, since either of two workers may finish first.
  EXPECT_EQ(finished.size(), 2u);
}

TEST(DocumentRecognition, OpeningAndRenderingFailures) {
  const ScratchDir dir;
  testing::writeFile(dir / "broken.pdf", "%PDF-1.7\nnot really\n");
  testing::writeFile(dir / "broken.png", "not an image");
  const std::string twoPages = writePdf(dir, "two.pdf", testing::textDocument(2));
  const std::string broken = (dir / "broken.pdf").string();
  const std::string image = (dir / "broken.png").string();
  EXPECT_EQ(testing::errorOf([&] { ZyvOCRDocument{broken}; }), "PDF file invalid: " + broken + ".");
  EXPECT_EQ(testing::errorOf([&] { ZyvOCRDocument{image}; }), "Could not read image: " + image + ".");
  // Opening succeeds here and only rendering fails. The index counts from 0 and the message from
  // 1, so index 2 of a two-page file is reported as page 3.
  EXPECT_EQ(testing::errorOf([&] { ZyvOCRDocument(twoPages).renderPage(2); }), "No PDF page 3 in " + twoPages + ".");
  EXPECT_THROW(ZyvOCRDocument{broken}, ZyvOCRExtensionError);
  const std::string locked = testData("qpdf/enc-XI-R6,V5,U=view,O=master.pdf").string();
  // A locked file is refused with the same message as a damaged one, so callers cannot tell the
  // two apart by the text.
  EXPECT_EQ(testing::errorOf([&] { ZyvOCRDocument{locked}; }), "PDF file invalid: " + locked + ".");
}

TEST(DocumentRecognition, FailureAndCancellationStopBothWorkers) {
  const ScratchDir dir;
  const ZyvOCRDocument document(writePdf(dir, "hundred.pdf", testing::textDocument(100)));
  const RecognitionOptions base{.stopToken = {}, .processorCount = 8, .pageRecognizer = {}};

  // Page 5 fails on the odd worker; the even worker stops at its next check. Only pages begun
  // after the failure count, so a worker that starts late does not change the figure; those
  // pages are slow, so the other worker would get few of them even if the failing one stalled.
  std::atomic<bool> failed{false};
  // Atomic because the recogniser below runs on both workers' threads at once.
  std::atomic<int> afterFailure{0};
  RecognitionOptions failing = base;
  failing.pageRecognizer = [&](const ZyvOCRDocument&, std::int64_t page) {
    // Tested before page 5 sets the flag, so the failing call does not count itself.
    if (failed) {
      ++afterFailure;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (page == 5) {
      failed = true;
      throw ZyvOCRExtensionError("page 6 is unreadable");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return std::vector<OcrObservation>{};
  };
  EXPECT_EQ(testing::errorOf([&] { document.recognizeAllPages(parallel(8), {}, failing); }), "page 6 is unreadable");
  // The even worker has 50 pages of its own, so without the stop it would begin far more than five
  // after the failure.
  EXPECT_LE(afterFailure, 5);

  // Cancelled while page 3 is read: both workers end at their next check, so at most the other
  // worker's page under way when the stop came is begun after it.
  std::stop_source cancel;
  std::atomic<int> recognised{0};
  std::atomic<int> afterCancel{0};
  RecognitionOptions cancelling = base;
  cancelling.stopToken = cancel.get_token();
  cancelling.pageRecognizer = [&](const ZyvOCRDocument&, std::int64_t page) {
    ++recognised;
    // Counted before page 3 requests the stop, so that page is not included in the figure.
    if (cancel.stop_requested()) ++afterCancel;
    if (page == 3) cancel.request_stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return std::vector<OcrObservation>{};
  };
  EXPECT_THROW(document.recognizeAllPages(parallel(8), {}, cancelling), CancellationError);
  EXPECT_LE(afterCancel, 1);

  // Already cancelled: no page is read.
  recognised = 0;
  // A stop request cannot be withdrawn, so the same options are still cancelled here. With one
  // worker this also covers the path that reads on the receiver itself.
  EXPECT_THROW(document.recognizeAllPages(parallel(1), {}, cancelling), CancellationError);
  EXPECT_EQ(recognised, 0);
}

}  // namespace
}  // namespace zyvocr
