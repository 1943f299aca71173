#include "ZyvOCRHelper/export/source_pdf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "ZyvOCRHelper/protocol/helper_error.h"
#include "platform/pdfkit/testing/pdf_fixture.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

using platform::pdfkit::PageBox;
using platform::pdfkit::testing::FixturePage;
using platform::pdfkit::testing::makePdf;

// Pages `width` + i points wide, each with its number as text.
std::string numberedPages(int count, double width) {
  std::vector<FixturePage> pages(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto& page = pages[static_cast<std::size_t>(i)];
    page.mediaBox[2] = width + i;
    page.content = "BT /F1 12 Tf 72 700 Td (Page " + std::to_string(i) + ") Tj ET";
  }
  return makePdf(pages);
}

// A long walk is read through fresh readers now and then: forwards and back, every page still
// comes from the file that was opened, also once another file has taken its path. The fresh readers
// find the pages where the first one found them, or, when the page tree has a page listed twice
// (which the objects' reader copies), read the tree again.
TEST(SourcePdfPages, ALongWalkKeepsReadingTheFileItOpened) {
  constexpr int kPages = 300;
  const std::string plain = numberedPages(kPages, 300);
  std::string lastIsFirst = plain;
  // The same length, so that the cross-reference still holds.
  const std::string lastKid = std::to_string(4 + 2 * (kPages - 1)) + " 0 R ]";
  lastIsFirst.replace(lastIsFirst.find(lastKid), lastKid.size(), "4 0 R   ]");
  for (const auto& [name, bytes, lastShows] : {std::tuple{"plain", plain, kPages - 1}, std::tuple{"last is first", lastIsFirst, 0}}) {
    SCOPED_TRACE(name);
    zyvocr::testing::ScratchDir dir;
    const auto path = dir.path() / "long.pdf";
    zyvocr::testing::writeFile(path, bytes);
    const SourcePdf source = SourcePdf::open(path);
    const auto other = dir.path() / "other.pdf";
    zyvocr::testing::writeFile(other, numberedPages(kPages, 500));
    std::filesystem::rename(other, path);

    std::vector<int> walk;
    for (int i = 0; i < kPages; ++i) walk.push_back(i);
    for (int i = kPages - 1; i >= 0; i -= 7) walk.push_back(i);
    for (const int i : walk) {
      const auto page = source.page(i);
      ASSERT_TRUE(page) << i;
      const int shown = i == kPages - 1 ? lastShows : i;
      EXPECT_EQ(page->page.mediaBox().width, 300 + shown) << i;
      EXPECT_EQ(page->objects.box(PageBox::media).width, 300 + shown) << i;
      EXPECT_EQ(sourcePageString(page->page), "Page " + std::to_string(shown)) << i;
    }
    EXPECT_EQ(source.pageCount(), kPages);
    EXPECT_FALSE(source.page(kPages));
  }
}

// A file rewritten in place while it is walked no longer reads as the document that was counted:
// the walk fails once it reads the file again rather than going on with what it read before.
TEST(SourcePdfPages, AFileRewrittenInPlaceFailsTheWalk) {
  zyvocr::testing::ScratchDir dir;
  const auto path = dir.path() / "rewritten.pdf";
  zyvocr::testing::writeFile(path, numberedPages(100, 300));
  const SourcePdf source = SourcePdf::open(path);
  ASSERT_TRUE(source.page(0));
  zyvocr::testing::writeFile(path, numberedPages(50, 300));
  EXPECT_THROW(
      {
        for (int i = 1; i < 100; ++i) (void)source.page(i);
      },
      HelperError);
}

}  // namespace
}  // namespace zyvocr
