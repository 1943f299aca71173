/*
 * Checks the temporary storage for replacement pages and the decisions that depend on it. One test
 * makes the private spool folder and sees which old folders are cleared. Two ask whether a source
 * PDF has structure that needs the preserving writer, and whether a large one may be streamed. The
 * rest put single-page files into a spool and merge them into chunks, looking at page order,
 * boxes, fonts, deletion, errors and cancellation. Merging deletes its input files on success, so
 * whatever a test needs from them must be read first.
 */
#include "ZyvOCRHelper/export/replacement_spool.h"

#include <gtest/gtest.h>

#include <chrono>

#include <qpdf/QPDF.hh>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "ZyvOCRHelper/export/export_cancellation.h"
#include "ZyvOCRHelper/export/invisible_text_layer.h"
#include "ZyvOCRHelper/export/output_staging.h"
#include "base/fs/fd.h"
#include "platform/pdfkit/testing/pdf_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/source_pages_fixture.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
using platform::pdfkit::EditableDocument;
using platform::pdfkit::PageBox;
using platform::pdfkit::testing::FixturePage;
using platform::pdfkit::testing::makePdf;
using testing::documentOf;
using testing::TestPage;

// The label goes into a PDF literal string as it is, so a backslash or an unpaired parenthesis in
// it would change the string.
FixturePage labelled(const std::string& label, const std::string& entries = "") {
  FixturePage page;
  page.content = "BT /F1 24 Tf 72 700 Td (" + label + ") Tj ET";
  page.entries = entries;
  return page;
}

void setAge(const fs::path& path, std::chrono::hours age) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - age);
}

TEST(ReplacementSpoolDirectory, IsPrivateAndClearsOnlyThisUsersStaleSpools) {
  const testing::ScratchDir temporary;
  // Pointing TMPDIR at a scratch folder keeps the clearing away from real temporary files and
  // gives the new spool a known parent.
  const testing::ScopedEnv env({{"TMPDIR", temporary.path().string()}});
  // Stale: nobody holds it. Held: as old, but a live export holds its lock. Fresh: just made.
  const fs::path stale = temporary / "zyvocr-export-spool-stale";
  const fs::path recent = temporary / "zyvocr-export-spool-recent";
  const fs::path held = temporary / "zyvocr-export-spool-held";
  const fs::path otherName = temporary / "zyvocr-export-install-stale";
  const fs::path staleFile = temporary / "zyvocr-export-spool-file";
  const fs::path target = temporary / "target";
  // Done before any ages are set, because creating an entry inside a folder renews the folder's
  // modification time.
  for (const fs::path& folder : {stale, recent, held, otherName, target}) fs::create_directories(folder / "inside");
  testing::writeFile(staleFile, "x");
  fs::create_directory_symlink(target, temporary / "zyvocr-export-spool-link");
  setAge(stale, std::chrono::hours(25));
  setAge(held, std::chrono::hours(48));
  // The descriptor has to stay open until the spool is created, since closing it would release the
  // lock. An flock belongs to the open file and not to the process, so it also blocks a second
  // open made by this same process.
  const base::fs::UniqueFd holder(::open(held.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(holder);
  ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);
  setAge(otherName, std::chrono::hours(48));
  setAge(staleFile, std::chrono::hours(48));
  // The link has a spool name and leads to an old folder. Code that followed it would take the
  // target for stale and delete what is inside.
  setAge(target, std::chrono::hours(48));

  const fs::path spool = createReplacementSpoolDirectory();
  EXPECT_EQ(spool.parent_path(), temporary.path());
  EXPECT_EQ(spool.filename().string().rfind("zyvocr-export-spool-", 0), 0u);
  // The name is the 20-character prefix followed by 36 more characters.
  EXPECT_EQ(spool.filename().string().size(), std::string("zyvocr-export-spool-").size() + 36);
  struct stat info {};
  ASSERT_EQ(::stat(spool.c_str(), &info), 0);
  // Only the owner may list, enter or change the folder.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(fs::is_empty(spool));

  EXPECT_FALSE(fs::exists(stale));
  // Each of these fails one condition for removal: recent is too new, held is locked, otherName
  // has another prefix, and staleFile is no folder. The last one shows that nothing was deleted
  // through the link.
  for (const fs::path& kept : {recent, held, otherName, staleFile, target / "inside"}) {
    EXPECT_TRUE(fs::exists(kept)) << kept;
  }
  EXPECT_TRUE(fs::is_symlink(temporary / "zyvocr-export-spool-link"));

  { const ExportStagingCleanup cleanup(spool); }
  // The cleanup object lived only inside the braces above, and the folder is gone once that scope
  // has closed.
  EXPECT_FALSE(fs::exists(spool));
  // This only yields a path. The page index stands in the name between two dashes, so "page-1-"
  // cannot match page 12.
  const fs::path pageFile = replacementPageSpoolFile(temporary.path(), 12);
  EXPECT_EQ(pageFile.filename().string().rfind("page-12-", 0), 0u);
  EXPECT_EQ(pageFile.extension(), ".pdf");
}

TEST(StructureTest, AnyCatalogOrPageStructureKeyNeedsThePreservingWriter) {
  const testing::ScratchDir dir;
  // The page entries go on the second page, so a check that looked at the first page alone would
  // miss them.
  const auto needsPreserving = [&](const std::string& catalogEntries, const std::string& secondPageEntries) {
    TestPage second;
    second.entries = secondPageEntries;
    const fs::path path = dir / "s.pdf";
    testing::writeFile(path, documentOf({TestPage{}, second}, catalogEntries));
    return pdfRequiresStructurePreservingWriter(EditableDocument::open(path));
  };
  EXPECT_FALSE(needsPreserving("", ""));
  // Language, viewer preferences, an unknown key, boxes, rotation and tab order do not count as
  // structure.
  EXPECT_FALSE(needsPreserving("/Lang (en) /ViewerPreferences << >> /Info2 1", "/CropBox [0 0 600 700] /Rotate 90 /Tabs /S"));
  for (const char* key : {"AcroForm", "Collection", "Dests", "Names", "OCProperties", "OpenAction", "Outlines",
                          "PageLabels", "Perms", "StructTreeRoot", "Threads"}) {
    EXPECT_TRUE(needsPreserving(std::string("/") + key + " << >>", "")) << key;
  }
  for (const char* key : {"AA", "Annots", "Dur", "Group", "Metadata", "PieceInfo", "PresSteps", "StructParents",
                          "Trans", "UserUnit", "VP"}) {
    // Presence counts whatever the value: an empty list of annotations too.
    EXPECT_TRUE(needsPreserving("", std::string("/") + key + " []")) << key;
  }
}

TEST(StreamingDecision, NeedsTheThresholdTheShareAndNoStructure) {
  const testing::ScratchDir dir;
  const std::vector<FixturePage> pages(1024);
  const fs::path plain = dir / "plain.pdf";
  testing::writeFile(plain, makePdf(pages));
  std::vector<FixturePage> annotated = pages;
  // One page out of 1024 with an empty annotation list is enough to rule out streaming.
  annotated[700].entries = "/Annots []";
  const fs::path structured = dir / "structured.pdf";
  testing::writeFile(structured, makePdf(annotated));

  // Unsets the variable, so that a value from the surrounding environment cannot replace the
  // default threshold.
  const testing::ScopedEnv env({{"ZYV_EXPORT_STREAMING_PAGE_THRESHOLD", std::nullopt}});
  EXPECT_TRUE(shouldStreamLargeReplacementPdf(SourceFile::open(plain), 1024, 922));   // 90.04 %
  EXPECT_FALSE(shouldStreamLargeReplacementPdf(SourceFile::open(plain), 1024, 921));  // 89.9 %
  // All pages are replaced here, so the share is met and the structure alone causes the refusal.
  EXPECT_FALSE(shouldStreamLargeReplacementPdf(SourceFile::open(structured), 1024, 1024));
  EXPECT_FALSE(shouldStreamLargeReplacementPdf(SourceFile::open(plain), 1025, 1025));  // another page count
  const fs::path broken = dir / "broken.pdf";
  testing::writeFile(broken, "not a PDF");
  // A file that cannot be read answers "do not stream" and does not throw.
  EXPECT_FALSE(shouldStreamLargeReplacementPdf(SourceFile::open(broken), 1024, 1024));
  {
    // This raises the threshold to one page above the count, which flips the answer for the same
    // file. The value is thus looked up on each call and not kept from the earlier ones.
    const testing::ScopedEnv lower({{"ZYV_EXPORT_STREAMING_PAGE_THRESHOLD", std::string("1025")}});
    EXPECT_FALSE(shouldStreamLargeReplacementPdf(SourceFile::open(plain), 1024, 1024));
  }
}

class Consolidation : public ::testing::Test {
 protected:
  // One-page replacement files for the page indexes, each showing "Page <index>".
  ReplacementPdfMap replacements(const std::vector<std::int64_t>& indexes) {
    ReplacementPdfMap map;
    for (std::int64_t index : indexes) {
      const fs::path url = replacementPageSpoolFile(spool_.path(), index);
      testing::writeFile(url, makePdf({labelled("Page " + std::to_string(index))}));
      map[index] = url;
    }
    return map;
  }
  // pdftotext counts pages from one, and the same number as first and last page limits the output
  // to that page.
  std::string pageText(const fs::path& file, int pageNumber) {
    return testing::runProgram("/usr/bin/pdftotext", {"-f", std::to_string(pageNumber), "-l", std::to_string(pageNumber),
                                                      file.string(), "-"})
        .stdoutText;
  }
  testing::ScratchDir spool_;
};

TEST_F(Consolidation, PagesOfAChunkShareOneInvisibleTextFontAndKeepTheirText) {
  ReplacementPdfMap map;
  std::map<std::int64_t, std::string> texts;
  for (const std::int64_t index : {0, 1, 2}) {
    auto context = platform::quartz::PdfContext::createInMemory({});
    const base::Rect media{0, 0, 612, 792};
    context->beginPage(media);
    ObservationPayload line;
    // The middle page has parentheses and a backslash, which need escaping in PDF strings, so
    // rewriting the text for a shared font must handle them.
    line.text = "Invoice " + std::to_string(1000 + index) + (index == 1 ? " (paid) \\ twice" : " was paid");
    line.box = {0.1, 0.8, 0.6, 0.03};
    drawHiddenText(line, media, *context);
    context->close();
    map[index] = replacementPageSpoolFile(spool_.path(), index);
    testing::writeFile(map[index], context->data());
    // Read now, because merging deletes the single-page file.
    texts[index] = pageText(map[index], 1);
  }
  const auto spool = consolidateReplacementPdfPages(map, spool_.path(), "/docs/source.pdf");
  ASSERT_TRUE(spool);
  ASSERT_EQ(spool->chunks.size(), 1u);
  const fs::path chunk = spool->chunks[0].url;
  for (const std::int64_t index : {0, 1, 2}) {
    // Guards the next comparison, which would also hold if both texts were empty.
    EXPECT_NE(texts[index].find("Invoice"), std::string::npos) << index;
    EXPECT_EQ(pageText(chunk, static_cast<int>(index) + 1), texts[index]) << index;
  }
  QPDF pdf;
  pdf.processFile(chunk.c_str());
  // Counts the composite fonts in the whole chunk. If each of the three pages kept its own, there
  // would be three.
  std::size_t fonts = 0;
  for (QPDFObjectHandle object : pdf.getAllObjects()) {
    if (object.isDictionary() && object.getKey("/Subtype").isNameAndEquals("/Type0")) ++fonts;
  }
  EXPECT_EQ(fonts, 1u);
}

TEST_F(Consolidation, MakesChunksOfThirtyTwoInPageOrderAndDeletesTheSinglePages) {
  std::vector<std::int64_t> indexes;
  // The indexes are the multiples of 3 from 96 down to 0. Gaps and reversed order show that places
  // in the chunks follow the sorted order: index divided by 3 is the position, 32 positions fill a
  // chunk.
  for (std::int64_t i = 32; i >= 0; --i) indexes.push_back(i * 3);  // 33 replacements, not in order
  ReplacementPdfMap map = replacements(indexes);
  // A page with its own boxes keeps them in the chunk.
  testing::writeFile(map[30], makePdf({labelled("Page 30", "/CropBox [10 20 500 600] /TrimBox [20 30 400 500]")}));

  const auto spool = consolidateReplacementPdfPages(map, spool_.path(), "/docs/source.pdf");
  ASSERT_TRUE(spool);
  ASSERT_EQ(spool->chunks.size(), 2u);
  EXPECT_EQ(spool->chunks[0].pageCount, 32);
  EXPECT_EQ(spool->chunks[1].pageCount, 1);
  EXPECT_EQ(spool->chunks[0].url, spool_ / "replacement-pages-0.pdf");
  EXPECT_EQ(spool->chunks[1].url, spool_ / "replacement-pages-1.pdf");
  ASSERT_EQ(spool->pageLocations.size(), 33u);
  // 96 / 3 = 32 is the first position past the full chunk, so it is page 0 of chunk 1. 15 / 3 = 5
  // stays in chunk 0 as page 5.
  EXPECT_EQ(spool->pageLocations.at(96).chunkIndex, 1);
  EXPECT_EQ(spool->pageLocations.at(96).pageIndex, 0);
  EXPECT_EQ(spool->pageLocations.at(15).chunkIndex, 0);
  EXPECT_EQ(spool->pageLocations.at(15).pageIndex, 5);
  for (const auto& [index, url] : map) EXPECT_FALSE(fs::exists(url)) << index;

  // Page index 5 in the chunk is page 6 for pdftotext.
  EXPECT_NE(pageText(spool->chunks[0].url, 6).find("Page 15"), std::string::npos);
  EXPECT_NE(pageText(spool->chunks[1].url, 1).find("Page 96"), std::string::npos);
  const EditableDocument chunk = EditableDocument::open(spool->chunks[0].url);
  ASSERT_EQ(chunk.numberOfPages(), 32);
  // Page 30 is at position 30 / 3 = 10, the one written with its own boxes.
  const auto boxed = chunk.page(10);
  EXPECT_EQ(boxed->box(PageBox::media), (base::Rect{0, 0, 612, 792}));
  // The entry gives two corners and the rectangle an origin with a size: 500 - 10 = 490 wide and
  // 600 - 20 = 580 high.
  EXPECT_EQ(boxed->box(PageBox::crop), (base::Rect{10, 20, 490, 580}));
  EXPECT_EQ(boxed->box(PageBox::trim), (base::Rect{20, 30, 380, 470}));
  // The page has no bleed box, and PDF then uses the crop box in its place.
  EXPECT_EQ(boxed->box(PageBox::bleed), (base::Rect{10, 20, 490, 580}));

  // Nothing to merge gives an empty result, not a spool without chunks.
  EXPECT_FALSE(consolidateReplacementPdfPages({}, spool_.path(), "/docs/source.pdf"));
}

TEST_F(Consolidation, RefusesFilesThatAreNotOnePagePdfs) {
  ReplacementPdfMap map = replacements({0, 4, 7});
  // Two pages in one file would shift the places of the pages after it, so the file is refused.
  // The message counts from one, which makes index 7 page 8.
  testing::writeFile(map[7], makePdf({labelled("a"), labelled("b")}));
  EXPECT_EQ(testing::errorOf([&] { consolidateReplacementPdfPages(map, spool_.path(), "/docs/source.pdf"); }),
            "Could not read replacement PDF page 8 in /docs/source.pdf.");
  testing::writeFile(map[7], "not a PDF");
  // Page 8 is reported again, not page 1, so the failed run before left the files of the earlier
  // pages in place.
  EXPECT_EQ(testing::errorOf([&] { consolidateReplacementPdfPages(map, spool_.path(), "/docs/source.pdf"); }),
            "Could not read replacement PDF page 8 in /docs/source.pdf.");
  fs::remove(map[0]);
  // Page 8 is still broken, but pages are read in index order and the first bad one is named.
  EXPECT_EQ(testing::errorOf([&] { consolidateReplacementPdfPages(map, spool_.path(), "/docs/source.pdf"); }),
            "Could not read replacement PDF page 1 in /docs/source.pdf.");

  const ReplacementPdfMap good = replacements({1});
  exportTerminationRequested.store(1);
  EXPECT_EQ(testing::errorOf([&] { consolidateReplacementPdfPages(good, spool_.path(), "/docs/source.pdf"); }),
            "PDF export was cancelled.");
  // This fixture does not reset the flag itself, so it has to be cleared here or later exports in
  // the process would be cancelled too.
  exportTerminationRequested.store(0);
  // A cancelled merge leaves its input file where it was.
  EXPECT_TRUE(fs::exists(good.at(1)));
}

}  // namespace
}  // namespace zyvocr
