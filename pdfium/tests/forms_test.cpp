// Form-field widgets, and flattening them in the document's companion copy.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pdfium/pdfium.h"
#include "pdfium/tests/interactive_fixture.h"
#include "tests/support/testdata.h"

namespace quorrel::pdfium {
namespace {

using testing::appearance;
using testing::InteractivePage;

// The result points into `fields`, so it is good only while the caller's vector lives and keeps
// its size. An id that is not there is recorded as a failure and gives null; the failure does not
// stop the test, so a caller that reads several members asserts on the pointer first.
const PdfFormField* byId(const std::vector<PdfFormField>& fields, const std::string& id) {
  for (const auto& field : fields) {
    if (field.id == id) return &field;
  }
  ADD_FAILURE() << "no field " << id;
  return nullptr;
}

// Reads the form fields of the first page. `pageNumber` does not choose the page; it is handed on
// as the number the fields report and build ids from. The document and its form are closed on
// return, so the tests work on the returned values alone.
std::vector<PdfFormField> fieldsOf(const Library& library, const std::string& bytes, std::uint32_t pageNumber) {
  const Document document = library.load_document_from_bytes(bytes);
  const auto form = document.form_environment();
  // Without a form environment the list comes back empty, and the caller's assertion on its size
  // then ends the test.
  if (!form) {
    ADD_FAILURE() << "no form environment";
    return {};
  }
  const Page page = document.page(0);
  return page.form_fields(*form, *page.view_box(), pageNumber);
}

// Seven widgets on one page: three buttons that differ in /V and /AS only, three text fields and a
// choice field. Each is found by its /T name, so the checks do not rest on the order of the
// result.
TEST(FormFields, CheckStatesValuesOptionsAndExportValues) {
  const auto library = Library::init();
  InteractivePage fixture;
  // The two appearance states are Yes and Off, which makes Yes the on state of all three buttons.
  // /Custom below names neither of them.
  const std::string box = "/AP << /N << /Yes 30 0 R /Off 31 0 R >> >>";
  fixture.annots = "10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R";
  fixture.catalogEntries = "/AcroForm << /Fields [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R] >>";
  fixture.extra = [&](auto& pdf) {
    pdf.object(10, "<< /Type /Annot /Subtype /Widget /FT /Btn /T (off) /V /Off /AS /Off /Rect [10 10 20 20] " + box + " >>");
    pdf.object(11, "<< /Type /Annot /Subtype /Widget /FT /Btn /T (custom) /AS /Custom /Rect [30 10 40 20] " + box + " >>");
    pdf.object(12, "<< /Type /Annot /Subtype /Widget /FT /Btn /T (none) /Rect [50 10 60 20] " + box + " >>");
    pdf.object(13, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /TU (Your name) /V (Ann) /Ff 4096 "
                   "/Rect [10 100 110 120] >>");
    // A text field can carry an appearance state too. The state becomes the export value, except
    // for Off, which gives none: compare this widget with the next.
    pdf.object(14, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (named) /AS /Named /Rect [10 130 110 150] >>");
    pdf.object(15, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (offstate) /AS /Off /Rect [10 160 110 180] >>");
    pdf.object(16, "<< /Type /Annot /Subtype /Widget /FT /Ch /T (pick) /Opt [(a) (b) (c)] /V (b) /Rect [10 190 110 210] >>");
    pdf.object(30, appearance("0 0 10 10", "0 0 10 10 re f"));
    pdf.object(31, appearance("0 0 10 10", ""));
  };
  const auto fields = fieldsOf(library, fixture.build(), 1);
  ASSERT_EQ(fields.size(), 7u);

  const auto* off = byId(fields, "off");
  ASSERT_TRUE(off);
  EXPECT_EQ(off->field_type, "checkbox");
  EXPECT_EQ(off->checked, false);
  EXPECT_EQ(off->object_number, 10);
  EXPECT_EQ(off->annotation_index, 0u);
  EXPECT_EQ(off->widget_index, 0u);
  // These are optionals, so the two checks ask whether a value is present, not whether it is other
  // than zero. The text field below has neither.
  EXPECT_TRUE(off->control_count);
  EXPECT_TRUE(off->control_index);
  // A state named other than "Off" counts as checked even where it is not the on state.
  EXPECT_EQ(byId(fields, "custom")->checked, true);
  // A checkbox with neither /V nor /AS is unchecked, which is false and not an empty optional; the
  // empty one is kept for fields that cannot be checked, such as the text field below.
  EXPECT_EQ(byId(fields, "none")->checked, false);

  const auto* name = byId(fields, "name");
  ASSERT_TRUE(name);
  EXPECT_EQ(name->field_type, "text");
  EXPECT_EQ(name->value, "Ann");
  EXPECT_EQ(name->alternate_name, "Your name");
  EXPECT_EQ(name->field_flags, 4096u);
  EXPECT_EQ(name->checked, std::nullopt);
  EXPECT_EQ(name->control_count, std::nullopt);
  EXPECT_EQ(name->control_index, std::nullopt);
  EXPECT_EQ(name->page, 1u);
  ASSERT_TRUE(name->rect);
  // Viewport coordinates run down from the top of the 300 point page, so /Rect [10 100 110 120]
  // gets its top from 300 - 120 = 180 and its bottom from 300 - 100 = 200.
  EXPECT_EQ(*name->rect, (ViewportRect{10, 180, 110, 200}));

  EXPECT_EQ(byId(fields, "named")->export_value, "Named");
  EXPECT_EQ(byId(fields, "offstate")->export_value, std::nullopt);

  const auto* pick = byId(fields, "pick");
  ASSERT_TRUE(pick);
  // The field has no /Ff, and a choice field without flags is a list box. Its selection is taken
  // from /V, here the second of the three options.
  EXPECT_EQ(pick->field_type, "listbox");
  EXPECT_EQ(pick->options, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(pick->selected_options, (std::vector<std::string>{"b"}));
}

// Without /T the id falls back to the object number, and for a widget written straight into
// /Annots, which has no number, to the page number and an index. With page number 3 the second
// widget becomes page-3-widget-1.
TEST(FormFields, IdsWithoutNames) {
  const auto library = Library::init();
  InteractivePage fixture;
  fixture.annots = "12 0 R << /Type /Annot /Subtype /Widget /Rect [10 40 20 50] >> 13 0 R";
  // The form lists no fields but must be there: fieldsOf needs a form environment, and the widgets
  // are found through the page's annotations.
  fixture.catalogEntries = "/AcroForm << /Fields [] >>";
  fixture.extra = [](auto& pdf) {
    pdf.object(12, "<< /Type /Annot /Subtype /Widget /Rect [10 10 20 20] >>");
    pdf.object(13, "<< /Type /Annot /Subtype /Square /Rect [10 10 20 20] >>");
  };
  const auto fields = fieldsOf(library, fixture.build(), 3);
  // Three annotations give two fields, since the square is no widget.
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].id, "pdf-object-12");
  EXPECT_EQ(fields[0].field_type, "unknown");
  EXPECT_EQ(fields[1].id, "page-3-widget-1");
  EXPECT_EQ(fields[1].object_number, std::nullopt);
  EXPECT_EQ(fields[1].annotation_index, 1u);
  EXPECT_EQ(fields[1].page, 3u);
}

// A signature field from a real file: it has a name, so the id is that name and not the object
// number, which is reported beside it.
TEST(FormFields, SignatureOfASignedFile) {
  const auto library = Library::init();
  const Document document = library.load_document(zyvocr::testing::testData("qpdf/digitally-signed.pdf"));
  const auto form = document.form_environment();
  ASSERT_TRUE(form);
  const Page page = document.page(0);
  const auto fields = page.form_fields(*form, *page.view_box(), 1);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].id, "Signature2");
  EXPECT_EQ(fields[0].field_type, "signature");
  EXPECT_EQ(fields[0].object_number, 25);
  EXPECT_EQ(fields[0].page, 1u);
  EXPECT_EQ(fields[0].widget_index, 0u);
}

// Of three widgets only the first gives a rectangle. The second has the same text appearance but
// the no-view flag (/F 32), and the third is visible but its appearance only strokes a box and
// shows no text.
TEST(FormFields, WidgetTextRectsSkipInvisibleOnes) {
  const auto library = Library::init();
  InteractivePage fixture;
  fixture.content = "BT /F1 10 Tf 15 285 Td (Under the field) Tj ET";
  fixture.annots = "10 0 R 11 0 R 12 0 R";
  fixture.extra = [](auto& pdf) {
    pdf.object(10, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [10 270 110 290] /AP << /N 20 0 R >> >>");
    pdf.object(11, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (b) /F 32 /Rect [10 10 110 30] /AP << /N 20 0 R >> >>");
    pdf.object(12, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (c) /Rect [10 40 110 60] /AP << /N 21 0 R >> >>");
    pdf.object(20, appearance("0 0 100 20", "/Tx BMC BT /F1 10 Tf 2 5 Td (Value) Tj ET EMC"));
    pdf.object(21, appearance("0 0 100 20", "0 0 100 20 re S"));
  };
  // Kept in a variable because the document goes on reading from these bytes while it is open.
  const std::string bytes = fixture.build();
  const Document document = library.load_document_from_bytes(bytes);
  const Page page = document.page(0);
  const Edges viewBox = *page.view_box();
  const auto rects = page.form_widget_text_rects(viewBox);
  ASSERT_EQ(rects.size(), 1u);
  // The whole widget rectangle is given, not the bounds of the word in it: 300 - 290 = 10 at the
  // top and 300 - 270 = 30 at the bottom.
  EXPECT_EQ(rects[0], (ViewportRect{10, 10, 110, 30}));
  // The page's own text starts at x 15 with its baseline at 300 - 285 = 15 from the top, which is
  // inside that rectangle.
  EXPECT_TRUE(page.text_objects_overlap(viewBox, rects));
}

// A page with text, a filled text field over it and a stamp beside it.
std::string filledFormPage() {
  InteractivePage fixture;
  fixture.content = "BT /F1 10 Tf 15 250 Td (Printed) Tj ET";
  fixture.annots = "10 0 R 11 0 R";
  fixture.catalogEntries = "/AcroForm << /Fields [10 0 R] >>";
  fixture.extra = [](auto& pdf) {
    pdf.object(10, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (field) /V (Zebra) /Rect [10 240 110 265] "
                   "/AP << /N 20 0 R >> >>");
    pdf.object(11, "<< /Type /Annot /Subtype /Stamp /F 4 /Rect [100 20 180 80] /AP << /N 21 0 R >> >>");
    // The box is as large as the widget's /Rect, so nothing is scaled: the word starts at x 10 +
    // 60 = 70 and y 240 + 8 = 248 on the page, to the right of where the printed text begins.
    pdf.object(20, appearance("0 0 100 25", "/Tx BMC BT /F1 10 Tf 60 8 Td (Zebra) Tj ET EMC"));
    pdf.object(21, appearance("0 0 80 60", "0 0 0 rg 0 0 80 60 re f"));
  };
  return fixture.build();
}

// Gives one byte for each code point, with a question mark for those outside ASCII, which is
// enough to search for the fixtures' words.
std::string textOf(const Page& page) {
  const TextPage text = page.text();
  std::string out;
  for (const char32_t c : text.text()) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

// Flattening works on a second document, made at the first call and kept by the first one. The
// test looks at both sides: the companion's page has the field as page text and no annotations,
// while the original page is unchanged.
TEST(FlattenFormWidgets, CompanionPageHoldsTheFieldAndTheDocumentKeepsItsAnnotations) {
  const auto library = Library::init();
  const std::string bytes = filledFormPage();
  const Document document = library.load_document_from_bytes(bytes);
  EXPECT_EQ(document.companion(), nullptr);

  const std::optional<Page> flattened = document.flatten_form_widgets(0);
  ASSERT_TRUE(flattened);
  ASSERT_NE(document.companion(), nullptr);
  EXPECT_NE(flattened->document(), document.handle());
  EXPECT_NE(textOf(*flattened).find("Zebra"), std::string::npos);
  // The probe follows the flattened page: the field's characters have their codes.
  {
    const TextPage text = flattened->text();
    int zebra = 0;
    for (const TextChar c : text.chars()) {
      if (c.unicode() == 'Z') {
        EXPECT_EQ(c.char_code(), static_cast<std::uint32_t>('Z'));
        ++zebra;
      }
    }
    // The printed text has no Z, so a count of one also shows that the field was drawn into the
    // page once.
    EXPECT_EQ(zebra, 1);
  }
  EXPECT_TRUE(flattened->annotations(*flattened->view_box()).empty());

  // The document itself still has the widget and the stamp, and draws the stamp.
  const Page page = document.page(0);
  const auto annotations = page.annotations(*page.view_box());
  ASSERT_EQ(annotations.size(), 2u);
  EXPECT_EQ(annotations[0].subtype, "widget");
  EXPECT_EQ(annotations[1].subtype, "stamp");
  // The value lives in the widget's appearance and not in the page content, so the original page's
  // text must still lack it.
  EXPECT_EQ(textOf(page).find("Zebra"), std::string::npos);
  const Bitmap bitmap = page.render_with_form(nullptr, 72);
  const std::vector<std::uint8_t> luma = bitmap.to_luma();
  // At 72 dots per inch a pixel is a point, and rows count from the top. Row 260 is y 300 - 260 =
  // 40 and column 140 is x 140, both inside the stamp's /Rect [100 20 180 80].
  EXPECT_LT(luma[static_cast<std::size_t>(260 * bitmap.width() + 140)], 64);  // inside the stamp: black

  // Nothing is left to flatten on the companion's page.
  EXPECT_EQ(document.flatten_form_widgets(0), std::nullopt);
}

// Counts the characters whose code equals their code point, as holds for ASCII letters in
// WinAnsiEncoding. A character whose code is missing or belongs to another page's text is not
// counted, so outdated codes show as 0.
int codesFound(const Page& page, char32_t letter) {
  const TextPage text = page.text();
  int found = 0;
  for (const TextChar c : text.chars()) {
    if (c.unicode() == letter && c.char_code() == static_cast<std::uint32_t>(letter)) ++found;
  }
  return found;
}

TEST(FlattenFormWidgets, EachFlatteningRefreshesTheCompanionsCodes) {
  const auto library = Library::init();
  // Built by hand because InteractivePage makes a single page and this test needs two. The pages
  // have no /Contents, so any text found on them came from flattening.
  zyvocr::testing::PdfFixtureBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R 11 0 R] >> >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  for (int page = 0; page < 2; ++page) {
    // Page 0 is object 3 with widget 10, and page 1 is object 4 with widget 11; both widgets share
    // appearance 20.
    pdf.object(3 + page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Annots [" + std::to_string(10 + page) +
                             " 0 R] >>");
    pdf.object(10 + page, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (f" + std::to_string(page) +
                              ") /Rect [10 240 110 265] /AP << /N 20 0 R >> >>");
  }
  // The number must stay 5, since appearance() refers to the font as object 5.
  pdf.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  pdf.object(20, appearance("0 0 100 25", "BT /F1 10 Tf 5 8 Td (Quay) Tj ET"));
  const std::string bytes = pdf.build();
  const Document document = library.load_document_from_bytes(bytes);
  const auto first = document.flatten_form_widgets(0);
  ASSERT_TRUE(first);
  EXPECT_EQ(codesFound(*first, 'Q'), 1);
  // The companion's probe was made after the first flattening; the second must replace it.
  const auto second = document.flatten_form_widgets(1);
  ASSERT_TRUE(second);
  EXPECT_EQ(codesFound(*second, 'Q'), 1);
}

// An annotation that is no widget leaves nothing to flatten, so the result is empty and no
// companion is made. A page index past the end is told apart from that by an exception.
TEST(FlattenFormWidgets, PageWithoutWidgetsGivesNoneAndNoCopy) {
  const auto library = Library::init();
  InteractivePage fixture;
  fixture.content = "BT /F1 10 Tf 15 250 Td (Printed) Tj ET";
  fixture.annots = "10 0 R";
  fixture.extra = [](auto& pdf) { pdf.object(10, "<< /Type /Annot /Subtype /Square /Rect [10 10 20 20] >>"); };
  const std::string bytes = fixture.build();
  const Document document = library.load_document_from_bytes(bytes);
  EXPECT_EQ(document.flatten_form_widgets(0), std::nullopt);
  EXPECT_EQ(document.companion(), nullptr);
  try {
    (void)document.flatten_form_widgets(1);
    ADD_FAILURE() << "no error for a missing page";
  } catch (const PdfiumError& e) {
    EXPECT_EQ(e.kind(), PdfiumError::Kind::PageNotFound);
  }
}

}  // namespace
}  // namespace quorrel::pdfium
