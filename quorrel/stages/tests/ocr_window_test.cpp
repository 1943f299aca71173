// The OCR window over a real document and a fake engine: batches no larger than the free slots,
// one opening per batch, outcomes in page order, and failures of the opening or rendering.
#include "quorrel/stages/ocr_window.h"

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/error/error.h"
#include "quorrel/ocr_merge/tests/fake_ocr_engine.h"
#include "tests/support/pdf_fixture.h"

namespace quorrel::stages {
namespace {

using ocr_merge::testing::FakeOcrEngine;
using namespace std::chrono_literals;

// `count` scanned pages: page N is one page-sized image of grey value N, so its raster's first
// pixel names it to the fake engine.
std::string scannedDocument(int count) {
  zyvocr::testing::PdfFixtureBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int page = 0; page < count; ++page) kids += std::to_string(10 + 3 * page) + " 0 R ";
  pdf.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
  for (int page = 0; page < count; ++page) {
    const int object = 10 + 3 * page;
    pdf.object(object, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 72 72] /Contents " + std::to_string(object + 1) +
                           " 0 R /Resources << /XObject << /Im " + std::to_string(object + 2) + " 0 R >> >> >>");
    pdf.stream(object + 1, "", "q 72 0 0 72 0 0 cm /Im Do Q");
    pdf.stream(object + 2, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
               std::string(1, static_cast<char>(page + 1)));
  }
  return pdf.build();
}

std::vector<types::Page> pageRecords(int count) {
  std::vector<types::Page> pages(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    pages[static_cast<std::size_t>(i)].pageNum = static_cast<std::uint32_t>(i + 1);
    pages[static_cast<std::size_t>(i)].width = 72;
    pages[static_cast<std::size_t>(i)].height = 72;
  }
  return pages;
}

// The document reopened for each batch, counting the openings and what was in flight at each.
struct Reopener {
  Reopener(std::string pdf, const OcrWindow* of) : bytes(std::move(pdf)), window(of) {}
  std::string bytes;
  const OcrWindow* window = nullptr;
  std::vector<std::size_t> inFlightAtOpening;
  int failOnOpening = 0;  // 1-based; 0: never

  OpenDocument callback() {
    return [this](const pdfium::Library& library) {
      inFlightAtOpening.push_back(window->in_flight());
      if (static_cast<int>(inFlightAtOpening.size()) == failOnOpening) {
        throw error::QuorrelError(error::QuorrelError::Kind::Message, "cannot reopen");
      }
      return library.load_document_from_bytes(bytes);
    };
  }
};

ocr_merge::OcrRenderOptions greyAt(float dpi) {
  ocr_merge::OcrRenderOptions options;
  options.dpi = dpi;
  options.grayscale = true;
  return options;
}

std::vector<std::uint64_t> pageNumbers(const std::vector<ocr_merge::PageOcrOutcome>& outcomes) {
  std::vector<std::uint64_t> numbers;
  for (const auto& outcome : outcomes) numbers.push_back(outcome.page_number);
  return numbers;
}

TEST(OcrWindow, BatchesFillTheFreeSlotsAndOutcomesComeInPageOrder) {
  auto engine = std::make_shared<FakeOcrEngine>();
  // Page 1 is slow and page 2 quick: page 3 is rendered while page 1 still runs.
  engine->script = {{1, {150ms}}, {2, {0ms}}, {3, {30ms}}, {4, {0ms}}};
  OcrWindow window(engine, "eng", 2);
  Reopener reopen{scannedDocument(4), &window};
  const std::vector<types::Page> pages = pageRecords(4);
  run_ocr_window(window, pages, greyAt(72), reopen.callback());
  const auto outcomes = window.finish();
  EXPECT_EQ(pageNumbers(outcomes), (std::vector<std::uint64_t>{1, 2, 3, 4}));
  for (const auto& outcome : outcomes) {
    ASSERT_EQ(outcome.results.size(), 1u);
    EXPECT_EQ(outcome.results[0].text, "page " + std::to_string(outcome.page_number));
    EXPECT_EQ(outcome.dpi, 72.0f);
  }
  EXPECT_LE(engine->mostAtOnce(), 2);
  // The first batch renders two pages; every later one renders into the slots just freed.
  ASSERT_GE(reopen.inFlightAtOpening.size(), 2u);
  EXPECT_EQ(reopen.inFlightAtOpening[0], 0u);
  for (std::size_t i = 1; i < reopen.inFlightAtOpening.size(); ++i) EXPECT_LT(reopen.inFlightAtOpening[i], 2u);
}

TEST(OcrWindow, NoWorkersMeansOnePageAtATime) {
  auto engine = std::make_shared<FakeOcrEngine>();
  OcrWindow window(engine, "eng", 0);
  EXPECT_EQ(window.limit(), 1u);
  Reopener reopen{scannedDocument(3), &window};
  const std::vector<types::Page> pages = pageRecords(3);
  run_ocr_window(window, pages, greyAt(72), reopen.callback());
  const auto outcomes = window.finish();
  EXPECT_EQ(pageNumbers(outcomes), (std::vector<std::uint64_t>{1, 2, 3}));
  // Each page rendered on its own, after the previous recognition finished.
  EXPECT_EQ(reopen.inFlightAtOpening, (std::vector<std::size_t>{0, 0, 0}));
  EXPECT_EQ(engine->mostAtOnce(), 1);
}

TEST(OcrWindow, NoPageNeedingOcrOpensOnceAndRecognisesNothing) {
  auto engine = std::make_shared<FakeOcrEngine>();
  OcrWindow window(engine, "eng", 2);
  Reopener reopen{zyvocr::testing::textDocument(2, "[0 0 72 72]").build(), &window};
  std::vector<types::Page> pages = pageRecords(2);
  for (types::Page& page : pages) {
    types::TextItem item;
    item.text = "a page filled with plenty of readable native text";
    item.width = 72;
    item.height = 72;
    page.textItems.push_back(item);
  }
  run_ocr_window(window, pages, greyAt(72), reopen.callback());
  EXPECT_TRUE(window.finish().empty());
  EXPECT_EQ(reopen.inFlightAtOpening.size(), 1u);
  EXPECT_TRUE(engine->calls().empty());
}

TEST(OcrWindow, AFailedOpeningOrRenderingEndsTheLoopWithoutWaiting) {
  zyvocr::base::threadpool::BlockingPool runner(4);  // outlives the abandoned recognitions
  auto engine = std::make_shared<FakeOcrEngine>();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  engine->gate = [released] { released.wait(); };  // nothing finishes until the end
  {
    OcrWindow window(engine, "eng", 1, runner);
    Reopener reopen{scannedDocument(3), &window};
    reopen.failOnOpening = 2;
    const std::vector<types::Page> pages = pageRecords(3);
    // The second opening waits for the first recognition, so let it go first.
    std::thread letGo([&] {
      std::this_thread::sleep_for(20ms);
      release.set_value();
    });
    try {
      run_ocr_window(window, pages, greyAt(72), reopen.callback());
      ADD_FAILURE() << "no error";
    } catch (const error::QuorrelError& e) {
      EXPECT_STREQ(e.what(), "cannot reopen");
    }
    letGo.join();
  }
  {
    // A page the document does not have fails its rendering with the PDF error.
    OcrWindow window(engine, "eng", 2, runner);
    Reopener reopen{scannedDocument(1), &window};
    std::vector<types::Page> pages = pageRecords(2);
    pages[1].pageNum = 9;
    try {
      run_ocr_window(window, pages, greyAt(72), reopen.callback());
      ADD_FAILURE() << "no error";
    } catch (const error::QuorrelError& e) {
      EXPECT_EQ(e.kind(), error::QuorrelError::Kind::Pdf);
    }
  }
}

}  // namespace
}  // namespace quorrel::stages
