// Pages whose content fans out (a form drawn by a form drawn by a form, Type3 glyphs that show
// other Type3 glyphs, a ToUnicode map that turns one code into a thousand characters) are refused
// at the step that would pass a limit, with a message naming the page, before PDFium takes the
// step; pages just within every limit load, draw and give their text. Counting goes through the
// nesting with multiplicity, follows a font across the page's content streams, and ends on forms
// that draw themselves.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pdfium/pdfium.h"
#include "pdfium/sys/dynamic.h"
#include "tests/support/pdf_fixture.h"

namespace quorrel::pdfium {
namespace {

using zyvocr::testing::deflate;
using zyvocr::testing::PdfFixtureBuilder;

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

const std::string kForm = "/Type /XObject /Subtype /Form /BBox [0 0 612 792] ";

// A Type3 font whose one glyph `a` runs `procedure` with `resources`.
std::string type3Font(int procedure, const std::string& resources) {
  return "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
         "/CharProcs << /a " + std::to_string(procedure) + " 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> "
         "/FirstChar 97 /LastChar 97 /Widths [1000] /Resources << " + resources + " >> >>";
}

struct Expected {
  int page;                               // 1-based
  std::optional<PageLimit> load;          // refused when loading
  std::optional<PageLimit> drawing;       // refused when drawing (a page that loads)
  bool textTooLong = false;               // its text layer refused (a page that loads)
};

TEST(PdfiumPageLimits, EachStepIsRefusedPastItsLimitAndTakenWithin) {
  const auto library = Library::init();
  PdfFixtureBuilder pdf = zyvocr::testing::textDocument(12);
  const auto page = [&](int number, const std::string& resources, const std::string& contents) {
    pdf.object(4 + 2 * (number - 1), "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << " +
                                         resources + " >> /Contents " + contents + " >>");
  };
  const auto content = [&](int number, const std::string& data) {
    pdf.stream(5 + 2 * (number - 1), "", data);
    return std::to_string(5 + 2 * (number - 1)) + " 0 R";
  };
  // Forms: L is a rectangle; A draws L a hundred times, so every A drawn is 101 uses.
  pdf.stream(40, kForm, "0 0 1 1 re f");
  pdf.stream(41, kForm + "/Resources << /XObject << /L 40 0 R >> >>", repeated("/L Do ", 100));
  page(1, "/XObject << /A 41 0 R >>", content(1, repeated("/A Do ", 495)));  // 49,995 uses
  page(2, "/XObject << /A 41 0 R >>", content(2, repeated("/A Do ", 496)));  // 50,096
  // A 1 MiB form drawn 63 and 65 times: 63 and 65 MiB read, 1 MiB of it distinct.
  pdf.stream(42, kForm + "/Filter /FlateDecode", deflate(std::string(1 << 20, ' ')));
  page(3, "/XObject << /M 42 0 R >>", content(3, repeated("/M Do ", 63)));
  page(4, "/XObject << /M 42 0 R >>", content(4, repeated("/M Do ", 65)));
  // Type3 glyphs three levels deep: each `a` of T1 shows a hundred of T2, each of those a hundred
  // of T3, whose glyph fills a rectangle: every T1 glyph shown is 10,101 runs.
  pdf.object(50, type3Font(51, "/Font << /T2 52 0 R >>"));
  pdf.stream(51, "", "1000 0 d0 BT /T2 1 Tf (" + std::string(100, 'a') + ") Tj ET");
  pdf.object(52, type3Font(53, "/Font << /T3 54 0 R >>"));
  pdf.stream(53, "", "1000 0 d0 BT /T3 1 Tf (" + std::string(100, 'a') + ") Tj ET");
  pdf.object(54, type3Font(55, ""));
  pdf.stream(55, "", "1000 0 0 0 750 750 d1 0 0 750 750 re f");
  page(5, "/Font << /T1 50 0 R >>", content(5, "BT /T1 12 Tf 72 600 Td (" + std::string(98, 'a') + ") Tj ET"));
  page(6, "/Font << /T1 50 0 R >>", content(6, "BT /T1 12 Tf 72 600 Td (" + std::string(100, 'a') + ") Tj ET"));
  // A ToUnicode map giving every code a thousand units; the font is selected in the page's first
  // content stream and shown in its second.
  pdf.stream(60, "", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <00> <FF> "
                     "endcodespacerange 1 beginbfrange <00> <FF> <" + repeated("0041", 1000) +
                     "> endbfrange endcmap end end");
  pdf.object(61, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 60 0 R >>");
  pdf.stream(62, "", "BT /G 12 Tf 72 600 Td");
  page(7, "/Font << /G 61 0 R >>", "[62 0 R " + content(7, "(" + std::string(999, 'x') + ") Tj ET") + "]");
  page(8, "/Font << /G 61 0 R >>", "[62 0 R " + content(8, "[(" + std::string(1001, 'x') + ")] TJ ET") + "]");
  // A form that draws itself and a form that draws it: PDFium draws each once.
  pdf.stream(70, kForm + "/Resources << /XObject << /Self 70 0 R /A 41 0 R >> >>", "/Self Do /A Do");
  page(9, "/XObject << /Loop 70 0 R >>", content(9, "/Loop Do /Loop Do"));
  const std::string bytes = pdf.build();
  const Document document = library.load_document_from_bytes(bytes);

  const Expected cases[] = {
      {1, std::nullopt, std::nullopt},
      {2, PageLimit::formUses, std::nullopt},
      {3, std::nullopt, std::nullopt},
      {4, PageLimit::contentBytes, std::nullopt},
      {5, std::nullopt, std::nullopt},
      {6, std::nullopt, PageLimit::drawingRuns},
      {7, std::nullopt, std::nullopt, false},
      {8, std::nullopt, std::nullopt, true},
      {9, std::nullopt, std::nullopt},
      {10, std::nullopt, std::nullopt},
  };
  for (const Expected& c : cases) {
    SCOPED_TRACE(c.page);
    const int index = c.page - 1;
    EXPECT_EQ(document.page_load_limit(index), c.load);
    if (c.load) {
      try {
        (void)document.page(index);
        ADD_FAILURE() << "the page loaded";
      } catch (const PageLimitError& e) {
        EXPECT_EQ(e.limit(), *c.load);
        EXPECT_EQ(e.index(), index);
        EXPECT_EQ(std::string(e.what()), page_limit_message(*c.load, index));
      }
      continue;
    }
    const Page loaded = document.page(index);
    EXPECT_EQ(document.page_drawing_limit(index), c.drawing);
    if (c.drawing) {
      try {
        (void)loaded.render_with_form(nullptr, 72);
        ADD_FAILURE() << "the page was drawn";
      } catch (const PageLimitError& e) {
        EXPECT_EQ(e.limit(), *c.drawing);
        EXPECT_EQ(std::string(e.what()), page_limit_message(*c.drawing, index));
      }
    } else {
      EXPECT_NO_THROW((void)loaded.render_with_form(nullptr, 36));
    }
    if (c.textTooLong) {
      EXPECT_THROW((void)loaded.text(), PageLimitError);
    } else {
      EXPECT_NO_THROW((void)loaded.text());
    }
  }
}

TEST(PdfiumPageLimits, MessagesNameThePageTheFileAndTheLimit) {
  EXPECT_EQ(page_limit_message(PageLimit::contentBytes, 3, "/tmp/a.pdf"),
            "The content of page 4 in /tmp/a.pdf is larger than the limit of 64 MiB.");
  EXPECT_EQ(page_limit_message(PageLimit::formUses, 0), "The content of page 1 draws forms more than the limit of 50000 times.");
  EXPECT_EQ(page_limit_message(PageLimit::drawingRuns, 1, "b.pdf"),
            "Drawing page 2 in b.pdf runs Type3 glyphs and forms more than the limit of 1000000 times.");
  EXPECT_EQ(page_limit_message(PageLimit::textCharacters, 0),
            "The text of page 1 is longer than the limit of 1000000 characters.");
}

// The limits are checked on the page PDFium loads at an index, found down the page tree by its
// counts only where they lead there soundly: in trees whose nodes count too few or too many pages,
// each index's check still answers for the page PDFium loads (told apart by its width), never for
// a neighbour that the counts point at.
TEST(PdfiumPageLimits, TheCheckedPageIsThePagePdfiumLoadsWhereTheCountsLie) {
  const auto library = Library::init();
  struct Tree {
    const char* what;
    std::string root;
    std::string node;
  };
  // Pages 4, 6 and 8, 100, 200 and 300 points wide; page 6 draws forms past the limit.
  const Tree trees[] = {
      {"a node counting one page of two", "<< /Type /Pages /Kids [20 0 R 8 0 R] /Count 2 >>",
       "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 6 0 R] /Count 1 >>"},
      {"a node counting two pages of one", "<< /Type /Pages /Kids [20 0 R 6 0 R 8 0 R] /Count 4 >>",
       "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 2 >>"},
      {"sound counts", "<< /Type /Pages /Kids [20 0 R 8 0 R] /Count 3 >>",
       "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 6 0 R] /Count 2 >>"},
  };
  for (const Tree& tree : trees) {
    SCOPED_TRACE(tree.what);
    PdfFixtureBuilder pdf = zyvocr::testing::textDocument(3);
    pdf.object(2, tree.root);
    pdf.object(20, tree.node);
    pdf.stream(40, kForm, "0 0 1 1 re f");
    pdf.stream(41, kForm + "/Resources << /XObject << /L 40 0 R >> >>", repeated("/L Do ", 100));
    for (const int width : {100, 200, 300}) {
      const int object = 4 + 2 * (width / 100 - 1);
      const std::string forms = width == 200 ? repeated("/A Do ", 600) : "";
      pdf.object(object, "<< /Type /Page /Parent 20 0 R /MediaBox [0 0 " + std::to_string(width) +
                             " 100] /Resources << /XObject << /A 41 0 R >> >> /Contents " + std::to_string(object + 1) +
                             " 0 R >>");
      pdf.stream(object + 1, "", forms);
    }
    const std::string bytes = pdf.build();
    const Document document = library.load_document_from_bytes(bytes);
    for (int index = 0; index < document.page_count(); ++index) {
      SCOPED_TRACE(index);
      FS_SIZEF size{};
      if (pdfium_sys::dynamic::pdfium().FPDF_GetPageSizeByIndexF(document.handle(), index, &size) == 0) continue;
      const std::optional<PageLimit> expected =
          size.width == 200 ? std::optional{PageLimit::formUses} : std::nullopt;
      EXPECT_EQ(document.page_load_limit(index), expected);
    }
  }
}

}  // namespace
}  // namespace quorrel::pdfium
