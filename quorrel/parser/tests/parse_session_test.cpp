// Batch sessions over small built PDFs: the opening checks in their order, the windows and where
// they stop, the outline read once and handed to every batch, a failed batch tried again, batches
// read from the file the session opened, and a converted input kept on disk for as long as the
// session lives.
#include "quorrel/parser/parse_session.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pdfium/library.h"
#include "pdfium/sys/dynamic.h"
#include "quorrel/error/error.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/picture_document.h"
#include "tests/support/testdata.h"

namespace quorrel::parser {
namespace {

using error::QuorrelError;
using Window = std::pair<std::uint32_t, std::uint32_t>;

config::QuorrelConfig quiet_config() {
  config::QuorrelConfig config;
  config.ocr_enabled = false;
  config.quiet = true;
  return config;
}

types::PdfInput pages_pdf(int pages) { return types::PdfBytes{zyvocr::testing::textDocument(pages).build()}; }

// Every window the session gives until it is exhausted, checking each result's pages (and, for
// built documents, their "Page N" texts) on the way.
std::vector<Window> windows(ParseSession& session, bool page_texts = true) {
  std::vector<Window> seen;
  while (std::optional<ParseSession::Batch> batch = session.next_batch()) {
    const ParseResult& result = batch->result;
    EXPECT_EQ(result.total_pages, session.total_pages());
    EXPECT_EQ(result.pages.size(), batch->end_page - batch->start_page + 1);
    if (page_texts && !result.pages.empty()) {
      EXPECT_EQ(result.pages.front().pageNum, batch->start_page);
      EXPECT_EQ(result.pages.back().pageNum, batch->end_page);
      EXPECT_NE(result.pages.back().text.find("Page " + std::to_string(batch->end_page)), std::string::npos);
    }
    seen.emplace_back(batch->start_page, batch->end_page);
    if (seen.size() > 100) break;
  }
  // Exhausted stays exhausted.
  EXPECT_FALSE(session.next_batch());
  return seen;
}

std::string open_error(const config::QuorrelConfig& config, types::PdfInput input, std::uint32_t batch_size) {
  try {
    ParseSession::open(Quorrel(config), std::move(input), batch_size);
  } catch (const QuorrelError& e) {
    return e.what();
  }
  return "opened";
}

TEST(ParseSession, WindowsStopAtThePageCountOrThePageLimit) {
  const Quorrel parser(quiet_config());
  ParseSession session = ParseSession::open(parser, pages_pdf(60));
  EXPECT_EQ(session.total_pages(), 60u);
  EXPECT_EQ(windows(session), (std::vector<Window>{{1, 25}, {26, 50}, {51, 60}}));

  config::QuorrelConfig limited = quiet_config();
  limited.max_pages = 30;
  ParseSession cut = ParseSession::open(Quorrel(limited), pages_pdf(60));
  EXPECT_EQ(cut.total_pages(), 60u);
  EXPECT_EQ(windows(cut), (std::vector<Window>{{1, 25}, {26, 30}}));

  // The largest batch size covers everything in one window; the end never overflows.
  ParseSession whole = ParseSession::open(parser, pages_pdf(7), std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(windows(whole), (std::vector<Window>{{1, 7}}));
  ParseSession single = ParseSession::open(parser, pages_pdf(3), 1);
  EXPECT_EQ(windows(single), (std::vector<Window>{{1, 1}, {2, 2}, {3, 3}}));

  ParseSession empty = ParseSession::open(parser, pages_pdf(0));
  EXPECT_EQ(empty.total_pages(), 0u);
  EXPECT_EQ(windows(empty), std::vector<Window>{});
  limited.max_pages = 0;
  ParseSession none = ParseSession::open(Quorrel(limited), pages_pdf(3));
  EXPECT_EQ(none.total_pages(), 3u);
  EXPECT_EQ(windows(none), std::vector<Window>{});
}

TEST(ParseSession, OpeningChecksComeFirstInTheirOrder) {
  config::QuorrelConfig config = quiet_config();
  // Neither check needs the input: it is never read.
  const types::PdfInput missing = types::PdfPath{"/nonexistent/missing.pdf"};
  EXPECT_EQ(open_error(config, missing, 0), "invalid config: batch size must be at least 1");
  config.target_pages = "1-2";
  EXPECT_EQ(open_error(config, missing, 0), "invalid config: batch parsing cannot be combined with target_pages");
  EXPECT_EQ(open_error(config, missing, 5), "invalid config: batch parsing cannot be combined with target_pages");
  config.image_output_dir = "/tmp/images";
  EXPECT_EQ(open_error(config, missing, 0),
            "invalid config: image_output_dir requires extract_images = true (or image_mode = embed)");
  EXPECT_EQ(open_error(quiet_config(), missing, 5).rfind("PDF error: ", 0), 0u);
  EXPECT_EQ(open_error(quiet_config(), types::PdfBytes{"%PDF-1.7 but nothing else"}, 5).rfind("PDF error: ", 0), 0u);
}

TEST(ParseSession, EveryBatchGetsTheOutlineReadAtOpening) {
  auto pdf = zyvocr::testing::textDocument(3);
  pdf.raw(1, "1 0 obj\n<< /Type /Catalog /Pages 2 0 R /Outlines 20 0 R >>\nendobj\n");
  pdf.object(20, "<< /Type /Outlines /First 21 0 R /Last 21 0 R /Count 1 >>");
  pdf.object(21, "<< /Title (Last) /Parent 20 0 R /Dest [8 0 R /XYZ 0 700 0] >>");
  ParseSession session = ParseSession::open(Quorrel(quiet_config()), types::PdfBytes{pdf.build()}, 2);
  const std::vector<types::OutlineTarget> expected{{"Last", 2, 700.0f, 1}};
  EXPECT_EQ(session.next_batch()->result.outline, expected);
  EXPECT_EQ(session.next_batch()->result.outline, expected);
}

TEST(ParseSession, AFailedBatchIsTriedAgain) {
  const zyvocr::testing::ScratchDir scratch;
  const std::filesystem::path images = scratch / "images";
  std::vector<zyvocr::testing::FixturePage> pages;
  for (int page = 0; page < 3; ++page) pages.push_back(zyvocr::testing::FixturePage("q 50 0 0 50 100 300 cm /Im1 Do Q", {"Im1"}));
  const std::string pdf =
      zyvocr::testing::pictureDocument(pages, {zyvocr::testing::rawImage("Im1", 8, 8, std::string(64, '\x40'))});
  config::QuorrelConfig config = quiet_config();
  config.extract_images = true;
  config.image_output_dir = images.string();
  ParseSession session = ParseSession::open(Quorrel(config), types::PdfBytes{pdf}, 2);

  // While a file stands where the images go, the window fails and is kept.
  zyvocr::testing::writeFile(images, "in the way");
  EXPECT_THROW(session.next_batch(), QuorrelError);
  EXPECT_THROW(session.next_batch(), QuorrelError);
  std::filesystem::remove(images);
  const std::optional<ParseSession::Batch> retried = session.next_batch();
  ASSERT_TRUE(retried);
  EXPECT_EQ(Window(retried->start_page, retried->end_page), Window(1, 2));
}

// A session reads the file it opened: another file renamed over its path meanwhile does not reach
// the batches, nor does the path's going away; a file changed in place fails them, clearly.
TEST(ParseSession, BatchesComeFromTheFileTheSessionOpened) {
  const zyvocr::testing::ScratchDir scratch;
  const std::filesystem::path file = scratch / "doc.pdf";
  const std::filesystem::path other = scratch / "other.pdf";
  zyvocr::testing::writeFile(file, zyvocr::testing::textDocument(6).build());
  zyvocr::testing::writeFile(other, zyvocr::testing::textDocument(9, "[0 0 300 300]").build());
  ParseSession session = ParseSession::open(Quorrel(quiet_config()), types::PdfPath{file.string()}, 2);
  EXPECT_EQ(session.next_batch()->end_page, 2u);

  std::filesystem::rename(other, file);
  const std::optional<ParseSession::Batch> second = session.next_batch();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->result.total_pages, 6u);
  EXPECT_EQ(second->result.pages.front().width, 612.0f);
  EXPECT_NE(second->result.pages.front().text.find("Page 3"), std::string::npos);
  std::filesystem::remove(file);
  EXPECT_EQ(session.next_batch()->end_page, 6u);

  zyvocr::testing::writeFile(file, zyvocr::testing::textDocument(6).build());
  ParseSession changed = ParseSession::open(Quorrel(quiet_config()), types::PdfPath{file.string()}, 2);
  EXPECT_EQ(changed.next_batch()->end_page, 2u);
  zyvocr::testing::writeFile(file, zyvocr::testing::textDocument(9).build());
  for (int round = 0; round < 2; ++round) {
    try {
      changed.next_batch();
      ADD_FAILURE() << "a batch of a file changed in place";
    } catch (const QuorrelError& e) {
      EXPECT_EQ(std::string(e.what()), "IO error: " + file.string() + " changed since the batch session opened it");
    }
  }
}

// Past some hundreds of pages the session opens its document afresh: the batches after that go on
// from the same file, with the page corrections applied again.
TEST(ParseSession, ADocumentOpenedAfreshGoesOnAsBefore) {
  config::QuorrelConfig config = quiet_config();
  config.page_orientation_corrections = {{503, 90}};
  ParseSession session = ParseSession::open(Quorrel(config), pages_pdf(505), 500);
  EXPECT_EQ(session.next_batch()->end_page, 500u);
  const std::optional<ParseSession::Batch> after = session.next_batch();
  ASSERT_TRUE(after);
  ASSERT_EQ(after->result.pages.size(), 5u);
  EXPECT_NE(after->result.pages[0].text.find("Page 501"), std::string::npos);
  EXPECT_EQ(after->result.pages[2].width, 792.0f);
  EXPECT_EQ(after->result.pages[3].width, 612.0f);
}

// Points the temporary directory at a scratch folder of its own for as long as it lives.
class TemporaryDirectoryHere {
 public:
  explicit TemporaryDirectoryHere(const std::filesystem::path& folder) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TemporaryDirectoryHere() {
    if (old_) {
      setenv("TMPDIR", old_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }
  TemporaryDirectoryHere(const TemporaryDirectoryHere&) = delete;
  TemporaryDirectoryHere& operator=(const TemporaryDirectoryHere&) = delete;

 private:
  std::optional<std::string> old_;
};

TEST(ParseSession, AConvertedInputStaysOnDiskUntilTheSessionEnds) {
  const zyvocr::testing::ScratchDir scratch;
  const TemporaryDirectoryHere here(scratch.path());
  const auto converted_folders = [&] {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
      if (entry.path().filename().string().rfind("quorrel-", 0) == 0) found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    return found;
  };
  std::vector<std::filesystem::path> during;
  {
    const std::string jpeg = zyvocr::testing::readFile(
        zyvocr::testing::sourceDir() / "quorrel/conversion/tests/data/rgb-72dpi.jpg");
    ParseSession session = ParseSession::open(Quorrel(quiet_config()), types::PdfBytes{jpeg});
    EXPECT_EQ(session.total_pages(), 1u);
    during = converted_folders();
    // The staged bytes and the converted PDF, each in a folder of its own.
    EXPECT_EQ(during.size(), 2u);
    EXPECT_EQ(windows(session, false), (std::vector<Window>{{1, 1}}));
    EXPECT_EQ(converted_folders(), during);
  }
  EXPECT_TRUE(converted_folders().empty());
}

// A PDFium that cannot be loaded fails the parse and the batch session alike: with the library's
// own load failure and its message, not as an error of the input.
TEST(ParseSessionDeathTest, MissingPdfiumFailsParseAndSessionAlike) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const pdfium_sys::dynamic::testing::ScopedCandidates nowhere({"/no/such/folder/libpdfium.so"});
        int failures = 0;
        const auto load_fails = [&failures](auto call) {
          try {
            call();
          } catch (const pdfium::LibraryInitFailure& e) {
            std::fprintf(stderr, "%s\n", e.what());
            ++failures;
          } catch (...) {
          }
        };
        load_fails([] { (void)Quorrel(quiet_config()).parse(pages_pdf(1)); });
        load_fails([] { (void)ParseSession::open(Quorrel(quiet_config()), pages_pdf(1), 1); });
        std::exit(failures == 2 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "failed to load pdfium shared library: LibraryUnavailable");
}

}  // namespace
}  // namespace quorrel::parser
