/*
 * Runs the OCR command on small generated PDFs with a fake recogniser and line writer, and checks
 * which pages are asked for, in what order they come back and where they are delivered. Each test
 * fills in a request, calls ocr with the fake's services and then reads both the response and what
 * the fake recorded. Pages may run on several threads, so tests either avoid depending on arrival
 * order or set a single worker. The later tests cover refusals, failures and the limit on workers.
 */
#include "ZyvOCRHelper/recognition/ocr_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "ZyvOCRHelper/protocol/helper_error.h"
#include "platform/pdfkit/testing/pdf_fixture.h"
#include "tests/support/testdata.h"
#include "tests/support/fixtures.h"

namespace zyvocr {
namespace {

using zyvocr::testing::ScratchDir;
using zyvocr::testing::writeFile;

// A recogniser that answers at once and remembers what it was asked, and a line writer that keeps
// the lines: the pool's bookkeeping is tested without rendering or recognition.
struct FakeServices {
  // Guards the recorded vectors and the map, which several workers fill at once. The settings
  // further down are assigned before ocr is called and only read while it runs.
  std::mutex mutex;
  // Holds pages in order of arrival, which varies between runs when there is more than one worker.
  std::vector<std::int64_t> pages;
  std::map<std::int64_t, double> rotations;
  std::vector<const platform::pdfkit::Document*> handles;
  std::vector<OCRProgressPayload> lines;
  std::set<std::int64_t> failingPages;
  bool failWrites = false;
  std::int64_t processors = 8;

  // The lambdas capture this, so the fake must outlive every copy of the services it returns.
  OCRCommandServices services() {
    OCRCommandServices s;
    s.recognizePage = [this](const OCRPageWork& work) {
      {
        // The inner scope releases the lock before the page is built or the failure thrown, so
        // workers wait for each other only while recording.
        std::lock_guard guard(mutex);
        pages.push_back(work.pageIndex);
        rotations[work.pageIndex] = work.rotation;
        handles.push_back(work.pdfDocument);
      }
      // Comes after the recording, so a failing page still shows up in pages; the test of the
      // first failure relies on that.
      if (failingPages.count(work.pageIndex) != 0) {
        throw HelperError("page " + std::to_string(work.pageIndex) + " failed");
      }
      OCRPagePayload page;
      page.pageIndex = work.pageIndex;
      // The text spells out the kind, type and index that reached the recogniser, as in "pdf text
      // 1", so one string comparison checks all three.
      page.text = work.kind + " " + work.type + " " + std::to_string(work.pageIndex);
      page.rotation = work.rotation;
      return page;
    };
    s.writeProgressLine = [this](const OCRProgressPayload& line) {
      if (failWrites) throw HelperError("The reader has gone.");
      std::lock_guard guard(mutex);
      lines.push_back(line);
    };
    // Memory and processor count are fixed, so the number of workers does not depend on the
    // machine running the tests.
    s.physicalMemory = [] { return std::uint64_t{16} << 30; };
    s.activeProcessors = [this] { return processors; };
    return s;
  }
};

OCRRequest allPagesRequest(const std::string& path) {
  OCRRequest request;
  request.path = path;
  request.allPages = true;
  request.settings.maxParallelOcrPages = 4;
  return request;
}

std::string fivePagePdf(const ScratchDir& dir) {
  std::vector<platform::pdfkit::testing::FixturePage> pages(5);
  const auto path = (dir / "five.pdf").string();
  writeFile(path, platform::pdfkit::testing::makePdf(pages));
  return path;
}

// Keeps the order of the response, so comparing with a sorted list also checks the page order.
std::vector<std::int64_t> pageIndexesOf(const OCRResponse& response) {
  std::vector<std::int64_t> indexes;
  for (const auto& page : response.pages) indexes.push_back(page.pageIndex);
  return indexes;
}

using testing::errorOf;

TEST(OCRCommand, RecognisesListedPagesOnceInPageOrderWithTheirRotations) {
  ScratchDir dir;
  FakeServices fake;
  auto request = allPagesRequest(fivePagePdf(dir));
  request.pageIndexes = std::vector<std::int64_t>{3, 1, 3};
  // Page 1 would get 20 whether rotations were looked up by page index or by place in the list.
  // Page 3 tells the two apart: by place it would get 10 or 30, while index 3 lies past the three
  // entries and falls back to 5.
  request.rotations = std::vector<double>{10, 20, 30};
  request.rotation = 5;
  request.progressUpdates = true;

  const OCRResponse response = ocr(request, fake.services());

  EXPECT_EQ(pageIndexesOf(response), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(response.pages[0].text, "pdf text 1");
  // Two workers may reach pages 1 and 3 in either order, so the record is sorted before comparing.
  // The completed counts are collected in a set for the same reason.
  std::sort(fake.pages.begin(), fake.pages.end());
  EXPECT_EQ(fake.pages, (std::vector<std::int64_t>{1, 3})) << "a repeated index is recognised once";
  EXPECT_EQ(fake.rotations[1], 20) << "rotations are indexed by page index";
  EXPECT_EQ(fake.rotations[3], 5) << "pages past the rotations list use the request's rotation";
  for (const auto* handle : fake.handles) EXPECT_NE(handle, nullptr) << "PDF workers pass their own document";

  ASSERT_EQ(fake.lines.size(), 2u);
  std::set<std::int64_t> completed;
  for (const auto& line : fake.lines) {
    EXPECT_EQ(line.event, "ocr-progress");
    EXPECT_EQ(line.total, 2);
    EXPECT_EQ(line.page.pageIndex, line.pageIndex);
    completed.insert(line.completed);
  }
  EXPECT_EQ(completed, (std::set<std::int64_t>{1, 2}));
}

TEST(OCRCommand, SinglePageModeIgnoresThePageListAndProgress) {
  ScratchDir dir;
  FakeServices fake;
  OCRRequest request;
  request.path = fivePagePdf(dir);
  request.progressUpdates = true;
  request.pageIndexes = std::vector<std::int64_t>{9};  // ignored: not all-pages mode
  // Also without effect here: page 0 keeps rotation 0 although the list has an entry for it.
  request.rotations = std::vector<double>{90};

  const OCRResponse response = ocr(request, fake.services());

  ASSERT_EQ(response.pages.size(), 1u);
  EXPECT_EQ(response.pages[0].pageIndex, 0);
  EXPECT_EQ(response.pages[0].rotation, 0);
  EXPECT_EQ(response.pages[0].text, "pdf text 0");
  EXPECT_TRUE(fake.lines.empty());
  // The single page is recognised without an opened document being handed over, unlike the
  // all-pages run on the same kind of file.
  EXPECT_EQ(fake.handles, (std::vector<const platform::pdfkit::Document*>{nullptr}));
}

TEST(OCRCommand, StreamOnlyModeSendsPagesOnlyAsProgressLines) {
  ScratchDir dir;
  struct Case {
    const char* name;
    std::optional<bool> progressUpdates;
    std::optional<bool> streamResultsOnly;
    std::size_t expectedLines;
    std::size_t expectedPages;
  };
  // Stream-only takes effect only together with progress updates. Without progress lines the pages
  // would be delivered nowhere, so the response has to carry them.
  const std::vector<Case> cases{
      {"both on", true, true, 3, 0},
      {"stream-only without progress keeps the full response", std::nullopt, true, 0, 3},
      {"progress without stream-only", true, false, 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServices fake;
    auto request = allPagesRequest(fivePagePdf(dir));
    request.pageIndexes = std::vector<std::int64_t>{0, 2, 4};
    request.progressUpdates = c.progressUpdates;
    request.streamResultsOnly = c.streamResultsOnly;
    const OCRResponse response = ocr(request, fake.services());
    EXPECT_EQ(fake.lines.size(), c.expectedLines);
    EXPECT_EQ(response.pages.size(), c.expectedPages);
  }
}

// Stream-only pages exist only in their progress lines: a line that cannot be written must fail
// the command instead of losing the page behind a successful, empty response.
TEST(OCRCommand, AFailedProgressLineFailsOnlyStreamOnlyRequests) {
  ScratchDir dir;
  const std::string path = fivePagePdf(dir);
  {
    FakeServices fake;
    fake.failWrites = true;
    auto request = allPagesRequest(path);
    request.progressUpdates = true;
    request.streamResultsOnly = true;
    EXPECT_EQ(errorOf([&] { (void)ocr(request, fake.services()); }), "The reader has gone.");
  }
  {
    // The same broken writer, but with the pages also in the response: a lost progress line then
    // costs nothing, and the command succeeds.
    FakeServices fake;
    fake.failWrites = true;
    auto request = allPagesRequest(path);
    request.progressUpdates = true;
    const OCRResponse response = ocr(request, fake.services());
    EXPECT_EQ(response.pages.size(), 5u) << "the response still carries every page";
  }
}

TEST(OCRCommand, TheFirstFailedPageFailsTheRequestAndStopsHandingOutPages) {
  ScratchDir dir;
  FakeServices fake;
  fake.failingPages = {1};
  auto request = allPagesRequest(fivePagePdf(dir));
  // Page 0 succeeds and writes its line, page 1 is recorded and throws, and pages 2 to 4 are never
  // asked for. With more workers, some of those could already be running when page 1 fails.
  request.settings.maxParallelOcrPages = 1;  // one worker: pages run in list order
  request.progressUpdates = true;

  EXPECT_EQ(errorOf([&] { (void)ocr(request, fake.services()); }), "page 1 failed");
  EXPECT_EQ(fake.pages, (std::vector<std::int64_t>{0, 1})) << "no page is taken after the failure";
  EXPECT_EQ(fake.lines.size(), 1u) << "the line of the page before stays written";
}

TEST(OCRCommand, RefusesBadDocumentsAndIndexesBeforeRecognisingAnything) {
  ScratchDir dir;
  const std::string pdf = fivePagePdf(dir);
  writeFile(dir / "broken.pdf", "not a PDF");
  writeFile(dir / "picture.png", "any bytes");
  struct Case {
    const char* name;
    std::string path;
    std::optional<std::string> kind;
    std::optional<std::vector<std::int64_t>> pageIndexes;
    std::string expected;
  };
  const std::string invalidIndex = "OCR request contains an invalid page index.";
  // Valid indexes of the PDF are 0 to 4, so 5 is the first one past the end. It stands next to a
  // valid 0 to show that one bad index refuses the whole request, before even the good page is
  // recognised.
  const std::vector<Case> cases{
      {"unreadable PDF", (dir / "broken.pdf").string(), std::nullopt, std::nullopt,
       "PDF file invalid: " + (dir / "broken.pdf").string() + "."},
      {"index past the last page", pdf, std::nullopt, std::vector<std::int64_t>{0, 5}, invalidIndex},
      {"negative index", pdf, std::nullopt, std::vector<std::int64_t>{-1}, invalidIndex},
      {"an image has only page 0", (dir / "picture.png").string(), std::nullopt, std::vector<std::int64_t>{1},
       invalidIndex},
      {"kind image on a PDF file has one page", pdf, "image", std::vector<std::int64_t>{1}, invalidIndex},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeServices fake;
    auto request = allPagesRequest(c.path);
    request.kind = c.kind;
    request.pageIndexes = c.pageIndexes;
    EXPECT_EQ(errorOf([&] { (void)ocr(request, fake.services()); }), c.expected);
    EXPECT_TRUE(fake.pages.empty());
  }
}

TEST(OCRCommand, ImagesAndEmptyPageListsNeedNoPdf) {
  ScratchDir dir;
  // The contents are no real image, which shows that the command itself does not decode the file;
  // only the recogniser would.
  writeFile(dir / "picture.png", "any bytes");
  {
    FakeServices fake;
    auto request = allPagesRequest((dir / "picture.png").string());
    request.type = "barcode";
    const OCRResponse response = ocr(request, fake.services());
    ASSERT_EQ(response.pages.size(), 1u);
    EXPECT_EQ(response.pages[0].text, "image barcode 0");
    EXPECT_EQ(fake.handles, (std::vector<const platform::pdfkit::Document*>{nullptr}));
  }
  {
    FakeServices fake;
    auto request = allPagesRequest(fivePagePdf(dir));
    // An empty list differs from an absent one: absent means every page of the document, empty
    // means none.
    request.pageIndexes = std::vector<std::int64_t>{};
    request.progressUpdates = true;
    EXPECT_TRUE(ocr(request, fake.services()).pages.empty());
    EXPECT_TRUE(fake.pages.empty());
    EXPECT_TRUE(fake.lines.empty());
  }
}

// Workers never outnumber the processors the machine reports, and each keeps its own document.
TEST(OCRCommand, RunsPagesConcurrentlyWithinTheWorkerCount) {
  ScratchDir dir;
  std::vector<platform::pdfkit::testing::FixturePage> twelve(12);
  writeFile(dir / "twelve.pdf", platform::pdfkit::testing::makePdf(twelve));
  FakeServices fake;
  // Three processors against a request for eight workers, so the processor count is the limit that
  // has to hold.
  fake.processors = 3;
  auto services = fake.services();
  std::atomic<int> running{0};
  std::atomic<int> peak{0};
  std::mutex mutex;
  std::map<std::thread::id, std::set<const platform::pdfkit::Document*>> handlesByThread;
  // A copy of the fake's function is needed because the member is replaced next; calling it
  // through services would recurse into the wrapper.
  const auto inner = services.recognizePage;
  services.recognizePage = [&](const OCRPageWork& work) {
    const int now = ++running;
    int seen = peak.load();
    // Raises the peak to now unless another thread has already set it as high. A failed exchange
    // reloads seen with the current peak, so the condition is tested again with fresh values.
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    {
      std::lock_guard guard(mutex);
      handlesByThread[std::this_thread::get_id()].insert(work.pdfDocument);
    }
    // Holds each page long enough for the workers to overlap; otherwise a surplus worker could go
    // unnoticed in the peak.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    --running;
    return inner(work);
  };
  auto request = allPagesRequest((dir / "twelve.pdf").string());
  request.settings.maxParallelOcrPages = 8;

  EXPECT_EQ(ocr(request, services).pages.size(), 12u);
  // Only upper bounds are checked here, since the scheduler decides how many workers really run at
  // the same moment.
  EXPECT_LE(peak.load(), 3);
  EXPECT_LE(handlesByThread.size(), 3u);
  std::set<const platform::pdfkit::Document*> all;
  for (const auto& [thread, handles] : handlesByThread) {
    EXPECT_EQ(handles.size(), 1u) << "a worker keeps one document for all its pages";
    all.insert(handles.begin(), handles.end());
  }
  // The union is as large as the number of threads only if no pointer occurs under two of them,
  // given that each thread holds exactly one.
  EXPECT_EQ(all.size(), handlesByThread.size()) << "workers do not share a document";
}

}  // namespace
}  // namespace zyvocr
