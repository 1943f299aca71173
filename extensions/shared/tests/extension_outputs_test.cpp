// Guards the outputs made when the host loads them: the invisible text rows of one line, the
// searchable PDF (source page kept or flattened, rotation, image inputs, fixed lines, the text
// readers find in each box), the temporary output names and folders, the text file, and the PDF
// attachment's cancel and failure paths.
#include "extensions/shared/extension_outputs.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "base/fs/fd.h"
#include "extensions/shared/extension_error.h"
#include "extensions/shared/searchable_pdf.h"
#include "platform/imageio/encoders.h"
#include "platform/pdfkit/document.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

OcrObservation line(std::string text, double x, double y, double width, double height) {
  return OcrObservation{std::move(text), RectPayload(x, y, width, height), std::nullopt};
}

TEST(HiddenText, LinesShareSlotsAndOneScale) {
  const base::Rect page{0, 0, 600, 800};
  // Three slots of 40 points in a 300 × 120 box at (60, 400): the first word on top, the middle
  // slot empty, the second word at the bottom.
  const auto rows = searchable_pdf::hiddenTextRows(line("one\n\ntwo", 0.1, 0.5, 0.5, 0.15), page);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].lineNumber, 1u);
  EXPECT_EQ(rows[1].lineNumber, 3u);
  EXPECT_DOUBLE_EQ(rows[0].x, 60);
  EXPECT_DOUBLE_EQ(rows[0].scale, rows[1].scale);
  EXPECT_GE(rows[0].y, 480);
  EXPECT_LT(rows[0].y, 520);
  EXPECT_GE(rows[1].y, 400);
  EXPECT_LT(rows[1].y, 440);
  // The slot, not the width, limits the scale here: the tallest line is as tall as a slot.
  const auto bounds = rows[0].line.typographicBounds();
  EXPECT_NEAR((bounds.ascent + bounds.descent) * rows[0].scale, 40, 1e-9);

  // A wide box: the widest line is as wide as the box.
  const auto wide = searchable_pdf::hiddenTextRows(line("a long line of text", 0, 0, 0.1, 0.5), page);
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_NEAR(wide[0].line.typographicBounds().width * wide[0].scale, 60, 1e-9);

  for (const auto& nothing : {line("   ", 0.1, 0.1, 0.5, 0.1), line("", 0.1, 0.1, 0.5, 0.1),
                              line("text", 0.1, 0.1, 0, 0.1), line("text", 0.1, 0.1, 0.5, -0.0)}) {
    EXPECT_TRUE(searchable_pdf::hiddenTextRows(nothing, page).empty()) << nothing.text;
  }
}

// Two pages of 612 × 792 showing "Page 1" and "Page 2", the second turned by /Rotate 90.
std::string twoPagePdf(const ScratchDir& dir) {
  auto pdf = testing::textDocument(2);
  pdf.object(6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 "
                "/Resources << /Font << /F1 3 0 R >> >> /Contents 7 0 R >>");
  const std::string path = (dir / "b.pdf").string();
  testing::writeFile(path, pdf.build());
  return path;
}

base::Rect boxOn(const platform::pdfkit::Page& page, const OcrObservation& o) {
  const base::Rect media = page.mediaBox();
  return {o.box.x * media.width - 2, o.box.y * media.height - 2, o.box.width * media.width + 4,
          o.box.height * media.height + 4};
}

TEST(SearchablePdf, SourcePagesKeptWithTextInTheirBoxes) {
  const ScratchDir dir;
  const ZyvOCRDocument document(twoPagePdf(dir));
  const std::vector<std::vector<OcrObservation>> observations = {
      {line("Hello searchable world", 0.1, 0.8, 0.6, 0.04)}, {line("Turned page words", 0.2, 0.3, 0.5, 0.06)},
      {line("beyond the last page", 0.1, 0.1, 0.5, 0.05)}};
  const std::string output = (dir / "out.pdf").string();
  Progress progress(2);
  document.exportSearchablePDF(output, observations, {}, &progress);
  EXPECT_EQ(progress.completedUnitCount(), 2);

  const auto pdf = platform::pdfkit::Document::open(output);
  ASSERT_EQ(pdf.numberOfPages(), 2);
  const auto first = pdf.page(1);
  const auto second = pdf.page(2);
  EXPECT_EQ(first->mediaBox(), (base::Rect{0, 0, 612, 792}));
  EXPECT_EQ(second->mediaBox(), (base::Rect{0, 0, 792, 612}));  // turned into an upright page
  EXPECT_EQ(second->rotationAngle(), 0);
  EXPECT_NE(first->string()->find("Page 1"), std::string::npos);  // the source content
  EXPECT_NE(second->string()->find("Page 2"), std::string::npos);
  EXPECT_EQ(first->boundedText(boxOn(*first, observations[0][0])), "Hello searchable world");
  EXPECT_EQ(second->boundedText(boxOn(*second, observations[1][0])), "Turned page words");
  EXPECT_EQ(testing::readFile(output).find("beyond"), std::string::npos);
}

TEST(SearchablePdf, FlattenedPagesAreImagesJpegOnlyWhenCompressing) {
  const ScratchDir dir;
  const ZyvOCRDocument document(twoPagePdf(dir));
  for (const bool compress : {true, false}) {
    ZyvOCRActionExtensionSettings settings;
    settings.flattenPdfContent = true;
    settings.compressImages = compress;
    const std::string output = (dir / "flat.pdf").string();
    document.exportSearchablePDF(output, {{line("Words", 0.1, 0.5, 0.3, 0.05)}}, settings);
    const std::string bytes = testing::readFile(output);
    EXPECT_EQ(bytes.find("/DCTDecode") != std::string::npos, compress);
    EXPECT_EQ(bytes.find("/Helvetica"), std::string::npos);  // no source font: only page images
    const auto pdf = platform::pdfkit::Document::open(output);
    ASSERT_EQ(pdf.numberOfPages(), 2);
    EXPECT_EQ(pdf.page(2)->mediaBox(), (base::Rect{0, 0, 792, 612}));
    EXPECT_EQ(pdf.page(1)->string(), "Words");
  }
}

TEST(SearchablePdf, AnImageGivesOnePageOfItsSizeInPoints) {
  const ScratchDir dir;
  auto bitmap = platform::imageio::Bitmap::create(300, 150);
  ASSERT_TRUE(bitmap);
  for (auto& byte : bitmap->bytes()) byte = 255;
  std::string png;
  ASSERT_TRUE(platform::imageio::encodePng(*bitmap, platform::imageio::Density{144, 144}, [&](auto bytes) {
    png.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
  }));
  testing::writeFile(dir / "scan.png", png);
  const ZyvOCRDocument document((dir / "scan.png").string());
  const std::string output = (dir / "scan.pdf").string();
  document.exportSearchablePDF(output, {}, {});
  const auto pdf = platform::pdfkit::Document::open(output);
  ASSERT_EQ(pdf.numberOfPages(), 1);
  EXPECT_NEAR(pdf.page(1)->mediaBox().width, 150, 0.05);  // density kept as dots per metre
  EXPECT_NEAR(pdf.page(1)->mediaBox().height, 75, 0.05);
  EXPECT_EQ(pdf.page(1)->string(), "");  // a page without lines keeps its background only
}

TEST(SearchablePdf, FixedLinesOnlyWhenTheFixesChangeThePageText) {
  const ScratchDir dir;
  const ZyvOCRDocument document(twoPagePdf(dir));
  const std::vector<OcrObservation> hyphenated = {line("a hyphen-", 0.1, 0.745, 0.5, 0.04),
                                                  line("ated word", 0.1, 0.7, 0.5, 0.04)};
  for (const bool repair : {true, false}) {
    ZyvOCRActionExtensionSettings settings;
    settings.repairHyphenatedLineBreaks = repair;
    const std::string output = (dir / "fixed.pdf").string();
    document.exportSearchablePDF(output, {hyphenated}, settings);
    const auto pdf = platform::pdfkit::Document::open(output);
    const auto page = pdf.page(1);
    const auto text = page->boundedText({0, 500, 612, 200}).value_or("");
    // Unrepaired, the two lines stay apart (PDFium reads the break as a soft hyphen).
    EXPECT_EQ(text.find("hyphenated") != std::string::npos, repair) << text;
  }
}

TEST(OutputFiles, NamedAfterTheSourceInANewPrivateFolder) {
  const ScratchDir dir;
  const std::string source = (dir / "scan.final.png").string();
  const std::string first = temporaryOutputURL(source, "txt");
  const std::string second = temporaryOutputURL(source, "txt");
  EXPECT_EQ(fs::path(first).filename(), "scan.final.txt");
  EXPECT_EQ(fs::path(first).parent_path().parent_path(), dir.path());
  EXPECT_NE(fs::path(first).parent_path(), fs::path(second).parent_path());
  EXPECT_FALSE(fs::exists(first));
  EXPECT_EQ(fs::status(fs::path(first).parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  // Hidden, and named after this process.
  EXPECT_EQ(fs::path(first).parent_path().filename().string().rfind(".zyvocr-action-" + std::to_string(::getpid()) + "-", 0),
            0u)
      << first;
  // A source whose folder is gone: the folder is made in the temporary folder instead.
  const std::string elsewhere = temporaryOutputURL((dir / "missing" / "a.pdf").string(), "pdf");
  EXPECT_EQ(fs::path(elsewhere).filename(), "a.pdf");
  EXPECT_TRUE(fs::is_directory(fs::path(elsewhere).parent_path()));
  for (const auto& url : {first, second, elsewhere}) fs::remove(fs::path(url).parent_path());
}

// Only the staging folders a killed run left go: ours by name, unchanged since before this run,
// and held by no live run. The process id in the name decides nothing: the id of a killed run may
// since have gone to another process.
TEST(OutputFiles, StaleStagingFoldersOfKilledRunsGo) {
  const ScratchDir dir;
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const std::string gone = ".zyvocr-action-999999999-";  // beyond any process id the kernel gives
  const std::string live = ".zyvocr-action-" + std::to_string(::getpid()) + "-";
  const struct {
    std::string name;
    bool folder;
    bool changedBefore;
    bool held;
    bool removed;
  } cases[] = {
      {gone + "a1b2c3", true, true, false, true},
      {gone + "d4e5f6", true, false, false, false},         // changed during this run
      {live + "a1b2c3", true, true, true, false},           // a live run holds it
      {live + "d4e5f6", true, true, false, true},           // its id was reused, nobody holds it
      {"zyvocr-action-999999999-a1b2c3", true, true, false, false},  // not hidden: not ours
      {gone + "a1b2c3d", true, true, false, false},         // not a staging name
      {gone + "xyzxyz.pdf", false, true, false, false},     // a file
  };
  std::vector<base::fs::UniqueFd> holders;
  for (const auto& c : cases) {
    const auto path = dir / c.name;
    if (c.folder) {
      fs::create_directory(path);
      testing::writeFile(path / "partial.pdf", "%PDF-1.7");
    } else {
      testing::writeFile(path, "%PDF-1.7");
    }
    if (c.changedBefore) fs::last_write_time(path, old);
    if (c.held) {
      // Another run's lock: a lock of this process on a descriptor of its own conflicts alike.
      holders.emplace_back(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      ASSERT_EQ(::flock(holders.back().get(), LOCK_EX | LOCK_NB), 0);
    }
  }
  removeStaleStagingFolders(dir.path());
  for (const auto& c : cases) EXPECT_EQ(fs::exists(dir / c.name), !c.removed) << c.name;
}

struct Loaded {
  std::optional<std::string> url;
  std::exception_ptr error;
  std::int64_t pagesAtCancel = -1;  // pages written when the cancel was made (-1: none was)
};

// Loads the attachment; with `cancelAfter`, cancels once that many pages are written.
Loaded loadPdf(const ItemProvider& provider, std::optional<std::int64_t> cancelAfter = std::nullopt) {
  std::promise<Loaded> done;
  auto future = done.get_future();
  auto progress = provider.loadInPlaceFileRepresentation(
      "com.adobe.pdf", [&](std::optional<std::string> url, bool, std::exception_ptr error) {
        done.set_value({std::move(url), std::move(error)});
      });
  std::int64_t pagesAtCancel = -1;
  if (cancelAfter) {
    while (progress->completedUnitCount() < *cancelAfter &&
           future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      std::this_thread::yield();
    }
    progress->cancel();
    pagesAtCancel = progress->completedUnitCount();
  }
  Loaded loaded = future.get();
  loaded.pagesAtCancel = pagesAtCancel;
  return loaded;
}

TEST(PdfAttachment, WrittenOnLoadAndRemovedWhenCancelledOrFailed) {
  const ScratchDir dir;
  const std::string source = (dir / "long.pdf").string();
  testing::writeFile(source, testing::textDocument(40).build());
  const ZyvOCRDocument document(source);
  const auto provider = searchablePDFItemProvider(source, document, {}, {});
  EXPECT_EQ(provider.sourceURL(), source);

  const Loaded written = loadPdf(provider);
  ASSERT_TRUE(written.url);
  EXPECT_FALSE(written.error);
  EXPECT_EQ(fs::path(*written.url).filename(), "long.pdf");
  EXPECT_EQ(platform::pdfkit::Document::open(*written.url).numberOfPages(), 40);
  fs::remove_all(fs::path(*written.url).parent_path());

  // Cancelled after the first page: the partial file and its folder are gone. A cancel made while
  // pages were still to be written must stop the load. On a busy machine the writer may finish
  // all pages before the cancel is made; that load may deliver its file, and the cancel is tried
  // again.
  std::optional<Loaded> cancelled;
  for (int attempt = 0; attempt < 200 && !cancelled; ++attempt) {
    Loaded load = loadPdf(provider, 1);
    ASSERT_GE(load.pagesAtCancel, 1) << (load.error ? "the load failed" : "the load ended early");
    if (load.pagesAtCancel < 40) {
      cancelled = std::move(load);
    } else if (load.url) {
      fs::remove_all(fs::path(*load.url).parent_path());
    }
  }
  ASSERT_TRUE(cancelled) << "no cancel was made before the last page";
  EXPECT_FALSE(cancelled->url);
  ASSERT_TRUE(cancelled->error);
  EXPECT_THROW(std::rethrow_exception(cancelled->error), CancellationError);

  // Another PDF renamed over the source's path: the load still writes the file that was
  // recognised, whose pages the recognised lines belong to.
  testing::writeFile(dir / "other.pdf", testing::textDocument(3).build());
  fs::rename(dir / "other.pdf", source);
  const Loaded kept = loadPdf(provider);
  ASSERT_TRUE(kept.url);
  EXPECT_EQ(platform::pdfkit::Document::open(*kept.url).numberOfPages(), 40);
  fs::remove_all(fs::path(*kept.url).parent_path());

  // A file recognised and then changed in place before the load: its message reaches the
  // completion.
  const std::string changed = (dir / "changed.pdf").string();
  testing::writeFile(changed, testing::textDocument(2).build());
  const ZyvOCRDocument changedDocument(changed);
  const auto changedProvider = searchablePDFItemProvider(changed, changedDocument, {}, {});
  testing::writeFile(changed, "%PDF-1.4 nothing more");
  const Loaded failed = loadPdf(changedProvider);
  EXPECT_FALSE(failed.url);
  ASSERT_TRUE(failed.error);
  EXPECT_THROW(std::rethrow_exception(failed.error), ZyvOCRExtensionError);

  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"changed.pdf", "long.pdf"}));
}

}  // namespace
}  // namespace zyvocr
