// The check of a source page's own text layer judges the text a parse reads from the page, the
// text its form widgets show included.
#include "ZyvOCRHelper/export/source_text_soundness.h"

#include <gtest/gtest.h>

#include <string>

#include "pdfium/tests/interactive_fixture.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

using quorrel::pdfium::testing::appearance;
using quorrel::pdfium::testing::InteractivePage;

// Page text "Printed" and a text field whose appearance shows `shown`, in a form or not.
std::string formPage(const std::string& shown, bool withAcroForm) {
  InteractivePage fixture;
  fixture.content = "BT /F1 10 Tf 15 250 Td (Printed) Tj ET";
  fixture.annots = "10 0 R";
  if (withAcroForm) fixture.catalogEntries = "/AcroForm << /Fields [10 0 R] >>";
  fixture.extra = [&](auto& pdf) {
    pdf.object(10, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (field) /V (" + shown +
                       ") /Rect [10 100 190 165] /AP << /N 20 0 R >> >>");
    pdf.object(20, appearance("0 0 180 65", "/Tx BMC BT /F1 6 Tf 5 5 Td (" + shown + ") Tj ET EMC"));
  };
  return fixture.build();
}

TEST(SourceTextSoundness, JudgesTheTextOfAFormsWidgets) {
  // Consonant soup from a broken encoding: with the page's own word it is still far too few vowels.
  const std::string soup = "Bcdfg Hjklm Npqrs Tvwxz Bcdfg Hjklm Npqrs";
  struct Case {
    const char* what;
    std::string shown;
    bool withAcroForm;
    bool sound;
  } const cases[] = {
      {"a form field showing a word", "Zebra", true, true},
      {"a form field showing garbled text", soup, true, false},
      // Without a form the widget is no field: a parse leaves its text out, and so does the check.
      {"a widget outside any form showing garbled text", soup, false, true},
  };
  testing::ScratchDir dir;
  int files = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = dir.path() / ("form-" + std::to_string(files++) + ".pdf");
    testing::writeFile(path, formPage(c.shown, c.withAcroForm));
    const auto document = platform::pdfkit::Document::open(path);
    const auto page = document.page(1);
    ASSERT_TRUE(page);
    EXPECT_EQ(sourcePageTextIsSound(*page), c.sound);
  }
}

}  // namespace
}  // namespace zyvocr
