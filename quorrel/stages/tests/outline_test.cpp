// The document outline as heading matching reads it: bookmarks with a destination page, in
// outline order, with their depth and the y of their destination.
#include "quorrel/stages/outline.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "pdfium/pdfium.h"
#include "tests/support/pdf_fixture.h"

namespace quorrel::stages {
namespace {

TEST(OutlineStage, BookmarksWithAPageInOutlineOrder) {
  // Pages are objects 4 and 6; bookmarks 9 "Intro" (page 1, y 700) with child 10 "Detail" (page 2,
  // no position), and 11 "Web", a link without a page.
  auto pdf = zyvocr::testing::textDocument(2);
  pdf.raw(1, "1 0 obj\n<< /Type /Catalog /Pages 2 0 R /Outlines 8 0 R >>\nendobj\n");
  pdf.object(8, "<< /Type /Outlines /First 9 0 R /Last 11 0 R /Count 3 >>");
  pdf.object(9, "<< /Title (Intro) /Parent 8 0 R /Next 11 0 R /First 10 0 R /Last 10 0 R /Count 1 "
                "/Dest [4 0 R /XYZ 0 700 0] >>");
  pdf.object(10, "<< /Title (Detail) /Parent 9 0 R /Dest [6 0 R /Fit] >>");
  pdf.object(11, "<< /Title (Web) /Parent 8 0 R /Prev 9 0 R /A << /S /URI /URI (https://example.org) >> >>");
  const auto library = pdfium::Library::init();
  const std::string bytes = pdf.build();
  const pdfium::Document document = library.load_document_from_bytes(bytes);
  EXPECT_EQ(outline(document), (std::vector<types::OutlineTarget>{{"Intro", 0, 700.0f, 1}, {"Detail", 1, std::nullopt, 2}}));
}

}  // namespace
}  // namespace quorrel::stages
