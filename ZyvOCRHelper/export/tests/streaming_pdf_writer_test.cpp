/*
 * Exports a small three-page PDF through the streaming writer and reads the result back with the
 * document reader, pdftotext and pdfinfo. Each test starts from the source, replacement page and
 * payload the fixture has just written, and changes only what it needs. Replacements reach the
 * writer either as a map from a zero-based page index to a file and a page in it, or as a spool
 * whose locations name one of its chunks by index. Cancellation is a process-wide flag, so a test
 * that sets it has to clear it again.
 */
#include "ZyvOCRHelper/export/streaming_pdf_writer.h"

#include <gtest/gtest.h>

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

const std::string kXmp = "<?xpacket begin=''?><x:xmpmeta xmlns:x='adobe:ns:meta/'>streamed</x:xmpmeta><?xpacket end='r'?>";

class StreamingWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    // Three text pages: the first with a crop box, the third turned upside down by its own /Rotate;
    // document information and XMP metadata.
    testing::PdfFixtureBuilder builder = testing::textDocument(3);
    // Pages are objects 4, 6 and 8, each followed by its content stream, so 10 and 11 are free for
    // the information and the metadata.
    builder.object(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 11 0 R >>");
    builder.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [36 36 576 756] "
                      "/Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >>");
    builder.object(8, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 180 "
                      "/Resources << /Font << /F1 3 0 R >> >> /Contents 9 0 R >>");
    builder.object(10, "<< /Title (Quarterly report) /Creator (Scanner App) /Producer (Elsewhere) >>");
    builder.stream(11, "/Type /Metadata /Subtype /XML", kXmp);
    // /Size is one more than the highest object number, 11.
    builder.trailer = "<< /Size 12 /Root 1 0 R /Info 10 0 R >>";
    testing::writeFile(source_, builder.build());
    testing::writeFile(replacement_, platform::pdfkit::testing::makePdf(
                                         {{{0, 0, 612, 792}, false, 0, "BT /F1 24 Tf 72 700 Td (Replaced two) Tj ET", ""}}));
    // Only a name for error messages: the bytes come from the SourceFile opened on source_, so a
    // failure must show this path and not the scratch one.
    document_.path = "/documents/report.pdf";
    document_.kind = "pdf";
    document_.texts = {"a", "b", "c"};
    // A single entry for three pages: page 1 is to be turned, the others have no request.
    document_.rotations = std::vector<double>{90};
  }
  // Page numbers count from 1 here, unlike the reader's page(i); the same number as first and last
  // page limits the text to that page.
  std::string pageText(int pageNumber) {
    return testing::runProgram("/usr/bin/pdftotext", {"-f", std::to_string(pageNumber), "-l",
                                                      std::to_string(pageNumber), output_.string(), "-"})
        .stdoutText;
  }
  // The output folder holds only the output: no staging folder is left behind.
  void expectOnlyTheOutput() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(outputFolder_.path())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"out.pdf"});
  }

  // The folders are declared before the paths, which are built from them in declaration order. The
  // output has a folder of its own so that the input files do not show up in its listing.
  testing::ScratchDir dir_;
  testing::ScratchDir outputFolder_;
  fs::path source_ = dir_ / "source.pdf";
  fs::path replacement_ = dir_ / "page-1.pdf";
  fs::path output_ = outputFolder_ / "out.pdf";
  ExportOutput out() const { return {output_, std::nullopt}; }
  ExportDocumentPayload document_;
};

TEST_F(StreamingWriter, DrawsEveryPageUprightWithItsBoxesInfoAndMetadata) {
  writePdfStreaming(document_, SourceFile::open(source_), 3, {{1, {replacement_, 0}}}, out());
  expectOnlyTheOutput();

  const EditableDocument written = EditableDocument::open(output_);
  ASSERT_EQ(written.numberOfPages(), 3);
  // Turns are drawn into the content, so no page may keep a /Rotate that would turn it a second
  // time.
  for (std::int64_t i = 0; i < 3; ++i) {
    EXPECT_FALSE(written.page(i)->dictionary().hasKey("/Rotate")) << i;
  }
  // Turned a quarter clockwise: (x, y) goes to (y, 612 - x).
  EXPECT_EQ(written.page(0)->box(PageBox::media), (base::Rect{0, 0, 792, 612}));
  // The crop corners (36, 36) and (576, 756) go to (36, 576) and (756, 36), which is origin 36, 36
  // with size 720 by 540.
  EXPECT_EQ(written.page(0)->box(PageBox::crop), (base::Rect{36, 36, 720, 540}));
  // The source page has no art box, so it takes the value of the crop box.
  EXPECT_EQ(written.page(0)->box(PageBox::art), (base::Rect{36, 36, 720, 540}));
  // A half turn leaves the width and height as they were.
  EXPECT_EQ(written.page(2)->box(PageBox::media), (base::Rect{0, 0, 612, 792}));
  EXPECT_NE(pageText(1).find("Page 1"), std::string::npos);
  EXPECT_NE(pageText(2).find("Replaced two"), std::string::npos);
  // The page is replaced, not drawn over: its former text must be gone.
  EXPECT_EQ(pageText(2).find("Page 2"), std::string::npos);
  EXPECT_NE(pageText(3).find("Page 3"), std::string::npos);

  const std::string info = testing::runProgram("/usr/bin/pdfinfo", {output_.string()}).stdoutText;
  EXPECT_NE(info.find("Creator:         Scanner App\n"), std::string::npos) << info;
  EXPECT_NE(info.find("Title:           Quarterly report\n"), std::string::npos) << info;
  EXPECT_EQ(written.catalogMetadata(1 << 20), kXmp);
  EXPECT_EQ(written.catalogMetadata(10), std::nullopt);  // larger than allowed
  // The source's producer, unlike its title and creator, is not carried over.
  EXPECT_EQ(written.infoText("Producer"), std::nullopt);
}

TEST_F(StreamingWriter, WithoutSourceInformationTheCreatorIsOurs) {
  // Overwrites the fixture's source with a plain document that lacks the /Info and /Metadata set
  // up above.
  testing::writeFile(source_, testing::textDocument(2).build());
  document_.texts = {"a", "b"};
  document_.rotations.reset();
  writePdfStreaming(document_, SourceFile::open(source_), 2, {}, out());
  const std::string info = testing::runProgram("/usr/bin/pdfinfo", {output_.string()}).stdoutText;
  EXPECT_NE(info.find("Creator:         ZyvOCR Electron\n"), std::string::npos) << info;
  EXPECT_EQ(EditableDocument::open(output_).catalogMetadata(1 << 20), std::nullopt);
}

TEST_F(StreamingWriter, FailuresLeaveTheOutputAsItWas) {
  // The old content is a marker: it is read again after all the failures to show that none of them
  // touched the file.
  testing::writeFile(output_, "old output");
  const auto failure = [&](const StreamingReplacementLocations& locations, std::int64_t pageCount = 3) {
    return testing::errorOf([&] { writePdfStreaming(document_, SourceFile::open(source_), pageCount, locations, out()); });
  };
  // The source has three pages, so a caller that counted four is refused.
  EXPECT_EQ(failure({}, 4), "PDF file invalid: /documents/report.pdf.");
  // Messages count pages from 1: key 1 is reported as page 2.
  EXPECT_EQ(failure({{1, {dir_ / "missing.pdf", 0}}}), "Could not read replacement PDF page 2 in /documents/report.pdf.");
  // The replacement file has one page, so index 1 is just past its end, and -1 below lies before
  // its start.
  EXPECT_EQ(failure({{2, {replacement_, 1}}}), "Could not read replacement PDF page 3 in /documents/report.pdf.");
  EXPECT_EQ(failure({{0, {replacement_, -1}}}), "Could not read replacement PDF page 1 in /documents/report.pdf.");
  exportTerminationRequested.store(1);
  EXPECT_EQ(failure({}), "PDF export was cancelled.");
  exportTerminationRequested.store(0);

  // The spool has a single chunk, index 0, so a location in chunk 1 points nowhere.
  ReplacementPdfSpool spool;
  spool.chunks.push_back({replacement_, 1});
  spool.pageLocations[2] = {1, 0};
  EXPECT_EQ(testing::errorOf([&] { writePdfStreamingWithReplacementSpool(document_, SourceFile::open(source_), 3, &spool, out()); }),
            "Could not read replacement PDF page 3 in /documents/report.pdf.");
  EXPECT_EQ(testing::readFile(output_), "old output");
  expectOnlyTheOutput();

  // With the location moved to chunk 0 the same spool works, and now the old output is replaced.
  spool.pageLocations[2] = {0, 0};
  writePdfStreamingWithReplacementSpool(document_, SourceFile::open(source_), 3, &spool, out());
  EXPECT_NE(pageText(3).find("Replaced two"), std::string::npos);
}

}  // namespace
}  // namespace zyvocr
