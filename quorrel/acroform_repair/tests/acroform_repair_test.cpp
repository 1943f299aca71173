// The repair of widgets no form lists, over small built PDFs: a classic-table and an xref-stream
// input come back with their fields visible to PDFium and to a parse, the update appended after the
// unchanged input and accepted by `qpdf --check`; every file that must be left alone is.
#include "quorrel/acroform_repair/acroform_repair.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/parser/quorrel.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace quorrel::acroform_repair {
namespace {

using zyvocr::testing::PdfFixtureBuilder;

// One Letter page whose /Annots are `annots`; objects from 10 on are the caller's.
PdfFixtureBuilder page_with(const std::string& annots, const std::string& catalog_extra = "",
                            const std::string& content = "") {
  PdfFixtureBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + ">>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Annots [" + annots + "] >>");
  pdf.stream(4, "", content);
  return pdf;
}

// A text field "name" holding "Ada", and a second one, "city", both widgets with /FT and no parent.
PdfFixtureBuilder two_text_fields() {
  // No form lists objects 10 and 11, which makes them orphans.
  PdfFixtureBuilder pdf = page_with("10 0 R 11 0 R");
  pdf.object(10, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ada) /Rect [100 600 300 630] /P 3 0 R >>");
  pdf.object(11, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (city) /V (Paris) /Rect [100 500 300 530] /P 3 0 R >>");
  return pdf;
}

// Runs the whole repair, PDFium's checks included. A successful repair always holds PdfBytes, so
// the std::get cannot miss.
std::optional<std::string> repaired(const std::string& bytes, const std::optional<std::string>& password = {}) {
  const pdfium::Library library = pdfium::Library::init();
  const auto result = repair_acroform(library, types::PdfBytes{bytes}, password);
  if (!result) return std::nullopt;
  return std::get<types::PdfBytes>(*result).bytes;
}

// The input rewritten by the qpdf program with `options` (an xref stream, encryption, ...).
std::string rewritten(const std::string& bytes, const std::vector<std::string>& options) {
  zyvocr::testing::ScratchDir dir;
  zyvocr::testing::writeFile(dir / "in.pdf", bytes);
  // The qpdf program takes the input, then the options, then the output. An option group such as
  // --encrypt has to be closed with "--" by the caller, or the output path would be read as part
  // of it.
  std::vector<std::string> args{(dir / "in.pdf").string()};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back((dir / "out.pdf").string());
  const auto run = zyvocr::testing::runProgram("qpdf", args);
  // qpdf exits with 3 when it has only warnings, so 0 asks for a run without those as well.
  EXPECT_EQ(run.exitStatus, 0) << run.stderrText;
  return zyvocr::testing::readFile(dir / "out.pdf");
}

// The names (/T) of the fields in the repaired catalog's /AcroForm /Fields.
std::vector<std::string> listed_fields(const std::string& bytes) {
  // qpdf starts from the last startxref, so the catalog read here is the update's copy and not the
  // one in the input.
  QPDF pdf;
  pdf.setSuppressWarnings(true);
  pdf.processMemoryFile("repaired", bytes.data(), bytes.size());
  QPDFObjectHandle form = pdf.getRoot().getKey("/AcroForm");
  EXPECT_EQ(form.getKey("/DA").getUTF8Value(), "/Helv 0 Tf 0 g");
  EXPECT_TRUE(form.getKey("/NeedAppearances").isBool() && form.getKey("/NeedAppearances").getBoolValue());
  std::vector<std::string> names;
  for (QPDFObjectHandle field : form.getKey("/Fields").aitems()) names.push_back(field.getKey("/T").getUTF8Value());
  return names;
}

// Both kinds of input go through the same checks: the bytes of the update, the fields it lists,
// qpdf's own check and a full parse.
TEST(AcroformRepair, OrphanedFieldsGetAFormInAnUpdateOfTheInputsKind) {
  const std::string classic = two_text_fields().build();
  // Generated object streams bring an xref stream with them. Leaving stream data uncompressed
  // keeps "/Widget" readable in the raw bytes, without which repair_acroform gives up before
  // parsing.
  const std::string stream = rewritten(classic, {"--object-streams=generate", "--stream-data=uncompress"});
  ASSERT_NE(stream.find("/XRef"), std::string::npos);
  for (const auto& [name, input, xref_stream] :
       std::vector<std::tuple<std::string, std::string, bool>>{{"classic", classic, false}, {"xref stream", stream, true}}) {
    SCOPED_TRACE(name);
    const auto bytes = repaired(input);
    ASSERT_TRUE(bytes);
    // The update may only add: the input has to be an exact prefix of the result, and what follows
    // it is examined on its own.
    EXPECT_EQ(bytes->compare(0, input.size(), input), 0);
    const std::string update = bytes->substr(input.size());
    // The leading newline matters, since "startxref" followed by a newline ends in the same
    // letters and is present in both kinds of update.
    EXPECT_EQ(update.find("\nxref\n") != std::string::npos, !xref_stream);
    EXPECT_EQ(update.find("/Type /XRef") != std::string::npos, xref_stream);
    EXPECT_NE(update.find("/Prev "), std::string::npos);
    EXPECT_EQ(update.substr(update.size() - 7), "\n%%EOF\n");
    EXPECT_EQ(listed_fields(*bytes), (std::vector<std::string>{"name", "city"}));

    zyvocr::testing::ScratchDir dir;
    zyvocr::testing::writeFile(dir / "repaired.pdf", *bytes);
    const auto check = zyvocr::testing::runProgram("qpdf", {"--check", (dir / "repaired.pdf").string()});
    EXPECT_EQ(check.exitStatus, 0) << check.stdoutText << check.stderrText;

    config::QuorrelConfig config;
    config.ocr_enabled = false;
    config.quiet = true;
    config.extract_form_fields = true;
    // The parser is given the unrepaired input, so the fields can only show up if the parse runs
    // the repair itself.
    const parser::ParseResult result = parser::Quorrel(config).parse(types::PdfBytes{input});
    EXPECT_EQ(result.form_type, 1);
    ASSERT_EQ(result.pages.size(), 1U);
    ASSERT_TRUE(result.pages[0].formFields);
    std::vector<std::string> values;
    for (const auto& field : *result.pages[0].formFields) values.push_back(field.value.value_or(""));
    EXPECT_EQ(values, (std::vector<std::string>{"Ada", "Paris"}));
  }
}

// Two of the three widgets point to object 10, which carries the type, the name and the value for
// both.
TEST(AcroformRepair, RadiosSharingAParentListItOnce) {
  PdfFixtureBuilder pdf = page_with("11 0 R 12 0 R 13 0 R");
  pdf.object(10, "<< /FT /Btn /Ff 49152 /T (choice) /V /a /Kids [11 0 R 12 0 R] >>");
  pdf.object(11, "<< /Type /Annot /Subtype /Widget /Parent 10 0 R /Rect [100 600 120 620] /AS /a /AP << /N << /a 20 0 R /Off 20 0 R >> >> >>");
  pdf.object(12, "<< /Type /Annot /Subtype /Widget /Parent 10 0 R /Rect [140 600 160 620] /AS /Off /AP << /N << /b 20 0 R /Off 20 0 R >> >> >>");
  // A widget with neither parent nor type names no field.
  pdf.object(13, "<< /Type /Annot /Subtype /Widget /Rect [200 600 220 620] >>");
  pdf.stream(20, "/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "");
  const auto bytes = repaired(pdf.build());
  ASSERT_TRUE(bytes);
  // /T is on the parent alone, so the single name "choice" shows that object 10 was listed and not
  // its two kids.
  EXPECT_EQ(listed_fields(*bytes), (std::vector<std::string>{"choice"}));
}

// Every input here contains the text "/Widget", so none is turned away by the first text scan and
// each has to be refused by a later step.
TEST(AcroformRepair, FilesThatMustBeLeftAlone) {
  // /T alone does not make a widget a field: with neither /Parent nor /FT the collection finds
  // nothing to list.
  PdfFixtureBuilder untyped = page_with("10 0 R");
  untyped.object(10, "<< /Type /Annot /Subtype /Widget /T (x) /Rect [100 600 300 630] >>");
  PdfFixtureBuilder with_form = two_text_fields();
  // The form lists object 10 but not 11. Even an incomplete form counts as one, and the repair
  // does not extend it.
  with_form.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [10 0 R] >> >>");
  PdfFixtureBuilder text_only = page_with("", "", "BT /F1 12 Tf 72 700 Td (/Widget) Tj ET");
  // Encryption covers strings and streams but not names, so with object streams disabled "/Widget"
  // stays readable and the file gets past the text scan. The assertion below confirms it.
  const std::string encrypted =
      rewritten(two_text_fields().build(), {"--object-streams=disable", "--encrypt", "", "owner", "256", "--"});
  ASSERT_NE(encrypted.find("/Widget"), std::string::npos);

  for (const auto& [name, input] : std::vector<std::pair<std::string, std::string>>{
           {"widget without parent or type", untyped.build()},
           {"a form exists", with_form.build()},
           {"/Widget only in a content stream", text_only.build()},
           {"encrypted", encrypted},
           {"not a PDF", "/Widget"},
       }) {
    SCOPED_TRACE(name);
    EXPECT_EQ(repaired(input), std::nullopt);
  }
}

// Calls the collection directly on a qpdf document, so the order and the page index are checked
// without PDFium or an update.
TEST(AcroformRepair, TheCollectionKeepsTheOrderMetAndTheFirstPage) {
  PdfFixtureBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R] >>");
  // Object 12 comes before 11 and again after it, which tells the order met from numeric order and
  // shows that repeats are dropped. The last widget has /FT but is written in place, so it has no
  // number to refer to.
  pdf.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [12 0 R 11 0 R 12 0 R << /Subtype /Widget /FT /Tx >>] >>");
  pdf.object(10, "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] >>");
  pdf.object(11, "<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [0 0 1 1] >>");
  pdf.object(12, "<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [0 0 1 1] >>");
  const std::string bytes = pdf.build();
  QPDF qpdf;
  qpdf.setSuppressWarnings(true);
  qpdf.processMemoryFile("fixture", bytes.data(), bytes.size());
  const auto found = collect_orphaned_fields(qpdf);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->fields, (std::vector<ObjectRef>{{12, 0}, {11, 0}}));
  // The first page has only a link annotation, so the first field is on the second page, index 1.
  EXPECT_EQ(found->first_page_index, 1U);
}

}  // namespace
}  // namespace quorrel::acroform_repair
