/*
 * Writes an edited three-page document over an existing file and checks that the output is either
 * replaced as a whole or left as it was. A short write is reported by a false return, a
 * cancellation by an exception. In both cases the old text must still be there and no staging file
 * may remain in the folder.
 */
#include "ZyvOCRHelper/export/pdf_document_writing.h"

#include <gtest/gtest.h>

#include "ZyvOCRHelper/export/export_cancellation.h"
#include "platform/pdfkit/document.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

using platform::pdfkit::EditableDocument;

class PdfDocumentWriting : public ::testing::Test {
 protected:
  // The cancellation flag is shared by the whole process, so it is cleared before and after each
  // test; a leftover 1 would cancel the next one.
  void SetUp() override {
    exportTerminationRequested.store(0);
    zyvocr::testing::writeFile(output_, "the user's old file");
  }
  void TearDown() override { exportTerminationRequested.store(0); }

  // Nothing but the output is left in its folder.
  void expectOnlyTheOutput() {
    // A staging file left behind would make this 2.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_.path())) ++entries;
    EXPECT_EQ(entries, 1u);
  }

  zyvocr::testing::ScratchDir dir_;
  // Built from dir_, so dir_ has to be declared first.
  std::filesystem::path output_ = dir_ / "out.pdf";
  EditableDocument document_ = EditableDocument::openData(testing::textDocument(3).build(), "three pages");
};

TEST_F(PdfDocumentWriting, InstallsTheWholeDocument) {
  document_.removePage(0);
  EXPECT_TRUE(tryWritePdfDocumentAtomically(document_, output_));
  EXPECT_EQ(platform::pdfkit::Document::open(output_).numberOfPages(), 2);
  expectOnlyTheOutput();
}

TEST_F(PdfDocumentWriting, ADocumentGivenUpIsWrittenWholeAndInstalledAsTheOutputAsks) {
  document_.removePage(2);
  EXPECT_EQ(tryWritePdfDocumentAtomically(std::move(document_), ExportOutput{output_, std::nullopt}), output_);
  EXPECT_EQ(platform::pdfkit::Document::open(output_).numberOfPages(), 2);
  expectOnlyTheOutput();
}

TEST_F(PdfDocumentWriting, AFailedWriteLeavesTheOutputAlone) {
  {
    const zyvocr::testing::FileSizeLimit limit(100);  // the staged file cannot be written whole
    EXPECT_FALSE(tryWritePdfDocumentAtomically(document_, output_));
  }
  EXPECT_EQ(zyvocr::testing::readFile(output_), "the user's old file");
  expectOnlyTheOutput();
}

TEST_F(PdfDocumentWriting, CancellationStopsBeforeTheOutputChanges) {
  exportTerminationRequested.store(1);
  EXPECT_EQ(zyvocr::testing::errorOf([&] { tryWritePdfDocumentAtomically(document_, output_); }),
            "PDF export was cancelled.");
  EXPECT_EQ(zyvocr::testing::readFile(output_), "the user's old file");
  expectOnlyTheOutput();
}

}  // namespace
}  // namespace zyvocr
