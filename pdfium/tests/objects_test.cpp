// Facts our layer reads from the document's own objects: annotation object numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdfium/pdfium.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/testdata.h"

namespace quorrel::pdfium {
namespace {

using pdfium_sys::dynamic::pdfium;
using zyvocr::testing::PdfFixtureBuilder;

// The object numbers FPDFAnnot_GetObjNum gives the page's annotations, in index order.
std::vector<int> annotationObjectNumbers(const Page& page) {
  const auto& api = pdfium();
  std::vector<int> numbers;
  const int count = api.FPDFPage_GetAnnotCount(page.handle());
  for (int i = 0; i < count; ++i) {
    FPDF_ANNOTATION annot = api.FPDFPage_GetAnnot(page.handle(), i);
    numbers.push_back(annot != nullptr ? api.FPDFAnnot_GetObjNum(annot) : -2);
    if (annot != nullptr) api.FPDFPage_CloseAnnot(annot);
  }
  return numbers;
}

// Three annotations, the second a direct dictionary: indirect ones give the numbers they were
// written with (kept apart from their order in the file), the direct one none.
TEST(PdfiumObjects, AnnotationObjectNumbersFollowTheAnnotsEntries) {
  const auto library = Library::init();
  PdfFixtureBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [17 0 R "
             "<< /Type /Annot /Subtype /Square /Rect [50 50 60 60] >> 9 0 R] >>");
  pdf.object(9, "<< /Type /Annot /Subtype /Text /Rect [80 80 90 90] >>");
  pdf.object(17, "<< /Type /Annot /Subtype /Square /Rect [10 10 20 20] >>");
  const std::string bytes = pdf.build();
  const Document document = library.load_document_from_bytes(bytes);
  EXPECT_EQ(annotationObjectNumbers(document.page(0)), (std::vector<int>{17, 0, 9}));
}

// A real tagged file: page 1's two link annotations are objects 44 and 45.
TEST(PdfiumObjects, AnnotationObjectNumbersOfATaggedFile) {
  const auto library = Library::init();
  const Document document =
      library.load_document(zyvocr::testing::sharedTestdata("ocrmypdf/tagged.pdf").string());
  EXPECT_EQ(annotationObjectNumbers(document.page(0)), (std::vector<int>{44, 45}));
}

// A handle that did not come through the table's getter has no known number.
TEST(PdfiumObjects, UnknownAnnotationHasNoNumber) {
  const auto library = Library::init();
  EXPECT_EQ(pdfium().FPDFAnnot_GetObjNum(nullptr), -1);
}

}  // namespace
}  // namespace quorrel::pdfium
