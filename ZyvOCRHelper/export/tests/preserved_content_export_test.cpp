/*
 * Runs the PDF export that keeps the source file's bytes and appends only what changes, then
 * inspects the result. Fixture pages and recognised lines go into an export record; run hands it
 * to the export, which returns the output path, declines with no value, or throws. Tests for the
 * plain, font-repair and flattening modes check bytes, text, links and outline. The termination
 * flag is process-wide, so it is armed before a run and again after a cancelled one. The last two
 * tests enter through the single-output step, where a source that cannot be kept is rebuilt.
 */
#include "ZyvOCRHelper/export/preserved_content_export.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include "ZyvOCRHelper/export/export_cancellation.h"
#include "ZyvOCRHelper/export/export_command.h"
#include "ZyvOCRHelper/export/replacement_page.h"
#include "ZyvOCRHelper/export/source_pdf.h"
#include "ZyvOCRHelper/pdf-writer/tests/garbled_font_fixture.h"
#include "ZyvOCRHelper/protocol/helper_log.h"
#include "ZyvOCRHelper/recognition/table_markup_flattening.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/source_pages_fixture.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
using testing::documentOf;
using testing::errorOf;
using testing::scanPage;
using testing::TestPage;
using testing::textContent;

const std::string kLink = "<< /Type /Annot /Subtype /Link /Rect [72 72 144 96] /A << /S /URI /URI (https://x.org) >> >>";

TestPage textPage(const std::string& words) {
  TestPage page;
  page.content = textContent(words, 72, 700);
  return page;
}

class PreservedContent : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears a termination request that an earlier test may have left; otherwise run would throw.
    armExportTermination();
    fs::create_directory(spool_);
  }
  // A born-digital page with a link, then a scan page without any text.
  fs::path source(const std::vector<TestPage>& pages) {
    const fs::path path = dir_ / "source.pdf";
    zyvocr::testing::writeFile(path, documentOf(pages));
    return path;
  }
  // Makes one entry per page, in page order. An empty string stands for a page on which nothing
  // was recognised and gives an empty list, so later pages keep their index.
  static ExportDocumentPayload document(const fs::path& path, const std::vector<std::string>& lines) {
    ExportDocumentPayload d;
    d.path = path.string();
    d.kind = "pdf";
    for (const std::string& line : lines) {
      d.observations.push_back(line.empty() ? std::vector<ObservationPayload>{}
                                            : std::vector<ObservationPayload>{{line, RectPayload{0.1, 0.5, 0.5, 0.04}, {}}});
    }
    return d;
  }
  // Returns false when the export declines the document, and lets its exceptions through. The
  // optional textInRect replaces the lookup that checks whether added text can be found again,
  // which lets a test make that check fail.
  bool run(const ExportDocumentPayload& d, const PageTextInRect& textInRect = {}) {
    const auto written = exportPdfWithPreservedContent(d, SourceFile::open(d.path), ExportOutput{output_, std::nullopt}, 0, settings_,
                                                       spool_, {}, textInRect);
    if (written) {
      EXPECT_EQ(*written, output_);
    }
    return written.has_value();
  }

  // Declared first because spool_ and output_ are built from it.
  zyvocr::testing::ScratchDir dir_;
  fs::path spool_ = dir_ / "spool";
  fs::path output_ = dir_ / "out.pdf";
  SettingsPayload settings_;
};

// A born-digital page with a URL link, a scan page without text, and an outline entry pointing at
// the scan; classic cross-reference table, no form.
std::string bornDigitalWithLinkOutlineAndScan() {
  zyvocr::testing::PdfFixtureBuilder builder = zyvocr::testing::textDocument(2);
  // Objects 4 and 6 are the two pages, with their contents in 5 and 7; the link, the outline and
  // the image take numbers from 20 up.
  builder.object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 20 0 R >>");
  builder.object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                    "/Contents 5 0 R /Annots [21 0 R] >>");
  const zyvocr::testing::FixtureImage scan = zyvocr::testing::scanImage();
  builder.object(6, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im0 30 0 R >> >> "
                    "/Contents 7 0 R >>");
  builder.stream(7, "", zyvocr::testing::fullPageDraw());
  builder.stream(30, scan.dictionary, scan.data);
  builder.object(20, "<< /Type /Outlines /First 24 0 R /Last 24 0 R /Count 1 >>");
  builder.object(21, kLink);
  builder.object(24, "<< /Title (The scan) /Parent 20 0 R /Dest [6 0 R /Fit] >>");
  builder.trailer = "<< /Size 31 /Root 1 0 R >>";
  return builder.build();
}

// What qpdf's JSON says of a file's outline (also per page) and of each page's annotations.
nlohmann::json outlineAndLinks(const fs::path& pdf) {
  const auto shown = zyvocr::testing::runProgram(
      "qpdf", {"--json", "--json-key=outlines", "--json-key=pages", "--json-key=qpdf", pdf.string()});
  EXPECT_EQ(shown.exitStatus, 0) << shown.stderrText;
  const nlohmann::json json = nlohmann::json::parse(shown.stdoutText);
  // qpdf's JSON puts a header in the first element and the objects in the second, keyed like
  // "obj:6 0 R".
  const nlohmann::json& objects = json.at("qpdf").at(1);
  // Only parts that an export must leave alone are collected. Contents and resources stay out,
  // since adding text changes them.
  nlohmann::json kept{{"outlines", json.at("outlines")}, {"pages", nlohmann::json::array()}};
  for (const auto& page : json.at("pages")) {
    nlohmann::json annotations = nlohmann::json::array();
    const nlohmann::json& dictionary = objects.at("obj:" + page.at("object").get<std::string>()).at("value");
    if (dictionary.contains("/Annots")) {
      for (const auto& annotation : dictionary.at("/Annots")) {
        // The dictionary itself is stored in place of its reference, so a comparison notices a
        // changed link and not just a changed count. This expects annotations to be indirect
        // objects.
        annotations.push_back(objects.at("obj:" + annotation.get<std::string>()).at("value"));
      }
    }
    kept["pages"].push_back({{"outlines", page.at("outlines")}, {"annotations", annotations}});
  }
  return kept;
}

// Extracts a single page, counted from one, by giving it as both first and last; the final dash
// sends the text to standard output.
std::string pdftotext(const fs::path& pdf, int pageNumber) {
  const std::string page = std::to_string(pageNumber);
  return zyvocr::testing::runProgram("pdftotext", {"-q", "-f", page, "-l", page, pdf.string(), "-"}).stdoutText;
}

TEST_F(PreservedContent, PlainModeAppendsTextOnlyWhereItIsMissing) {
  const fs::path pdf = dir_ / "source.pdf";
  zyvocr::testing::writeFile(pdf, bornDigitalWithLinkOutlineAndScan());
  // The first page already says its line, so it needs nothing; only the second lacks text.
  ExportDocumentPayload d = document(pdf, {"Page 1", "Fresh words"});
  ASSERT_TRUE(run(d));

  const std::string before = zyvocr::testing::readFile(pdf);
  const std::string after = zyvocr::testing::readFile(output_);
  ASSERT_GT(after.size(), before.size());
  // The source must be an unchanged prefix of the output: the changes are one appended update.
  // /Prev links it to the older cross-reference table, and equal first and last positions of
  // startxref mean that there was just one.
  EXPECT_EQ(after.substr(0, before.size()), before);
  const std::string update = after.substr(before.size());
  EXPECT_NE(update.find("/Prev"), std::string::npos);
  EXPECT_EQ(update.find("startxref"), update.rfind("startxref"));

  const nlohmann::json kept = outlineAndLinks(pdf);
  // Shows that the fixture really has a link and an outline entry; without these two checks the
  // comparison below could succeed on two empty lists.
  EXPECT_EQ(kept.at("pages").at(0).at("annotations").size(), 1u);
  EXPECT_EQ(kept.at("pages").at(1).at("outlines").size(), 1u);
  EXPECT_EQ(outlineAndLinks(output_), kept);
  EXPECT_EQ(pdftotext(output_, 1), pdftotext(pdf, 1));
  EXPECT_EQ(pdftotext(pdf, 2).find("Fresh words"), std::string::npos);
  EXPECT_NE(pdftotext(output_, 2).find("Fresh words"), std::string::npos);
}

// A page whose ToUnicode map garbles its text: the repaired maps are appended, and the text then
// reads right.
TEST_F(PreservedContent, FontRepairModeAppendsTheRepairedMaps) {
  const fs::path pdf = dir_ / "garbled.pdf";
  zyvocr::testing::writeFile(pdf, zyvocr::pdf_writer::testing::garbledDocument(U"Searchable text repair"));
  ExportDocumentPayload d = document(pdf, {"Searchable text repair"});
  d.visualOcrPages = std::vector<bool>{true};
  ASSERT_TRUE(run(d));
  EXPECT_TRUE(zyvocr::testing::readFile(output_).starts_with(zyvocr::testing::readFile(pdf)));
  // The source must read wrong before the export, or finding the words afterwards would prove
  // nothing.
  EXPECT_EQ(pdftotext(pdf, 1).find("Searchable text repair"), std::string::npos);
  EXPECT_NE(pdftotext(output_, 1).find("Searchable text repair"), std::string::npos) << pdftotext(output_, 1);
}

// The same document saved by qpdf with its cross-reference table in a stream.
std::string withCrossReferenceStream(const std::string& bytes) {
  QPDF pdf;
  // qpdf reads straight from the caller's buffer, which therefore has to outlive pdf and writer.
  pdf.processMemoryFile("source", bytes.data(), bytes.size());
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  // Objects packed into object streams can only be located through a cross-reference stream, so
  // this mode forces one.
  writer.setObjectStreamMode(qpdf_o_generate);
  writer.write();
  const auto buffer = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

// Declining is not an error: run returns false and no output appears. The cases differ in what
// they change: the record, the settings, the page or the way the file is stored.
TEST_F(PreservedContent, DeclinesWhatItCannotChangeSafely) {
  struct Case {
    const char* what;
    std::vector<TestPage> pages;
    std::vector<std::string> lines;
    std::function<void(ExportDocumentPayload&, SettingsPayload&)> change;
    bool crossReferenceStream = false;
  };
  const auto none = [](ExportDocumentPayload&, SettingsPayload&) {};
  TestPage turned = scanPage();
  turned.entries = "/Rotate 90";
  TestPage shifted = scanPage();
  // Still 612 × 792 points, so only the origin at (10, 10) differs from an ordinary scan page.
  shifted.mediaBox = "[10 10 622 802]";
  TestPage linked = scanPage();
  linked.annotations = {kLink};
  const Case cases[] = {
      {"a rotation entry", {scanPage()}, {"Fresh words"},
       [](ExportDocumentPayload& d, SettingsPayload&) { d.rotations = std::vector<double>{90}; }},
      {"post-processing", {scanPage()}, {"Fresh words"},
       [](ExportDocumentPayload&, SettingsPayload& s) { s.usePostProcessing = true; }},
      {"a turned page", {turned}, {"Fresh words"}, none},
      {"a media box away from the origin", {shifted}, {"Fresh words"}, none},
      {"nothing to change", {textPage("Hello world")}, {"Hello world"}, none},
      {"no recognised line", {scanPage()}, {""}, none},
      {"a link when flattening", {linked}, {"Fresh words"},
       [](ExportDocumentPayload&, SettingsPayload& s) { s.flattenPdfContent = true; }},
      {"unbalanced content on an overlay page", {scanPage("q")}, {"Fresh words"}, none},
      {"a source the strict reader refuses", {scanPage()}, {"Fresh words"}, none, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case may have changed the settings, and they must not carry over.
    settings_ = SettingsPayload{};
    const fs::path pdf = source(c.pages);
    if (c.crossReferenceStream) zyvocr::testing::writeFile(pdf, withCrossReferenceStream(zyvocr::testing::readFile(pdf)));
    ExportDocumentPayload d = document(pdf, c.lines);
    c.change(d, settings_);
    EXPECT_FALSE(run(d));
    EXPECT_FALSE(fs::exists(output_));
  }
}

TEST_F(PreservedContent, AnAddedLineNotFoundAgainFailsAndLeavesTheOutput) {
  zyvocr::testing::writeFile(output_, "an earlier file");
  const ExportDocumentPayload d = document(source({scanPage()}), {"Fresh words"});
  // Answers every lookup with empty text, as if the added line could not be found again.
  const auto nothing = [](const platform::pdfkit::Page&, const base::Rect&) { return std::optional<std::string>(""); };
  EXPECT_EQ(errorOf([&] { run(d, nothing); }),
            "Could not verify searchable text while preserving the original PDF quality.");
  EXPECT_EQ(zyvocr::testing::readFile(output_), "an earlier file");
}

TEST_F(PreservedContent, FlattenModeKeepsTheScanImageAlone) {
  const fs::path pdf = source({scanPage(textContent("Stale words", 72, 600, 3))});
  settings_.flattenPdfContent = true;
  ASSERT_TRUE(run(document(pdf, {"Fresh words"})));
  const SourcePdf written = SourcePdf::open(output_);
  // The whole text of the page is compared, so any stale word left behind would make it fail. Both
  // sides go through the same normalisation.
  EXPECT_EQ(normalizedSearchableText(sourcePageString(written.page(0)->page)), normalizedSearchableText("Fresh words"));
}

TEST_F(PreservedContent, CancellationLeavesTheOutput) {
  const ExportDocumentPayload d = document(source({scanPage(), scanPage()}), {"Fresh words", "More words"});
  exportTerminationRequested.store(1);
  EXPECT_EQ(errorOf([&] { run(d); }), "PDF export was cancelled.");
  EXPECT_FALSE(fs::exists(output_));

  // Asked while the written file is being checked: the update is written but never installed.
  armExportTermination();
  zyvocr::testing::writeFile(output_, "an earlier file");
  // Raises the flag but returns the page's real text, so the check itself can succeed and the
  // cancellation is the only reason left to throw.
  const auto cancelling = [](const platform::pdfkit::Page& page, const base::Rect& rect) {
    exportTerminationRequested.store(1);
    return page.boundedText(rect);
  };
  EXPECT_EQ(errorOf([&] { run(d, cancelling); }), "PDF export was cancelled.");
  EXPECT_EQ(zyvocr::testing::readFile(output_), "an earlier file");
  // The callback has left the flag raised; it is cleared for the tests that follow.
  armExportTermination();
}

// The diagnostics events. The trace is read once at start-up, so without it the test runs itself
// again with ZYV_HELPER_LOG=1.
TEST_F(PreservedContent, LogsItsCountsAndThePageThatFailedVerification) {
  if (!helperLogEnabled()) {
    zyvocr::testing::RunOptions options;
    // The filter must spell this test's name exactly, or the second process would not run it. That
    // process finds the trace on and skips this branch, so the restart happens once.
    options.args = {"--gtest_filter=PreservedContent.LogsItsCountsAndThePageThatFailedVerification"};
    options.env = {{"ZYV_HELPER_LOG", "1"}};
    const auto self = zyvocr::testing::runProgram(fs::read_symlink("/proc/self/exe"), options);
    EXPECT_EQ(self.exitStatus, 0) << self.stdoutText << self.stderrText;
    return;
  }
  const ExportDocumentPayload d = document(source({textPage("Hello world"), scanPage()}), {"", "Fresh words"});
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(run(d));
  std::string log = ::testing::internal::GetCapturedStderr();
  // The first page has no exported line and the second gets an overlay, so one of two pages
  // counts. The search expects these keys side by side in alphabetical order.
  EXPECT_NE(log.find("\"fontMapCount\":0,\"message\":\"pdf-preserved-content-completed\",\"overlayPageCount\":1,"
                     "\"pageCount\":2,"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\"preservedScanReplacementCount\":0,\"rebuiltPageCount\":0,"), std::string::npos) << log;

  fs::remove(output_);
  const auto nothing = [](const platform::pdfkit::Page&, const base::Rect&) { return std::optional<std::string>(""); };
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(errorOf([&] { run(d, nothing); }).empty());
  log = ::testing::internal::GetCapturedStderr();
  // The index counts from zero, so 1 is the scan page. The event is logged for an added overlay
  // too, although its name speaks of font maps.
  EXPECT_NE(log.find("\"message\":\"pdf-font-map-repair-verification-failed\",\"pageIndex\":1,"), std::string::npos)
      << log;
  EXPECT_FALSE(fs::exists(output_));
}

}  // namespace
}  // namespace zyvocr

namespace zyvocr {
namespace {

// Through the export's single-output step: flattened pages keep a classic source's bytes, a source
// outside the strict subset or a page with a link goes to the rebuilt export, and no spool folder
// is left either way.
TEST(FlattenRoad, KeepsTheSourceBytesOrFallsBackToTheRebuiltExport) {
  zyvocr::testing::ScratchDir dir;
  const fs::path temporary = dir / "tmp";
  fs::create_directory(temporary);
  // Sends temporary folders here, so that a leftover spool folder can be found by listing this one
  // directory.
  const zyvocr::testing::ScopedEnv env({{"TMPDIR", temporary.string()}});
  armExportTermination();

  TestPage linked = scanPage();
  linked.annotations = {kLink};
  const fs::path classic = dir / "classic.pdf";
  zyvocr::testing::writeFile(classic, documentOf({scanPage(textContent("Stale words", 72, 600, 3))}));
  const fs::path withLink = dir / "link.pdf";
  zyvocr::testing::writeFile(withLink, documentOf({linked}));
  const fs::path skew = zyvocr::testing::testData("ocrmypdf/skew.pdf");
  struct Case {
    fs::path source;
    bool keepsBytes;
  };
  for (const Case& c : {Case{classic, true}, Case{withLink, false}, Case{skew, false}}) {
    SCOPED_TRACE(c.source);
    ExportRequest request;
    request.mode = "single";
    request.settings.flattenPdfContent = true;
    ExportDocumentPayload document;
    document.path = c.source.string();
    document.kind = "pdf";
    document.observations = {{{"Fresh words", RectPayload{0.1, 0.5, 0.5, 0.04}, {}}}};
    request.documents = {document};
    const fs::path output = dir / "out.pdf";
    EXPECT_EQ(exportSingle(request, ExportOutput{output, std::nullopt}, 0, {}, true, std::nullopt), output.string());
    const std::string source = zyvocr::testing::readFile(c.source);
    // The prefix tells the two roads apart: an appended update begins with the source's bytes, a
    // rebuilt file does not.
    EXPECT_EQ(zyvocr::testing::readFile(output).starts_with(source), c.keepsBytes);
    for (const auto& entry : fs::directory_iterator(temporary)) {
      EXPECT_FALSE(entry.path().filename().string().starts_with("zyvocr-export-spool-")) << entry.path();
    }
  }
}

}  // namespace
}  // namespace zyvocr

namespace zyvocr {
namespace {

// Flattened pages through the export: a scan page keeps only its image, a vector page's content is
// emptied and its drawing goes into the overlay beneath the new text.
TEST(FlattenRoad, StripsEveryPageOfItsOldContent) {
  zyvocr::testing::ScratchDir dir;
  armExportTermination();
  TestPage vector;
  // Has a drawing and a text but no scan image to keep, so the page has to be turned into a
  // picture.
  vector.content = "0 0 1 rg 100 100 300 300 re f\n" + textContent("Stale words", 72, 700);
  const fs::path source = dir / "classic.pdf";
  zyvocr::testing::writeFile(source, documentOf({scanPage(textContent("Stale words", 72, 600, 3)), vector}));

  ExportRequest request;
  request.mode = "single";
  request.settings.flattenPdfContent = true;
  ExportDocumentPayload document;
  document.path = source.string();
  document.kind = "pdf";
  document.observations = {{{"Fresh words", RectPayload{0.1, 0.5, 0.5, 0.04}, {}}},
                           {{"Other words", RectPayload{0.1, 0.5, 0.5, 0.04}, {}}}};
  request.documents = {document};
  const fs::path output = dir / "out.pdf";
  ASSERT_EQ(exportSingle(request, ExportOutput{output, std::nullopt}, 0, {}, true, std::nullopt), output.string());
  // The checks below rely on the layout of an appended update, so a fallback to the rebuilt export
  // has to stop the test here.
  ASSERT_TRUE(zyvocr::testing::readFile(output).starts_with(zyvocr::testing::readFile(source)));

  const auto scanContent = preservedScanSourceContent(*SourcePdf::open(source).page(0));
  ASSERT_TRUE(scanContent);
  QPDF written;
  written.processFile(output.string().c_str());
  std::vector<QPDFObjectHandle> pages = written.getAllPages();
  ASSERT_EQ(pages.size(), 2u);
  // The page content is [q, the new content, Q and the overlay form].
  const auto contentOf = [](QPDFObjectHandle page, int item) {
    // Decodes the filters first, so the comparison sees plain operators however the stream is
    // stored.
    const auto data = page.getKey("/Contents").getArrayItem(item).getStreamData(qpdf_dl_all);
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
  };
  EXPECT_EQ(contentOf(pages[0], 1), *scanContent);
  EXPECT_EQ(contentOf(pages[1], 1), "q\nQ\n");

  // The vector page's overlay form draws the page flattened to an image.
  const std::string suffix = contentOf(pages[1], 2);
  // Cuts the form's name out of the drawing operators, from its slash up to the next space; the
  // slash stays, as qpdf's keys include it.
  const auto slash = suffix.find('/');
  const std::string form = suffix.substr(slash, suffix.find(' ', slash) - slash);
  // Goes from the page's resources to the form and then to the form's own, since the image belongs
  // to the form and not to the page.
  QPDFObjectHandle images = pages[1].getKey("/Resources").getKey("/XObject").getKey(form).getDict().getKey("/Resources").getKey("/XObject");
  bool drawsAnImage = false;
  for (auto [name, object] : images.ditems()) drawsAnImage |= object.getDict().getKey("/Subtype").isNameAndEquals("/Image");
  EXPECT_TRUE(drawsAnImage);
  EXPECT_EQ(SourcePdf::open(output).page(1)->page.string().value_or("").find("Stale"), std::string::npos);
}

}  // namespace
}  // namespace zyvocr
