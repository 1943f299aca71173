#include "ZyvOCRHelper/export/page_preserving_export.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include "ZyvOCRHelper/export/export_cancellation.h"
#include "ZyvOCRHelper/export/export_command.h"
#include "ZyvOCRHelper/export/source_pdf.h"
#include "ZyvOCRHelper/protocol/helper_log.h"
#include "ZyvOCRHelper/protocol/protocol_channel.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/source_pages_fixture.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
using platform::pdfkit::EditableDocument;
using testing::documentOf;
using testing::scanPage;
using testing::TestPage;
using testing::textContent;

ObservationPayload line(std::string words) { return {std::move(words), RectPayload{0.1, 0.8, 0.5, 0.04}, {}}; }

// A page whose own text already reads "Kept words".
TestPage keptPage() { return {textContent("Kept words", 72, 600), "", {}, {}}; }

// The bytes rewritten by qpdf with object streams (outside what an incremental update may extend)
// and a document information dictionary naming its creator.
std::string withObjectStreamsAndCreator(const std::string& bytes) {
  QPDF pdf;
  pdf.processMemoryFile("source", bytes.data(), bytes.size());
  pdf.getTrailer().replaceKey("/Info", pdf.makeIndirectObject(QPDFObjectHandle::parse("<< /Creator (Scan Station) >>")));
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.write();
  auto buffer = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

class PagePreservingExport : public ::testing::Test {
 protected:
  void SetUp() override { exportTerminationRequested.store(0); }
  void TearDown() override { exportTerminationRequested.store(0); }

  // A document record of the pages, each to carry the given text as one line.
  ExportDocumentPayload documentFor(const std::string& bytes, const std::vector<std::string>& texts) {
    testing::writeFile(source_, bytes);
    ExportDocumentPayload document;
    document.path = source_.string();
    document.kind = "pdf";
    document.texts = texts;
    for (const std::string& text : texts) document.observations.push_back({line(text)});
    return document;
  }
  // By default the preserved-content export declines, so that pages are replaced.
  std::string run(const ExportDocumentPayload& document, const PreservedContentExport& preserved = declines) {
    return exportSingleSourcePdfPreservingPages(
        document, SourceFile::open(source_), ExportOutput{output_, std::nullopt}, 4, SettingsPayload{},
        [&](const ExportDocumentPayload&, std::int64_t documentIndex, std::int64_t pageIndex, const std::string& path) {
          exported_.push_back(std::to_string(documentIndex) + ":" + std::to_string(pageIndex) + ":" + path);
          if (cancelAfter_ == pageIndex) exportTerminationRequested.store(1);
          if (onPage_) onPage_(pageIndex);
        },
        false, std::nullopt, preserved);
  }
  static std::optional<fs::path> declines(const fs::path&) { return std::nullopt; }
  std::string pageText(int pageNumber) {
    return testing::runProgram("/usr/bin/pdftotext", {"-f", std::to_string(pageNumber), "-l",
                                                      std::to_string(pageNumber), output_.string(), "-"})
        .stdoutText;
  }
  // Spool folders left in the temporary folder.
  int spoolFolders() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(temporary_.path())) {
      count += entry.path().filename().string().rfind("zyvocr-export-spool-", 0) == 0 ? 1 : 0;
    }
    return count;
  }

  testing::ScratchDir temporary_;
  testing::ScopedEnv env_{{{"TMPDIR", temporary_.path().string()},
                           {"ZYV_EXPORT_STREAMING_PAGE_THRESHOLD", std::nullopt},
                           {"ZYV_EXPORT_TEST_FORCE_INITIAL_STREAMING_FAILURE", std::nullopt}}};
  testing::ScratchDir dir_;
  fs::path source_ = dir_ / "source.pdf";
  fs::path output_ = dir_ / "out.pdf";
  std::vector<std::string> exported_;
  std::int64_t cancelAfter_ = -1;
  // Called after each page is decided.
  std::function<void(std::int64_t pageIndex)> onPage_;
};

TEST_F(PagePreservingExport, ReplacesOnlyThePagesThatNeedText) {
  const auto document = documentFor(documentOf({keptPage(), scanPage(), keptPage()}),
                                    {"Kept words", "Scanned words", "Kept words"});
  EXPECT_EQ(run(document), output_.string());
  EXPECT_EQ(exported_, (std::vector<std::string>{"4:0:" + output_.string(), "4:1:" + output_.string(),
                                                 "4:2:" + output_.string()}));
  EXPECT_NE(pageText(2).find("Scanned words"), std::string::npos);
  EXPECT_NE(pageText(1).find("Kept words"), std::string::npos);
  EXPECT_EQ(pageText(1).find("Scanned"), std::string::npos);
  EXPECT_EQ(EditableDocument::open(output_).numberOfPages(), 3);
  EXPECT_EQ(spoolFolders(), 0);
}

TEST_F(PagePreservingExport, ASourceThatNeedsNothingIsCopiedByteForByte) {
  const std::string bytes = documentOf({keptPage(), keptPage()});
  struct Case {
    std::optional<std::vector<double>> rotations;
    std::optional<int> rotate;  // nothing: a byte copy
  };
  for (const Case& c : {Case{std::nullopt, std::nullopt}, Case{std::vector<double>{360, -360}, std::nullopt},
                        Case{std::vector<double>{0, 90}, 90}, Case{std::vector<double>{0, -90}, 270}}) {
    auto document = documentFor(bytes, {"Kept words", "Kept words"});
    document.rotations = c.rotations;
    fs::remove(output_);
    run(document);
    if (c.rotate) {
      EXPECT_EQ(EditableDocument::open(output_).page(1)->rotationAngle(), *c.rotate);
      EXPECT_EQ(EditableDocument::open(output_).page(0)->rotationAngle(), 0);
    } else {
      EXPECT_EQ(testing::readFile(output_), bytes);
    }
  }
  EXPECT_EQ(spoolFolders(), 0);
}

TEST_F(PagePreservingExport, AnIncrementalUpdateThatWritesTheOutputEndsIt) {
  const auto document = documentFor(documentOf({scanPage()}), {"Scanned words"});
  fs::path given;
  EXPECT_EQ(run(document, [&](const fs::path& spool) {
              given = spool;
              EXPECT_TRUE(fs::is_directory(spool));
              testing::writeFile(output_, "written by the update");
              return std::optional<fs::path>(output_);
            }),
            output_.string());
  EXPECT_EQ(testing::readFile(output_), "written by the update");
  EXPECT_TRUE(exported_.empty());
  EXPECT_FALSE(fs::exists(given));

  // Declining goes on to replace the page.
  run(document, declines);
  EXPECT_NE(pageText(1).find("Scanned words"), std::string::npos);
}

TEST_F(PagePreservingExport, FailuresAndCancellationLeaveTheOutputAndNoSpool) {
  testing::writeFile(output_, "old output");
  auto document = documentFor(documentOf({scanPage(), scanPage()}), {"One", "Two", "Three"});
  EXPECT_EQ(testing::errorOf([&] { run(document); }), "PDF file invalid: " + source_.string() + ".");

  document = documentFor(documentOf({scanPage(), scanPage(), scanPage()}), {"One", "Two", "Three"});
  cancelAfter_ = 0;
  EXPECT_EQ(testing::errorOf([&] { run(document); }), "PDF export was cancelled.");
  EXPECT_EQ(exported_.size(), 1u);
  EXPECT_EQ(testing::readFile(output_), "old output");
  EXPECT_EQ(spoolFolders(), 0);
}

// Every stage reads the file the export opened: one renamed over the source's path meanwhile (the
// same number of pages, smaller ones) is never mixed in, and one changed in place fails the export
// with the source's name, leaving the output as it was and no spool: also when the change comes after
// the last page was decided, while the byte copy or the writers read it. Kept pages take the byte
// copy, a scan the writers, three scans the streaming writer.
TEST_F(PagePreservingExport, EveryStageReadsTheFileItOpened) {
  struct Road {
    const char* name;
    std::vector<TestPage> pages;
    std::vector<std::string> texts;
  };
  const std::vector<Road> roads{{"byte copy", {keptPage(), keptPage()}, {"Kept words", "Kept words"}},
                                {"writers", {keptPage(), scanPage()}, {"Kept words", "Scanned words"}},
                                {"streaming", {scanPage(), scanPage(), scanPage()}, {"One", "Two", "Three"}}};
  enum class Change { renamedOver, cutShort, rewrittenAlike, rewrittenAfterTheLastPage };
  const testing::ScopedEnv threshold({{"ZYV_EXPORT_STREAMING_PAGE_THRESHOLD", std::string("3")}});
  for (const Road& road : roads) {
    for (const Change change :
         {Change::renamedOver, Change::cutShort, Change::rewrittenAlike, Change::rewrittenAfterTheLastPage}) {
      SCOPED_TRACE(std::string(road.name) + " " + std::to_string(static_cast<int>(change)));
      const std::string bytes = documentOf(road.pages);
      const auto document = documentFor(bytes, road.texts);
      testing::writeFile(output_, "old output");
      std::vector<TestPage> smaller = road.pages;
      for (TestPage& page : smaller) page.mediaBox = "[0 0 300 400]";
      // Stands in for the incremental update, which runs once the source is open.
      const auto meanwhile = [&](const fs::path&) -> std::optional<fs::path> {
        if (change == Change::rewrittenAfterTheLastPage) {
          // Left to the last page's callback.
        } else if (change == Change::renamedOver) {
          testing::writeFile(dir_ / "other.pdf", documentOf(smaller));
          fs::rename(dir_ / "other.pdf", source_);
        } else {
          testing::writeFile(source_, change == Change::cutShort ? bytes.substr(0, bytes.size() / 2) : bytes);
        }
        return std::nullopt;
      };
      const auto lastPage = static_cast<std::int64_t>(road.pages.size()) - 1;
      onPage_ = [&](std::int64_t pageIndex) {
        if (change == Change::rewrittenAfterTheLastPage && pageIndex == lastPage) testing::writeFile(source_, bytes);
      };
      if (change != Change::renamedOver) {
        EXPECT_EQ(testing::errorOf([&] { run(document, meanwhile); }), "PDF file invalid: " + source_.string() + ".");
        EXPECT_EQ(testing::readFile(output_), "old output");
      } else if (road.texts.front() == "Kept words" && road.texts.back() == "Kept words") {
        run(document, meanwhile);
        EXPECT_TRUE(testing::readFile(output_) == bytes);
      } else {
        run(document, meanwhile);
        const EditableDocument written = EditableDocument::open(output_);
        ASSERT_EQ(written.numberOfPages(), static_cast<std::int64_t>(road.pages.size()));
        for (std::int64_t i = 0; i < written.numberOfPages(); ++i) {
          EXPECT_EQ(written.page(i)->box(platform::pdfkit::PageBox::media), (base::Rect{0, 0, 612, 792})) << i;
        }
      }
      EXPECT_EQ(spoolFolders(), 0);
    }
  }
}

// A born-digital document with a URL link on page 1, an outline entry pointing at page 2 (a scan)
// and a text field on page 3.
std::string bornDigitalWithOneScan() {
  testing::PdfFixtureBuilder builder = testing::textDocument(3);
  builder.object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 20 0 R /AcroForm << /Fields [23 0 R] >> >>");
  const std::string resources = " /Resources << /Font << /F1 3 0 R >> >> ";
  builder.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]" + resources +
                        "/Contents 5 0 R /Annots [21 0 R] >>");
  const testing::FixtureImage scan = testing::scanImage();
  builder.object(6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im0 30 0 R >> >> "
                    "/Contents 7 0 R >>");
  builder.stream(7, "", testing::fullPageDraw());
  builder.stream(30, scan.dictionary, scan.data);
  builder.object(8, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792]" + resources +
                        "/Contents 9 0 R /Annots [23 0 R] >>");
  builder.object(20, "<< /Type /Outlines /First 24 0 R /Last 24 0 R /Count 1 >>");
  builder.object(21, "<< /Type /Annot /Subtype /Link /Rect [72 72 200 100] /A << /S /URI /URI (https://example.com/) >> >>");
  builder.object(23, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [72 600 300 620] /P 8 0 R >>");
  builder.object(24, "<< /Title (The scan) /Parent 20 0 R /Dest [6 0 R /Fit] >>");
  builder.trailer = "<< /Size 31 /Root 1 0 R >>";
  return builder.build();
}

TEST_F(PagePreservingExport, KeepsTheStructureOfABornDigitalDocumentAroundItsScannedPage) {
  const auto document = documentFor(bornDigitalWithOneScan(), {"Page 1", "Scanned words", "Page 3"});
  run(document);
  EXPECT_EQ(pageText(1), "Page 1\n\n\f");
  EXPECT_NE(pageText(2).find("Scanned words"), std::string::npos);
  EXPECT_EQ(pageText(3), "Page 3\n\n\f");

  const EditableDocument written = EditableDocument::open(output_);
  ASSERT_EQ(written.numberOfPages(), 3);
  QPDF& pdf = *written.page(0)->dictionary().getOwningQPDF();
  QPDFObjectHandle entry = pdf.getRoot().getKey("/Outlines").getKey("/First");
  EXPECT_EQ(entry.getKey("/Title").getUTF8Value(), "The scan");
  EXPECT_EQ(entry.getKey("/Dest").getArrayItem(0).getObjGen(), written.page(1)->dictionary().getObjGen());
  const auto links = written.page(0)->annotations();
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].actionType, "URI");
  QPDFObjectHandle field = pdf.getRoot().getKey("/AcroForm").getKey("/Fields").getArrayItem(0);
  EXPECT_EQ(field.getKey("/T").getUTF8Value(), "name");
  EXPECT_EQ(written.page(2)->dictionary().getKey("/Annots").getArrayItem(0).getObjGen(), field.getObjGen());
}

// The large-document roads, told apart by their diagnostics events. The trace is read once at
// start-up, so without it the test runs itself again with ZYV_HELPER_LOG=1.
TEST_F(PagePreservingExport, LargeDocumentRoadsAndTheirEvents) {
  if (!helperLogEnabled()) {
    testing::RunOptions options;
    options.args = {"--gtest_filter=PagePreservingExport.LargeDocumentRoadsAndTheirEvents"};
    options.env = {{"ZYV_HELPER_LOG", "1"}};
    const auto self = testing::runProgram(fs::read_symlink("/proc/self/exe"), options);
    EXPECT_EQ(self.exitStatus, 0) << self.stdoutText << self.stderrText;
    return;
  }
  const std::string scans = withObjectStreamsAndCreator(documentOf({scanPage(), scanPage(), scanPage()}));
  const testing::ScopedEnv threshold({{"ZYV_EXPORT_STREAMING_PAGE_THRESHOLD", std::string("2")}});
  const auto events = [&](const ExportDocumentPayload& document) {
    ::testing::internal::CaptureStderr();
    run(document);
    const std::string log = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> found;
    for (const std::string& entry : testing::outputLines(log)) {
      const auto start = entry.find("\"message\":\"");
      if (start == std::string::npos) continue;
      const auto end = entry.find('"', start + 11);
      const std::string name = entry.substr(start + 11, end - start - 11);
      if (name.rfind("large-pdf-", 0) == 0) found.push_back(name);
    }
    return found;
  };
  const auto streamedWell = [&] {
    const EditableDocument written = EditableDocument::open(output_);
    EXPECT_EQ(written.numberOfPages(), 3);
    for (std::int64_t i = 0; i < 3; ++i) EXPECT_FALSE(written.page(i)->dictionary().hasKey("/Rotate")) << i;
    EXPECT_EQ(written.infoText("Creator"), "Scan Station");
    EXPECT_NE(pageText(3).find("Three"), std::string::npos);
  };

  auto document = documentFor(scans, {"One", "Two", "Three"});
  document.rotations = std::vector<double>{90, 0, 0};
  EXPECT_EQ(events(document),
            (std::vector<std::string>{"large-pdf-streaming-write-started", "large-pdf-streaming-write-completed"}));
  streamedWell();
  EXPECT_EQ(EditableDocument::open(output_).page(0)->box(platform::pdfkit::PageBox::media), (base::Rect{0, 0, 792, 612}));

  {
    const testing::ScopedEnv forced({{"ZYV_EXPORT_TEST_FORCE_INITIAL_STREAMING_FAILURE", std::string("1")}});
    EXPECT_EQ(events(document), (std::vector<std::string>{"large-pdf-streaming-write-started",
                                                          "large-pdf-streaming-write-failed-falling-back",
                                                          "large-pdf-chunked-streaming-recovery-started",
                                                          "large-pdf-chunked-streaming-recovery-completed"}));
    streamedWell();
  }

  // Structure only the structure-preserving writer keeps: streaming is skipped.
  TestPage annotated = scanPage();
  annotated.entries = "/Annots []";
  document = documentFor(documentOf({scanPage(), annotated, scanPage()}), {"One", "Two", "Three"});
  EXPECT_EQ(events(document), (std::vector<std::string>{"large-pdf-streaming-skipped-structure-preservation"}));
  EXPECT_TRUE(EditableDocument::open(output_).page(1)->dictionary().hasKey("/Annots"));
  EXPECT_NE(pageText(2).find("Two"), std::string::npos);

  // Below the replaced share nothing is logged.
  document = documentFor(documentOf({scanPage(), keptPage(), scanPage()}), {"One", "Kept words", "Three"});
  EXPECT_TRUE(events(document).empty());
  EXPECT_EQ(spoolFolders(), 0);
}

TEST_F(PagePreservingExport, ASignedSourceIsCopiedWhenItsTextIsRight) {
  const fs::path signedSource = testing::testData("qpdf/digitally-signed.pdf");
  const std::string bytes = testing::readFile(signedSource);
  const std::string ownText = sourcePageString(SourcePdf::open(signedSource).page(0)->page);
  auto document = documentFor(bytes, {ownText});
  run(document);
  EXPECT_EQ(testing::readFile(output_), bytes);
  const auto checked = testing::runProgram("/usr/bin/pdfsig", {output_.string()});
  EXPECT_NE(checked.stdoutText.find("Signature is Valid."), std::string::npos) << checked.stdoutText;

  // Turning the page rewrites the document, and the signature no longer covers its bytes.
  document.rotations = std::vector<double>{90};
  run(document);
  EXPECT_EQ(EditableDocument::open(output_).page(0)->rotationAngle(), 90);
  EXPECT_EQ(testing::runProgram("/usr/bin/pdfsig", {output_.string()}).stdoutText.find("Signature is Valid."),
            std::string::npos);

  // Recognition that reads its sound text layer otherwise leaves the signed file as it is.
  document = documentFor(bytes, {"Something else entirely"});
  document.visualOcrPages = std::vector<bool>{true};
  run(document);
  EXPECT_EQ(testing::readFile(output_), bytes);
}

// Separate mode chose the output's name: whichever road writes it, the file goes under the next
// free name and no file is replaced.
TEST_F(PagePreservingExport, AChosenNameNeverReplacesAFile) {
  const testing::ScopedEnv threshold({{"ZYV_EXPORT_STREAMING_PAGE_THRESHOLD", std::string("2")}});
  struct Case {
    const char* road;
    std::string bytes;
    std::vector<std::string> texts;
    PreservedContentExport preserved;
  };
  const PreservedContentExport realPreserved;  // empty: the real incremental update is tried
  const Case cases[] = {
      {"byte copy", documentOf({keptPage(), keptPage()}), {"Kept words", "Kept words"}, declines},
      {"structure-preserving writer", documentOf({keptPage(), scanPage()}), {"Kept words", "Scanned words"}, declines},
      {"streaming writer", documentOf({scanPage(), scanPage()}), {"One", "Two"}, declines},
      {"incremental update", documentOf({keptPage(), scanPage()}), {"Kept words", "Scanned words"}, realPreserved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    const fs::path taken = dir_ / "a.pdf";
    testing::writeFile(taken, "a file already there");
    fs::remove(dir_ / "a 2.pdf");
    const auto document = documentFor(c.bytes, c.texts);
    const std::string written = exportSingleSourcePdfPreservingPages(
        document, SourceFile::open(source_), ExportOutput{taken, taken}, 0, SettingsPayload{}, {}, false, std::nullopt, c.preserved);
    EXPECT_EQ(written, (dir_ / "a 2.pdf").string());
    EXPECT_EQ(testing::readFile(taken), "a file already there");
    EXPECT_EQ(EditableDocument::open(written).numberOfPages(), 2);
  }
  EXPECT_EQ(spoolFolders(), 0);
}

// The export's single-output step sends a single PDF without flattened pages down the
// page-preserving roads, and their failure is the export's: there is no fall-back to redrawing.
TEST_F(PagePreservingExport, TheExportKeepsASingleSourcesPages) {
  const auto exported = [&](const ExportDocumentPayload& document) {
    ExportRequest request;
    request.mode = "single";
    request.documents = {document};
    return exportSingle(request, ExportOutput{output_, std::nullopt}, 0, {}, true, std::nullopt);
  };
  // A classic file takes an incremental update: its own bytes come first.
  std::string bytes = documentOf({keptPage(), scanPage()});
  EXPECT_EQ(exported(documentFor(bytes, {"Kept words", "Scanned words"})), output_.string());
  EXPECT_TRUE(testing::readFile(output_).starts_with(bytes));
  EXPECT_NE(pageText(2).find("Scanned words"), std::string::npos);

  // Object streams cannot take one: only the scanned page is replaced.
  bytes = withObjectStreamsAndCreator(documentOf({keptPage(), scanPage()}));
  exported(documentFor(bytes, {"Kept words", "Scanned words"}));
  EXPECT_FALSE(testing::readFile(output_).starts_with(bytes));
  EXPECT_EQ(pageText(1), "Kept words\n\n\f");
  EXPECT_NE(pageText(2).find("Scanned words"), std::string::npos);
  EXPECT_EQ(EditableDocument::open(output_).infoText("Creator"), "Scan Station");

  // An encrypted source with a page that needs text stays encrypted, no password needed.
  const fs::path encrypted = testing::testData("qpdf/encrypted-with-images.pdf");
  const SourcePdf opened = SourcePdf::open(encrypted);
  std::vector<std::string> texts;
  for (std::int64_t i = 0; i < opened.pageCount(); ++i) texts.push_back(sourcePageString(opened.page(i)->page));
  texts.back() = "Words only the recognition found";
  auto document = documentFor(testing::readFile(encrypted), texts);
  exported(document);
  EXPECT_NE(pageText(static_cast<int>(texts.size())).find("Words only the recognition found"), std::string::npos);
  const auto shown = testing::runProgram("/usr/bin/qpdf", {"--show-encryption", output_.string()});
  EXPECT_EQ(shown.stdoutText.find("not encrypted"), std::string::npos) << shown.stdoutText;

  // A signed source whose edited text must replace its layer fails the export and leaves the
  // output.
  testing::writeFile(output_, "old output");
  document = documentFor(testing::readFile(testing::testData("qpdf/digitally-signed.pdf")), {"Something else"});
  document.textEditedPages = std::vector<bool>{true};
  EXPECT_EQ(testing::errorOf([&] { exported(document); }).rfind("Page 1 needs a new searchable text layer", 0), 0u);
  EXPECT_EQ(testing::readFile(output_), "old output");
  EXPECT_EQ(spoolFolders(), 0);
}

// Only the helper command, whose protocol channel is reserved, makes pages in the generation child:
// from the command line (no channel) the threshold has no effect. Reserving the channel cannot be
// undone, so that half runs in a second run of this test.
TEST(ReplacementGenerationChildDecision, NeedsTheProtocolChannelAndTheThreshold) {
  ExportDocumentPayload document;
  document.texts = {"a", "b", "c"};
  const testing::ScopedEnv one({{"ZYV_EXPORT_GENERATION_CHILD_PAGE_THRESHOLD", std::string("1")}});
  if (!helperProtocolOutput() && std::getenv("ZYV_TEST_RESERVE_PROTOCOL_CHANNEL") == nullptr) {
    EXPECT_FALSE(shouldUseReplacementGenerationChild(document, true));
    testing::RunOptions options;
    options.args = {"--gtest_filter=ReplacementGenerationChildDecision.*"};
    options.env = {{"ZYV_TEST_RESERVE_PROTOCOL_CHANNEL", "1"}};
    const auto self = testing::runProgram(fs::read_symlink("/proc/self/exe"), options);
    EXPECT_EQ(self.exitStatus, 0) << self.stdoutText << self.stderrText;
    // Once reserved, what the test prints goes to standard error.
    EXPECT_NE(self.stderrText.find("[  PASSED  ] 1 test"), std::string::npos) << self.stderrText;
    return;
  }
  reserveStandardOutputForHelperProtocol();
  EXPECT_TRUE(shouldUseReplacementGenerationChild(document, true));
  EXPECT_FALSE(shouldUseReplacementGenerationChild(document, false));
  {
    const testing::ScopedEnv four({{"ZYV_EXPORT_GENERATION_CHILD_PAGE_THRESHOLD", std::string("4")}});
    EXPECT_FALSE(shouldUseReplacementGenerationChild(document, true));
  }
  const testing::ScopedEnv unset({{"ZYV_EXPORT_GENERATION_CHILD_PAGE_THRESHOLD", std::nullopt}});
  EXPECT_FALSE(shouldUseReplacementGenerationChild(document, true));
  document.texts.resize(512);
  EXPECT_TRUE(shouldUseReplacementGenerationChild(document, true));
}

}  // namespace
}  // namespace zyvocr
