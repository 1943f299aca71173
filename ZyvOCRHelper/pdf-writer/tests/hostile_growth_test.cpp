// Files shaped like the ones that once exhausted the strict reader and the ToUnicode repair, built
// small: the memory and the work they cost must grow with the file, never with a product of its
// counts, and the reader's memory must stay a small multiple of the file. Counted in allocations
// and live bytes, not time, so the tests hold in the sanitizer build too.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ZyvOCRHelper/pdf-writer/incremental_document.h"
#include "ZyvOCRHelper/pdf-writer/tests/allocation_counter.h"
#include "ZyvOCRHelper/pdf-writer/tests/hostile_pdfs.h"
#include "ZyvOCRHelper/pdf-writer/tests/pdf_fixture.h"
#include "ZyvOCRHelper/pdf-writer/tounicode_repair.h"
#include "ZyvOCRHelper/pdf-writer/truetype_cmap.h"

namespace {

using zyvocr::ZyvOCRPdfIncrementalDocument;
using namespace zyvocr::pdf_writer::testing;
namespace repair = zyvocr::ZyvOCRPdfFontRepair;

// Doubling every count of a file may at most double its cost, plus this much for the logarithmic
// parts (container growth).
constexpr double linearGrowth = 2.5;

class HostileGrowth : public ScratchPdfTest {
 protected:
  struct Opened {
    AllocationCount count;
    std::size_t fileBytes = 0;
    std::size_t pages = 0;
  };

  // Opens the bytes for overlays; pages is 0 when the reader refused them.
  Opened open(const std::string& bytes) {
    const auto path = write(bytes, "hostile-" + std::to_string(files_++) + ".pdf");
    Opened opened;
    opened.fileBytes = bytes.size();
    {
      AllocationCounter counter;
      const auto document = ZyvOCRPdfIncrementalDocument::openOverlaying(path);
      if (document) opened.pages = document->pages().size();
      opened.count = counter.finish();
    }
    return opened;
  }

  int files_ = 0;
};

// Long arrays of numbers once cost a heap node per number and held the file some 47 times over.
TEST_F(HostileGrowth, NumberArraysCostLittleMoreThanTheirBytes) {
  const auto small = open(numberHeavyDocument(2, 20'000));
  const auto large = open(numberHeavyDocument(4, 40'000));
  ASSERT_EQ(small.pages, 2U);
  ASSERT_EQ(large.pages, 4U);
  for (const auto& opened : {small, large}) {
    EXPECT_LE(opened.count.peakBytes, 4 * opened.fileBytes) << "file of " << opened.fileBytes << " bytes";
  }
  EXPECT_LE(static_cast<double>(large.count.allocations), linearGrowth * 2 * static_cast<double>(small.count.allocations));
}

// Values the document must hold one by one are bounded per document, whatever each object holds.
TEST_F(HostileGrowth, HeldValuesAreBoundedPerDocument) {
  // About 190,000 values a page that cannot be kept as number ranges.
  EXPECT_EQ(open(numberHeavyDocument(10, 190'000, true)).pages, 10U);
  EXPECT_EQ(open(numberHeavyDocument(11, 190'000, true)).pages, 0U);
}

// One resources dictionary inherited by every page was once copied and walked for each page.
TEST_F(HostileGrowth, InheritedResourcesAreWalkedOnce) {
  const auto small = open(inheritedResourcesDocument(300, 300));
  const auto large = open(inheritedResourcesDocument(600, 600));
  ASSERT_EQ(small.pages, 300U);
  ASSERT_EQ(large.pages, 600U);
  EXPECT_LE(static_cast<double>(large.count.allocations), linearGrowth * static_cast<double>(small.count.allocations));
  EXPECT_LE(static_cast<double>(large.count.peakBytes), linearGrowth * static_cast<double>(small.count.peakBytes));
}

// Page texts given by the test: the source reads as nothing, so the first page needs a repair.
class SilentText : public repair::TextDocument {
 public:
  std::int64_t pageCount() const override { return 1; }
  std::optional<std::string> pageText(std::int64_t) const override { return std::string(); }
};

// Many fonts sharing one program once rebuilt its character table twice per font.
TEST_F(HostileGrowth, OneCharacterTablePerFontProgram) {
  constexpr int codes = 20'000;
  const auto program = sharedFontProgram(1, codes);
  ASSERT_TRUE(zyvocr::ZyvOCRTrueTypeUnicodeMap::fontCandidates(program));
  AllocationCounter tableCounter;
  const auto table = zyvocr::ZyvOCRTrueTypeUnicodeMap::fontCandidates(program);
  const std::size_t oneTable = tableCounter.finish().allocations;

  const repair::OpenTextDocument open = [](const std::filesystem::path&) -> std::shared_ptr<repair::TextDocument> {
    return std::make_shared<SilentText>();
  };
  const std::vector<std::optional<std::string>> visual{std::string("Searchable text repair")};
  const auto prepare = [&](int fonts) {
    const auto source = write(sharedFontProgramDocument(fonts, 1, codes), "fonts-" + std::to_string(fonts) + ".pdf");
    const auto probe = scratch_ / ("probe-" + std::to_string(fonts) + ".pdf");
    AllocationCounter counter;
    repair::prepare(source, probe, visual, {}, open);
    EXPECT_TRUE(std::filesystem::exists(probe)) << "every font was repaired and the probe written";
    return counter.finish().allocations;
  };
  const std::size_t few = prepare(4);
  const std::size_t more = prepare(8);
  EXPECT_LT(more - few, oneTable) << "four more fonts over the same program cost less than one table";

  // Subtables that map the same codes again count against the bound on codes: 64 of them give up
  // at once instead of merging 64 times 65,535 codes for every font.
  const auto hostile = write(sharedFontProgramDocument(32, 64, 65'535), "hostile-fonts.pdf");
  AllocationCounter counter;
  EXPECT_FALSE(repair::prepare(hostile, scratch_ / "hostile-probe.pdf", visual, {}, open));
  EXPECT_LT(counter.finish().allocations, 4 * oneTable);
  EXPECT_FALSE(std::filesystem::exists(scratch_ / "hostile-probe.pdf"));
}

}  // namespace
