// Looking one page up by the page tree's counts: the page PDFium numbers so, in flat, nested and
// odd trees, and no page where the counts do not add up or the tree runs too deep.
#include "pdfium/qpdf_page_lookup.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <optional>
#include <string>

#include "pdfium/page_tree_depth.h"
#include "tests/support/pdf_fixture.h"

namespace quorrel::pdfium {
namespace {

// The object number of page `index` as the lookup finds it; none when it finds none.
std::optional<int> pageObject(const std::string& pdf, int index) {
  QPDF qpdf;
  qpdf.setSuppressWarnings(true);
  qpdf.processMemoryFile("tree", pdf.data(), pdf.size());
  PageTreeIndex pages(qpdf);
  const std::optional<LocatedPage> found = pages.locate(index);
  if (!found) return std::nullopt;
  return found->page.getObjectID();
}

TEST(PageTreeIndex, FindsThePagePdfiumNumbersSo) {
  using zyvocr::testing::textDocument;
  // Two nodes of two pages (objects 4 to 7 as textDocument numbers them) under the root, the first
  // giving its pages its resources.
  auto nested = textDocument(4);
  nested.object(2, "<< /Type /Pages /Kids [20 0 R 21 0 R] /Count 4 >>");
  nested.object(20, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 6 0 R] /Count 2 /Resources << >> >>");
  nested.object(21, "<< /Type /Pages /Parent 2 0 R /Kids [8 0 R 10 0 R] /Count 2 >>");
  // A root counting one page too many for its kids.
  auto overcounted = textDocument(3);
  overcounted.object(2, "<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 4 >>");
  // As many kids as pages, one of them a node of two pages and another no page at all.
  auto miscounted = textDocument(3);
  miscounted.object(2, "<< /Type /Pages /Kids [20 0 R 8 0 R 99 0 R] /Count 3 >>");
  miscounted.object(20, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 6 0 R] /Count 2 >>");
  // A node that is its own kid.
  auto cycle = textDocument(1);
  cycle.object(2, "<< /Type /Pages /Kids [20 0 R] /Count 1 >>");
  cycle.object(20, "<< /Type /Pages /Parent 2 0 R /Kids [20 0 R] /Count 1 >>");
  struct Case {
    const char* what;
    std::string pdf;
    int index;
    std::optional<int> object;
  };
  const Case cases[] = {
      {"flat, first", textDocument(300).build(), 0, 4},
      {"flat, last", textDocument(300).build(), 299, 4 + 2 * 299},
      {"flat, past the end", textDocument(3).build(), 3, std::nullopt},
      {"nested, first of the second node", nested.build(), 2, 8},
      {"nested, last", nested.build(), 3, 10},
      {"kids not adding up to the count", overcounted.build(), 0, std::nullopt},
      {"a kid taken for one page holds two", miscounted.build(), 0, std::nullopt},
      {"a node met twice on the way", cycle.build(), 0, std::nullopt},
      {"deeper than the bound", zyvocr::testing::deepPageTree(kMaxPageTreeDepth + 1).build(), 0, std::nullopt},
      {"as deep as the bound", zyvocr::testing::deepPageTree(kMaxPageTreeDepth).build(), 0, kMaxPageTreeDepth + 2},
  };
  for (const Case& c : cases) EXPECT_EQ(pageObject(c.pdf, c.index), c.object) << c.what;
}

TEST(PageTreeIndex, ThePageInheritsFromTheNearestNode) {
  auto pdf = zyvocr::testing::textDocument(1);
  pdf.object(2, "<< /Type /Pages /Kids [20 0 R] /Count 1 /Rotate 90 /MediaBox [0 0 1 1] >>");
  pdf.object(20, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 /MediaBox [0 0 2 2] >>");
  const std::string bytes = pdf.build();
  QPDF qpdf;
  qpdf.processMemoryFile("tree", bytes.data(), bytes.size());
  PageTreeIndex pages(qpdf);
  EXPECT_EQ(pages.count(), 1);
  std::optional<LocatedPage> found = pages.locate(0);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->rotate.getIntValue(), 90);
  EXPECT_EQ(found->mediaBox.getArrayItem(2).getIntValue(), 2);
  EXPECT_TRUE(found->cropBox.isNull());
}

}  // namespace
}  // namespace quorrel::pdfium
