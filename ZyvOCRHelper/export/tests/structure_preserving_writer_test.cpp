/*
 * Exports a document full of cross-references, then follows them in the written file to see that
 * they still lead to the right objects. The source has an outline entry, a link, a form field and
 * a page with its own rotation; page 2 is the one that gets replaced. Replacement pages are
 * written to a spool folder, consolidated, and handed to the writer as a spool, while a null spool
 * means that every page is kept. Refused exports must leave an existing output file unchanged.
 */
#include "ZyvOCRHelper/export/structure_preserving_writer.h"

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "ZyvOCRHelper/export/export_cancellation.h"
#include "platform/pdfkit/testing/pdf_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
using platform::pdfkit::EditableDocument;
using platform::pdfkit::PageBox;

// A born-digital document: a URL link on page 1, page 2 turned by its own /Rotate 90 with a square
// annotation, and a text field on page 3; an outline entry pointing at page 2.
std::string structuredDocument(const std::string& secondPageAnnotation = "<< /Type /Annot /Subtype /Square /Rect [100 100 200 150] >>") {
  // Pages are objects 4, 6 and 8 with their contents at 5, 7 and 9; the added objects start at 20,
  // clear of those.
  testing::PdfFixtureBuilder builder = testing::textDocument(3);
  builder.object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 20 0 R /AcroForm << /Fields [23 0 R] >> >>");
  const std::string resources = " /Resources << /Font << /F1 3 0 R >> >> ";
  builder.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]" + resources + "/Contents 5 0 R /Annots [21 0 R] >>");
  builder.object(6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90" + resources +
                        "/Contents 7 0 R /Annots [22 0 R] >>");
  builder.object(8, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]" + resources + "/Contents 9 0 R /Annots [23 0 R] >>");
  builder.object(20, "<< /Type /Outlines /First 24 0 R /Last 24 0 R /Count 1 >>");
  builder.object(21, "<< /Type /Annot /Subtype /Link /Rect [72 72 200 100] /A << /S /URI /URI (https://example.com/) >> >>");
  builder.object(22, secondPageAnnotation);
  // Field and widget are one object, listed both in the form's /Fields and in the /Annots of page
  // 3.
  builder.object(23, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [72 600 300 620] /P 8 0 R >>");
  // The destination names page object 6 itself, so it holds only as long as a replaced page keeps
  // its object.
  builder.object(24, "<< /Title (Scanned page) /Parent 20 0 R /Dest [6 0 R /Fit] >>");
  builder.trailer = "<< /Size 25 /Root 1 0 R >>";
  return builder.build();
}

class StructurePreservingWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::writeFile(source_, structuredDocument());
    // The real path of the source here, so the expected messages are built from source_.
    document_.path = source_.string();
    document_.kind = "pdf";
    document_.texts = {"a", "b", "c"};
  }
  // A consolidated spool replacing page 2 with a landscape page.
  ReplacementPdfSpool spoolReplacingPageTwo() {
    // The spool counts pages from 0, so 1 stands for page 2, here and in the consolidation below.
    const fs::path page = replacementPageSpoolFile(spool_.path(), 1);
    testing::writeFile(page, platform::pdfkit::testing::makePdf(
                                 {{{0, 0, 792, 612}, false, 0, "BT /F1 24 Tf 72 500 Td (New page two) Tj ET", ""}}));
    return *consolidateReplacementPdfPages({{1, page}}, spool_.path(), document_.path);
  }
  std::string pageText(int pageNumber) {
    return testing::runProgram("/usr/bin/pdftotext", {"-f", std::to_string(pageNumber), "-l",
                                                      std::to_string(pageNumber), output_.string(), "-"})
        .stdoutText;
  }
  // Gives left, bottom, right and top as stored in the file, not an origin and a size as
  // base::Rect does.
  std::vector<double> rectOf(QPDFObjectHandle annotation) {
    std::vector<double> values;
    for (QPDFObjectHandle item : annotation.getKey("/Rect").aitems()) values.push_back(item.getNumericValue());
    return values;
  }

  testing::ScratchDir dir_;
  testing::ScratchDir spool_;
  fs::path source_ = dir_ / "source.pdf";
  fs::path output_ = dir_ / "out.pdf";
  ExportOutput out() const { return {output_, std::nullopt}; }
  ExportDocumentPayload document_;
};

TEST_F(StructurePreservingWriter, SwapsTheContentOfAReplacedPageAndKeepsEverythingThatNamesIt) {
  const ReplacementPdfSpool spool = spoolReplacingPageTwo();
  writePdfWithReplacementSpool(document_, SourceFile::open(source_), 3, &spool, out(), true);

  const EditableDocument written = EditableDocument::open(output_);
  ASSERT_EQ(written.numberOfPages(), 3);
  const auto second = written.page(1);
  // The replacement is already upright. Keeping the old /Rotate 90 would turn the new content
  // again.
  EXPECT_EQ(second->rotationAngle(), 0);
  EXPECT_EQ(second->box(PageBox::media), (base::Rect{0, 0, 792, 612}));
  EXPECT_NE(pageText(2).find("New page two"), std::string::npos);
  EXPECT_EQ(pageText(2).find("Page 2"), std::string::npos);
  EXPECT_NE(pageText(1).find("Page 1"), std::string::npos);

  // The outline entry still reaches the replaced page, and its annotation moved with the quarter
  // turn: (x, y) goes to (y, 612 - x).
  QPDF& pdf = *second->dictionary().getOwningQPDF();
  // The entry is looked up in the same QPDF as the page, since object numbers can only be compared
  // within one file.
  QPDFObjectHandle entry = pdf.getRoot().getKey("/Outlines").getKey("/First");
  EXPECT_EQ(entry.getKey("/Title").getUTF8Value(), "Scanned page");
  EXPECT_EQ(entry.getKey("/Dest").getArrayItem(0).getObjGen(), second->dictionary().getObjGen());
  ASSERT_EQ(second->annotations().size(), 1u);
  // The corners (100, 100) and (200, 150) go to (100, 512) and (150, 412). Put in order, that is
  // left 100, bottom 412, right 150, top 512.
  EXPECT_EQ(rectOf(second->dictionary().getKey("/Annots").getArrayItem(0)), (std::vector<double>{100, 412, 150, 512}));

  // The link and the form field stay where they were, and the field is still the form's.
  const auto first = written.page(0)->annotations();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].actionType, "URI");
  QPDFObjectHandle widget = written.page(2)->dictionary().getKey("/Annots").getArrayItem(0);
  // Both lists must name the same object: a copied widget would no longer belong to the form's
  // field.
  EXPECT_EQ(pdf.getRoot().getKey("/AcroForm").getKey("/Fields").getArrayItem(0).getObjGen(), widget.getObjGen());
  EXPECT_EQ(rectOf(widget), (std::vector<double>{72, 600, 300, 620}));
}

TEST_F(StructurePreservingWriter, TurnsKeptPagesByWholeTurnsOfTheirRequest) {
  struct Case {
    double requested;
    int expected;
  };
  // Negative requests wrap around, so -90 gives 270, and full turns cancel out. 450.7 loses one
  // full turn and its fraction and gives 90.
  for (const Case& c : {Case{90, 90}, Case{-90, 270}, Case{360, 0}, Case{-360, 0}, Case{450.7, 90}}) {
    // Requests add to the page's own rotation: page 2 asks for 0 and keeps its /Rotate 90, while
    // page 3 has none and gets 90 from the request.
    document_.rotations = std::vector<double>{c.requested, 0, 90};
    writePdfWithReplacementSpool(document_, SourceFile::open(source_), 3, nullptr, out(), true);
    const EditableDocument written = EditableDocument::open(output_);
    EXPECT_EQ(written.page(0)->rotationAngle(), c.expected) << c.requested;
    EXPECT_EQ(written.page(1)->rotationAngle(), 90) << c.requested;
    EXPECT_EQ(written.page(2)->rotationAngle(), 90) << c.requested;
  }
}

TEST_F(StructurePreservingWriter, RefusesWhatItCannotWriteSafely) {
  // Marker content, compared at the end to show that no refusal wrote to the output.
  testing::writeFile(output_, "old output");
  const auto failure = [&](const ReplacementPdfSpool* spool, std::int64_t pageCount = 3) {
    return testing::errorOf([&] { writePdfWithReplacementSpool(document_, SourceFile::open(source_), pageCount, spool, out(), true); });
  };
  // The source has three pages, not two.
  EXPECT_EQ(failure(nullptr, 2), "PDF file invalid: " + source_.string() + ".");

  ReplacementPdfSpool spool = spoolReplacingPageTwo();
  // The only chunk holds one page, so page index 3 in it does not exist. The entry is erased again
  // below, or it could fail the next case in place of the page count.
  spool.pageLocations[2] = {0, 3};
  EXPECT_EQ(failure(&spool), "Could not read replacement PDF page 3 in " + source_.string() + ".");
  spool.pageLocations.erase(2);
  // The chunk claims two pages but its file has one. That fails the spool as a whole, so the
  // message names no page.
  spool.chunks[0].pageCount = 2;
  EXPECT_EQ(failure(&spool), "Could not read replacement PDF spool for " + source_.string() + ".");
  spool.chunks[0].pageCount = 1;

  // The link sits on page 2, which the spool replaces, and leads to a page of the same document;
  // unlike the square annotation it cannot be moved along.
  testing::writeFile(source_, structuredDocument("<< /Type /Annot /Subtype /Link /Rect [1 1 9 9] /Dest [4 0 R /Fit] >>"));
  EXPECT_EQ(failure(&spool),
            "This PDF has internal annotation links that cannot be safely moved while adding searchable text. Export a "
            "flattened copy instead.");
  // The same target given as a GoTo action instead of a /Dest: both forms have to be recognised.
  testing::writeFile(source_, structuredDocument("<< /Type /Annot /Subtype /Link /Rect [1 1 9 9] /A << /S /GoTo /D [4 0 R /Fit] >> >>"));
  EXPECT_NE(failure(&spool).find("internal annotation links"), std::string::npos);

  // A source that can be exported again, so that cancellation is the only reason left to fail.
  testing::writeFile(source_, structuredDocument());
  exportTerminationRequested.store(1);
  EXPECT_EQ(failure(&spool), "PDF export was cancelled.");
  // The flag outlives the test, and left set it would cancel the exports of later tests in this
  // process.
  exportTerminationRequested.store(0);
  EXPECT_EQ(testing::readFile(output_), "old output");
}

TEST_F(StructurePreservingWriter, AnEncryptedSourceStaysEncrypted) {
  const fs::path encrypted = testing::testData("qpdf/encrypted-with-images.pdf");
  // Set before the spool is made, because spoolReplacingPageTwo() passes this path on to the
  // consolidation.
  document_.path = encrypted.string();
  document_.texts = {"a", "b"};
  document_.rotations = std::vector<double>{90};
  const ReplacementPdfSpool spool = spoolReplacingPageTwo();
  writePdfWithReplacementSpool(document_, SourceFile::open(encrypted), 2, &spool, out(), true);
  EXPECT_NE(pageText(2).find("New page two"), std::string::npos);
  const auto shown = testing::runProgram("/usr/bin/qpdf", {"--show-encryption", output_.string()});
  // qpdf reports a plain file as not encrypted, so that phrase must be absent; the revision
  // checked next shows which encryption was written.
  EXPECT_EQ(shown.stdoutText.find("not encrypted"), std::string::npos) << shown.stdoutText;
  EXPECT_NE(shown.stdoutText.find("R = 3"), std::string::npos) << shown.stdoutText;
  // The kept page is still turned as requested, and the encrypted output opens without a password
  // being given.
  EXPECT_EQ(EditableDocument::open(output_).page(0)->rotationAngle(), 90);
}

}  // namespace
}  // namespace zyvocr
