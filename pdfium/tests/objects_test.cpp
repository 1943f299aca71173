// Facts our layer reads from the document's own objects: object numbers and font facts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "pdfium/objects.h"
#include "pdfium/pdfium.h"
#include "pdfium/tests/font_fixtures.h"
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

// The objects are read from the file the document was loaded from, through its descriptor: not
// from a file renamed over its path since, and not from the file once it changed in place (then
// from PDFium's saved copy).
TEST(PdfiumObjects, ObjectsComeFromTheFileAsLoaded) {
  const auto library = Library::init();
  const auto annotated = [](int number) {
    PdfFixtureBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" + std::to_string(number) + " 0 R] >>");
    pdf.object(number, "<< /Type /Annot /Subtype /Square /Rect [10 10 20 20] >>");
    return pdf.build();
  };
  zyvocr::testing::ScratchDir scratch;
  zyvocr::testing::writeFile(scratch / "renamed.pdf", annotated(17));
  const Document renamed = library.load_document((scratch / "renamed.pdf").string());
  zyvocr::testing::writeFile(scratch / "other.pdf", annotated(9));
  std::filesystem::rename(scratch / "other.pdf", scratch / "renamed.pdf");
  ASSERT_NE(objects::source_of(renamed.handle()), nullptr);
  EXPECT_EQ(objects::annotation_object_number(renamed.handle(), 0, 0), 17);

  zyvocr::testing::writeFile(scratch / "grown.pdf", annotated(17));
  const Document grown = library.load_document((scratch / "grown.pdf").string());
  {
    std::ofstream out(scratch / "grown.pdf", std::ios::binary | std::ios::app);
    out << annotated(9);
  }
  EXPECT_EQ(objects::source_of(grown.handle()), nullptr);
  EXPECT_EQ(objects::annotation_object_number(grown.handle(), 0, 0), 17);
}

// A real tagged file: page 1's two link annotations are objects 44 and 45.
TEST(PdfiumObjects, AnnotationObjectNumbersOfATaggedFile) {
  const auto library = Library::init();
  const Document document =
      library.load_document(zyvocr::testing::testData("ocrmypdf/tagged.pdf").string());
  EXPECT_EQ(annotationObjectNumbers(document.page(0)), (std::vector<int>{44, 45}));
}

// The object-reference kids of an element and its descendants, depth first.
void collectReferences(FPDF_STRUCTELEMENT element, int depth, std::vector<int>& out) {
  const auto& api = pdfium();
  const int count = api.FPDF_StructElement_CountChildren(element);
  for (int i = 0; i < count && depth < 64; ++i) {
    if (FPDF_STRUCTELEMENT child = api.FPDF_StructElement_GetChildAtIndex(element, i)) {
      collectReferences(child, depth + 1, out);
    } else if (const int number = api.FPDF_StructElement_GetChildObjNum(element, i); number >= 0) {
      out.push_back(number);
    }
  }
}

// The tagged file's Link elements refer to page 1's two link annotations, objects 44 and 45.
TEST(PdfiumObjects, StructureObjectReferencesGiveTheirObjectNumbers) {
  const auto library = Library::init();
  const Document document =
      library.load_document(zyvocr::testing::testData("ocrmypdf/tagged.pdf").string());
  const Page page = document.page(0);
  const auto& api = pdfium();
  FPDF_STRUCTTREE tree = api.FPDF_StructTree_GetForPage(page.handle());
  ASSERT_NE(tree, nullptr);
  std::vector<int> references;
  for (int i = 0; i < api.FPDF_StructTree_CountChildren(tree); ++i) {
    if (FPDF_STRUCTELEMENT element = api.FPDF_StructTree_GetChildAtIndex(tree, i)) {
      collectReferences(element, 0, references);
    }
  }
  api.FPDF_StructTree_Close(tree);
  // Four Link elements, two for each annotation (each link runs over two marked-content runs).
  std::sort(references.begin(), references.end());
  EXPECT_EQ(references, (std::vector<int>{44, 44, 45, 45}));
}

// A handle that did not come through the table's getter has no known number.
TEST(PdfiumObjects, UnknownAnnotationHasNoNumber) {
  const auto library = Library::init();
  EXPECT_EQ(pdfium().FPDFAnnot_GetObjNum(nullptr), -1);
}

using Facts = std::tuple<int, std::string, int>;  // type code, encoding, ToUnicode flag

// The facts our layer gives each font drawn by a top-level text object of page 1.
std::set<Facts> fontFactsOfFirstPage(const Document& document) {
  const auto& api = pdfium();
  const Page page = document.page(0);
  std::set<Facts> facts;
  const int count = api.FPDFPage_CountObjects(page.handle());
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT object = api.FPDFPage_GetObject(page.handle(), i);
    if (api.FPDFPageObj_GetType(object) != 1) continue;
    FPDF_FONT font = api.FPDFTextObj_GetFont(object);
    std::string encoding(api.FPDFFont_GetEncoding(font, nullptr, 0), '\0');
    if (!encoding.empty()) {
      EXPECT_EQ(api.FPDFFont_GetEncoding(font, encoding.data(), encoding.size()), encoding.size());
      encoding.pop_back();
    }
    facts.emplace(api.FPDFFont_GetType(font), encoding, api.FPDFFont_HasToUnicode(font));
  }
  return facts;
}

// Type and ToUnicode agree with what pdffonts reports for the same files, the encoding where it
// names one (the Type3 font's encoding dictionary names WinAnsi as its base, pdffonts says Custom).
// Fonts sharing a name (the built fixture's two TrueType and one Type0 DejaVuSans) are told apart
// by the page content that draws with them.
TEST(PdfiumObjects, FontFactsComeFromTheFontDictionaries) {
  const auto library = Library::init();
  const testing::FontFixture fixture = testing::fontFixture();
  const Document built = library.load_document_from_bytes(fixture.pdf);
  EXPECT_EQ(fontFactsOfFirstPage(built),
            (std::set<Facts>{{2, "WinAnsiEncoding", 0}, {3, "", 0}, {5, "Identity-H", 1}}));
  const std::vector<std::pair<const char*, std::set<Facts>>> files = {
      {"ocrmypdf/type3_font_nomapping.pdf", {{3, "WinAnsiEncoding", 0}}},
      // These TrueType fonts have no /Encoding. pdffonts shows "WinAnsi", the encoding poppler
      // assumes for every such font, symbolic or not (both of these are flagged symbolic); we name
      // none, so that glyph decoding does not trust the first file's unmapped codes.
      {"ocrmypdf/truetype_font_nomapping.pdf", {{2, "", 0}}},
      {"ocrmypdf/tagged.pdf", {{2, "", 1}}},
  };
  for (const auto& [file, expected] : files) {
    SCOPED_TRACE(file);
    const Document document = library.load_document(zyvocr::testing::testData(file).string());
    EXPECT_EQ(fontFactsOfFirstPage(document), expected);
  }
}

// Fonts sharing a name are told apart by the content: each text-showing operator that shows text
// is one text object (empty strings and number-only arrays make none), a form's operators count
// in place of its Do with the form's own resources, and q/Q restore the font.
TEST(PdfiumObjects, FontsAreTiedThroughThePageContent) {
  PdfFixtureBuilder pdf = zyvocr::testing::onePageDocument(
      "/MediaBox [0 0 300 300]",
      "BT /F1 12 Tf 10 250 Td () Tj [-250] TJ (a) Tj q /F2 12 Tf [(b) 10 (c)] TJ Q (d) ' ET\n"
      "q /Fm0 Do Q BT 10 100 Td (e) Tj ET",
      "/Font << /F1 5 0 R /F2 6 0 R >> /XObject << /Fm0 7 0 R >>");
  pdf.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  pdf.object(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /MacRomanEncoding >>");
  pdf.stream(7, "/Type /XObject /Subtype /Form /BBox [0 0 300 300] /Resources << /Font << /F1 8 0 R >> >>",
             "BT /F1 10 Tf 10 150 Td (f) Tj ET");
  pdf.object(8, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /StandardEncoding >>");
  const std::string bytes = pdf.build();
  const auto library = Library::init();
  const Document document = library.load_document_from_bytes(bytes);
  const Page page = document.page(0);
  const auto& api = pdfium();
  std::vector<std::string> encodings;
  const auto noteFont = [&](FPDF_PAGEOBJECT object) {
    const auto font = Font::from_text_object(object);
    encodings.push_back(font ? font->encoding().value_or("none") : "no font");
  };
  for (int i = 0; i < api.FPDFPage_CountObjects(page.handle()); ++i) {
    FPDF_PAGEOBJECT object = api.FPDFPage_GetObject(page.handle(), i);
    if (api.FPDFPageObj_GetType(object) == 1) noteFont(object);
    if (api.FPDFPageObj_GetType(object) != 5) continue;
    for (int k = 0; k < api.FPDFFormObj_CountObjects(object); ++k) {
      noteFont(api.FPDFFormObj_GetObject(object, static_cast<unsigned long>(k)));
    }
  }
  EXPECT_EQ(encodings, (std::vector<std::string>{"WinAnsiEncoding", "MacRomanEncoding", "WinAnsiEncoding",
                                                 "StandardEncoding", "WinAnsiEncoding"}));
}

// A font handle from no open page has no facts.
TEST(PdfiumObjects, UnknownFontHasNoFacts) {
  const auto library = Library::init();
  EXPECT_EQ(pdfium().FPDFFont_GetType(nullptr), 0);
  EXPECT_EQ(pdfium().FPDFFont_HasToUnicode(nullptr), 0);
  EXPECT_EQ(pdfium().FPDFFont_GetEncoding(nullptr, nullptr, 0), 0U);
}

}  // namespace
}  // namespace quorrel::pdfium
