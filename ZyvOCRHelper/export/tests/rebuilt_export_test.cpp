#include "ZyvOCRHelper/export/rebuilt_export.h"

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <qpdf/QPDFObjectHandle.hh>

#include "ZyvOCRHelper/export/export_cancellation.h"
#include "ZyvOCRHelper/export/export_command.h"
#include "ZyvOCRHelper/export/single_source_roads.h"
#include "ZyvOCRHelper/recognition/table_markup_flattening.h"
#include "platform/imageio/encoders.h"
#include "platform/imageio/image_source.h"
#include "platform/imageio/testing/image_fixture.h"
#include "platform/pdfkit/editable_document.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/scan_page_fixture.h"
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

ObservationPayload line(std::string words, double y, double x = 0.1) {
  return {std::move(words), RectPayload{x, y, 0.6, 0.04}, {}};
}

// A page of nothing but its content.
TestPage contentPage(std::string content) {
  TestPage page;
  page.content = std::move(content);
  return page;
}

// One page of each document as the export found it: its size and the text PDFium reads there.
struct OutputPage {
  base::Size size;
  std::string text;
  std::size_t annotations = 0;
};

class RebuiltExport : public ::testing::Test {
 protected:
  void SetUp() override { armExportTermination(); }

  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    fs::create_directories(path.parent_path());
    zyvocr::testing::writeFile(path, bytes);
    return path;
  }
  // A 400 × 200 pixel PNG (72 dpi, so 400 × 200 points) that can be told apart when turned.
  fs::path image(const std::string& name) {
    return write(name, platform::imageio::testing::pngBytes(platform::imageio::testing::markBitmap(400, 200)));
  }
  static ExportDocumentPayload document(const fs::path& path, const std::string& kind, std::vector<std::string> texts,
                                        std::size_t observationPages = 0) {
    ExportDocumentPayload d;
    d.path = path.string();
    d.kind = kind;
    d.texts = std::move(texts);
    d.observations.resize(observationPages);
    for (std::size_t i = 0; i < observationPages && i < d.texts.size(); ++i) d.observations[i] = {line(d.texts[i], 0.8)};
    return d;
  }
  ExportRequest request(std::vector<ExportDocumentPayload> documents) const {
    ExportRequest r;
    r.mode = "single";
    r.outputPath = (dir_ / "out.pdf").string();
    r.documents = std::move(documents);
    r.settings = settings_;
    return r;
  }
  std::string exportOne(const ExportRequest& r, const PageExportedCallback& callback = {}) {
    return exportSingle(r, ExportOutput{*r.outputPath, std::nullopt}, 0, callback, true, std::nullopt);
  }
  static std::vector<OutputPage> pagesOf(const fs::path& pdf) {
    const SourcePdf document = SourcePdf::open(pdf);
    std::vector<OutputPage> pages;
    for (std::int64_t i = 0; i < document.pageCount(); ++i) {
      const auto page = document.page(i);
      pages.push_back({page->page.mediaBox().size(), sourcePageString(page->page), page->objects.annotationCount()});
    }
    return pages;
  }
  // Nothing the export staged is left beside the output.
  void expectNoStagingLeft() const {
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".zyvocr-export")) << entry.path();
    }
  }

  zyvocr::testing::ScratchDir dir_;
  SettingsPayload settings_ = [] {
    SettingsPayload s;
    s.compressImages = false;
    return s;
  }();
};

TEST_F(RebuiltExport, PagesFollowTheDocumentsPageCounts) {
  // An image with two texts, then a three-page PDF: five pages; the image is drawn twice, each
  // time with its own rotation and its own text.
  ExportDocumentPayload picture = document(image("a.png"), "image", {"first picture", "second picture"}, 2);
  picture.rotations = std::vector<double>{0, 90};
  std::vector<TestPage> pages;
  for (const char* words : {"one", "two", "three"}) pages.push_back(contentPage(textContent(words, 72, 700)));
  const fs::path pdf = write("b.pdf", documentOf(pages));
  const ExportRequest r = request({picture, document(pdf, "pdf", {"one", "two", "three"}, 3)});

  std::vector<std::pair<std::int64_t, std::int64_t>> reported;
  const auto record = [&](const ExportDocumentPayload&, std::int64_t d, std::int64_t p, const std::string& output) {
    reported.emplace_back(d, p);
    EXPECT_EQ(output, *r.outputPath);
  };
  EXPECT_EQ(exportOne(r, record), *r.outputPath);
  const auto out = pagesOf(*r.outputPath);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].size, (base::Size{400, 200}));
  EXPECT_EQ(out[1].size, (base::Size{200, 400}));
  EXPECT_NE(out[0].text.find("first picture"), std::string::npos);
  EXPECT_NE(out[1].text.find("second picture"), std::string::npos);
  EXPECT_EQ(out[2].size, (base::Size{612, 792}));
  EXPECT_EQ(reported, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}}));
  expectNoStagingLeft();

  // Four texts over two observation lists make four pages.
  ExportDocumentPayload longer = document(dir_ / "a.png", "image", {"a", "b", "c", "d"}, 2);
  EXPECT_EQ(exportOne(request({longer})), *r.outputPath);
  EXPECT_EQ(pagesOf(*r.outputPath).size(), 4u);
}

// The picture of an image page as the export stored it: its filter (the last of a chain), bits,
// colour space, its data with any Flate layer over JPEG data undone, and its grey pixels as mutool
// draws the page at `dpi`, top row first.
struct StoredPicture {
  std::string filter;
  std::int64_t bits = 0;
  std::string colorSpace;
  std::string data;
  std::string drawn;
};

StoredPicture storedPictureOf(const fs::path& pdf, int dpi) {
  const auto document = platform::pdfkit::EditableDocument::open(pdf);
  QPDFObjectHandle xObjects = document.page(0)->dictionary().getKey("/Resources").getKey("/XObject");
  StoredPicture picture;
  for (auto& [name, stream] : xObjects.getDictAsMap()) {
    QPDFObjectHandle dictionary = stream.getDict();
    if (dictionary.getKey("/Subtype").getName() != "/Image") continue;
    QPDFObjectHandle filter = dictionary.getKey("/Filter");
    const bool chain = filter.isArray();
    if (chain) filter = filter.getArrayItem(filter.getArrayNItems() - 1);
    picture.filter = filter.getName();
    picture.bits = dictionary.getKey("/BitsPerComponent").getIntValue();
    picture.colorSpace = dictionary.getKey("/ColorSpace").getName();
    const auto data = stream.getRawStreamData();
    picture.data.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    if (chain) picture.data = testing::inflate(picture.data);
  }
  const fs::path drawn = pdf.parent_path() / "drawn.pgm";
  const auto run = testing::runProgram("mutool", {"draw", "-q", "-r", std::to_string(dpi), "-c", "gray", "-o",
                                                  drawn.string(), pdf.string(), "1"});
  EXPECT_EQ(run.exitStatus, 0) << run.stderrText;
  const std::string pgm = testing::readFile(drawn);
  // P5, width, height, 255, one white-space byte, then the samples.
  std::size_t at = 0;
  for (int field = 0; field < 4; ++field) {
    at = pgm.find_first_not_of(" \n", at);
    at = pgm.find_first_of(" \n", at);
  }
  picture.drawn = pgm.substr(at + 1);
  return picture;
}

// The grey pixels of an image file as decoded, top row first.
std::string greyPixels(const std::string& bytes) {
  const auto bitmap = platform::imageio::ImageSource::fromBytes(bytes).createThumbnail(1 << 16);
  std::string grey;
  for (const std::uint8_t value : bitmap->bytes()) grey.push_back(static_cast<char>(value));
  std::string out;
  for (std::size_t i = 0; i < grey.size(); i += 4) out.push_back(grey[i]);
  return out;
}

TEST_F(RebuiltExport, ImagePagesKeepTheirPixelsInTheFewestBits) {
  // A bilevel page scan: one bit a pixel, coded group 4, drawn back pixel for pixel.
  const std::string scan = testing::readFile(testing::testData("tesseract/phototest.tif"));
  const fs::path tif = write("scan.tif", scan);
  exportOne(request({document(tif, "image", {"text"}, 1)}));
  StoredPicture picture = storedPictureOf(*request({}).outputPath, 200);
  EXPECT_EQ(picture.filter, "/CCITTFaxDecode");
  EXPECT_EQ(picture.bits, 1);
  EXPECT_EQ(picture.colorSpace, "/DeviceGray");
  EXPECT_EQ(picture.drawn, greyPixels(scan));

  // A grey picture: one channel of eight bits.
  platform::imageio::Bitmap ramp = *platform::imageio::Bitmap::create(64, 32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) {
      std::uint8_t* pixel = ramp.pixel(x, y);
      pixel[0] = pixel[1] = pixel[2] = static_cast<std::uint8_t>(x * 4);
      pixel[3] = 255;
    }
  }
  const std::string png = platform::imageio::testing::pngBytes(ramp);
  exportOne(request({document(write("ramp.png", png), "image", {"text"}, 1)}));
  picture = storedPictureOf(*request({}).outputPath, 72);
  EXPECT_EQ(picture.filter, "/FlateDecode");
  EXPECT_EQ(picture.bits, 8);
  EXPECT_EQ(picture.colorSpace, "/DeviceGray");
  EXPECT_EQ(picture.drawn, greyPixels(png));

  // A JPEG photo whose coding at the asked quality would take more bytes: its own coded data,
  // never decoded and coded again; turned by its EXIF orientation it is drawn anew.
  settings_.compressImages = true;
  settings_.compressionRatio = 0.95;
  const std::string jpeg = testing::patternJpeg(300, 200);
  exportOne(request({document(write("photo.jpg", jpeg), "image", {"text"}, 1)}));
  picture = storedPictureOf(*request({}).outputPath, 72);
  EXPECT_EQ(picture.filter, "/DCTDecode");
  EXPECT_EQ(picture.colorSpace, "/DeviceRGB");
  EXPECT_LE(picture.data.size(), jpeg.size());
  EXPECT_EQ(greyPixels(picture.data), greyPixels(jpeg));
  exportOne(request({document(write("turned.jpg", platform::imageio::testing::withExifOrientation(jpeg, 6)), "image",
                              {"text"}, 1)}));
  picture = storedPictureOf(*request({}).outputPath, 72);
  EXPECT_EQ(platform::imageio::jpegHeader(picture.data)->width, 200);
}

TEST_F(RebuiltExport, PdfPagesKeepRightTextAndLoseWrongText) {
  // Page 1 already says what was recognised: copied as vectors, no second copy of the text.
  // Page 2 is a scan with an old, wrong invisible layer: redrawn from its image with the new text.
  // Page 3 has no text at all: the vector page with the recognised text over it.
  const fs::path pdf = write("mixed.pdf", documentOf({contentPage(textContent("Hello world", 72, 700)),
                                                      scanPage(textContent("Stale words", 72, 600, 3)),
                                                      contentPage("0 0 1 rg 100 100 200 200 re f")}));
  // A picture first, so that the PDF is redrawn rather than kept as a single source.
  const ExportRequest r = request({document(image("a.png"), "image", {"picture"}, 1),
                                   document(pdf, "pdf", {"Hello world", "Fresh words", "Added words"}, 3)});
  exportOne(r);
  const auto out = pagesOf(*r.outputPath);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(normalizedSearchableText(out[1].text), normalizedSearchableText("Hello world"));
  EXPECT_EQ(normalizedSearchableText(out[2].text), normalizedSearchableText("Fresh words"));
  EXPECT_EQ(normalizedSearchableText(out[3].text), normalizedSearchableText("Added words"));
}

TEST_F(RebuiltExport, FailuresLeaveNoOutput) {
  const fs::path threePages = write("three.pdf", zyvocr::testing::textDocument(3).build());
  const fs::path bad = write("bad.pdf", "%PDF-1.7\nthis is no PDF\n");
  const fs::path picture = image("pic.png");
  struct Case {
    const char* what;
    std::vector<ExportDocumentPayload> documents;
    std::string message;
  };
  ExportDocumentPayload turned = document(picture, "image", {"x"});
  turned.rotations = std::vector<double>{1e10};
  const fs::path locked = zyvocr::testing::testData("qpdf/enc-XI-R6,V5,U=view,O=master.pdf");
  ExportDocumentPayload halfTurned = document(threePages, "pdf", {"1", "2", "3"});
  halfTurned.rotations = std::vector<double>{90, 45, 0};
  ExportDocumentPayload hugeTurn = document(threePages, "pdf", {"1", "2", "3"});
  hugeTurn.rotations = std::vector<double>{1e300};
  const Case cases[] = {
      {"a fourth text for three pages", {document(threePages, "pdf", {"1", "2", "3", "4"})},
       "No PDF page 4 in " + threePages.string() + "."},
      {"a bad PDF after an image", {document(picture, "image", {"x"}), document(bad, "pdf", {"x"})},
       "PDF file invalid: " + bad.string() + "."},
      // A PDF that does not open says so, on either road, and is never taken for an image.
      {"a bad PDF first", {document(bad, "pdf", {"x"})}, "PDF file invalid: " + bad.string() + "."},
      {"a locked PDF after an image", {document(picture, "image", {"x"}), document(locked, "pdf", {"x"})},
       "PDF file is password-protected: " + locked.string() + "."},
      {"a rotation beyond 32 bits", {turned}, "Invalid rotation for page 1 in " + picture.string() + "."},
      // A PDF page turns by quarter turns only, whichever road would take it.
      {"a PDF page turned 45 degrees", {halfTurned}, "Invalid rotation for page 2 in " + threePages.string() + "."},
      {"a PDF page turned 1e300 degrees, after an image", {document(picture, "image", {"x"}), hugeTurn},
       "Invalid rotation for page 1 in " + threePages.string() + "."},
      {"no documents", {}, "No documents to export."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(errorOf([&] { exportOne(request(c.documents)); }), c.message);
    EXPECT_FALSE(fs::exists(dir_ / "out.pdf"));
    expectNoStagingLeft();
  }
}

TEST_F(RebuiltExport, AnnotationsLandOnTheirCombinedPageUnlessFlattened) {
  const std::string link = "<< /Type /Annot /Subtype /Link /Rect [72 72 144 96] /A << /S /URI /URI (https://x.org) >> >>";
  const fs::path first = write("first.pdf", zyvocr::testing::textDocument(2).build());
  TestPage linked = contentPage(textContent("Page 1", 72, 700));
  linked.annotations = {link};
  const fs::path second = write("second.pdf", documentOf({linked, contentPage(textContent("Page 2", 72, 700))}));
  ExportRequest r = request({document(first, "pdf", {"Page 1", "Page 2"}), document(second, "pdf", {"Page 1", "Page 2"})});
  exportOne(r);
  std::vector<std::size_t> counts;
  for (const OutputPage& page : pagesOf(*r.outputPath)) counts.push_back(page.annotations);
  EXPECT_EQ(counts, (std::vector<std::size_t>{0, 0, 1, 0}));

  r.settings.flattenPdfContent = true;
  exportOne(r);
  counts.clear();
  for (const OutputPage& page : pagesOf(*r.outputPath)) counts.push_back(page.annotations);
  EXPECT_EQ(counts, (std::vector<std::size_t>{0, 0, 0, 0}));
}

TEST_F(RebuiltExport, CancellationFromThePageCallbackLeavesTheOutputAsItWas) {
  const fs::path picture = image("pic.png");
  const ExportRequest r = request({document(picture, "image", {"a", "b", "c"})});
  zyvocr::testing::writeFile(*r.outputPath, "an earlier file");
  const auto cancel = [](const ExportDocumentPayload&, std::int64_t, std::int64_t page, const std::string&) {
    if (page == 0) std::raise(SIGINT);
  };
  EXPECT_EQ(errorOf([&] { exportOne(r, cancel); }), "PDF export was cancelled.");
  EXPECT_EQ(zyvocr::testing::readFile(*r.outputPath), "an earlier file");
  expectNoStagingLeft();
}

TEST_F(RebuiltExport, SeparateModeNamesFreshFilesAndKeepsEarlierOnesOnCancel) {
  const fs::path a = write("a.pdf", zyvocr::testing::textDocument(1).build());
  const fs::path b = image("b.png");
  ExportRequest r = request({document(a, "pdf", {"Page 1"}), document(b, "image", {"b"})});
  r.mode = "separate";
  r.outputPath.reset();
  EXPECT_EQ(exportSeparate(r, std::nullopt, {}), (std::vector<std::string>{(dir_ / "a 2.pdf").string(),
                                                                            (dir_ / "b.pdf").string()}));

  // Two sources of one name into one folder: the second takes the next number.
  const fs::path one = write("x/scan.pdf", zyvocr::testing::textDocument(1).build());
  const fs::path two = write("y/scan.pdf", zyvocr::testing::textDocument(1).build());
  fs::create_directories(dir_ / "out");
  r.documents = {document(one, "pdf", {"Page 1"}), document(two, "pdf", {"Page 1"})};
  EXPECT_EQ(exportSeparate(r, (dir_ / "out").string(), {}),
            (std::vector<std::string>{(dir_ / "out/scan.pdf").string(), (dir_ / "out/scan 2.pdf").string()}));

  // Cancelled while the second of three is written: the first stays, the others never appear.
  const fs::path three = image("c.png");
  fs::create_directories(dir_ / "cancel");
  r.documents = {document(b, "image", {"1"}), document(three, "image", {"1", "2"}), document(b, "image", {"1"})};
  const auto cancel = [](const ExportDocumentPayload&, std::int64_t d, std::int64_t, const std::string&) {
    if (d == 1) std::raise(SIGINT);
  };
  EXPECT_EQ(errorOf([&] { exportSeparate(r, (dir_ / "cancel").string(), cancel); }), "PDF export was cancelled.");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_ / "cancel")) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, (std::vector<std::string>{"b.pdf"}));

  // The mode word is exact: anything but "separate" is single mode, which needs its output path.
  r.mode = "Separate";
  EXPECT_EQ(errorOf([&] { exportDocuments(r); }), "Output path is required for single PDF export.");
  r.mode = "separate";
  r.documents.clear();
  EXPECT_TRUE(exportDocuments(r).outputPaths.empty());
}

TEST(SearchablePdfNames, CountOnPastEveryKindOfTakenName) {
  zyvocr::testing::ScratchDir dir;
  const fs::path source = dir / "report.final.png";
  EXPECT_EQ(searchablePdfURL(source, std::nullopt), dir / "report.final.pdf");
  zyvocr::testing::writeFile(dir / "report.final.pdf", "");
  fs::create_directory(dir / "report.final 2.pdf");
  fs::create_symlink(dir / "nowhere", dir / "report.final 3.pdf");
  EXPECT_EQ(searchablePdfURL(source, std::nullopt), dir / "report.final 4.pdf");
  EXPECT_EQ(searchablePdfURL(source, dir / "elsewhere"), dir / "elsewhere/report.final.pdf");
}

// Given the request's files already opened, the rebuilt export draws and imports their pages
// (vector pages are copied from the file), and carries their annotations, from those files,
// whatever has been renamed over their paths since; one changed in place is refused by name.
TEST(RebuiltExportSource, ReadsEverySourceAsItWasOpened) {
  zyvocr::testing::ScratchDir dir;
  const fs::path pdf = dir / "source.pdf";
  const fs::path second = dir / "second.pdf";
  TestPage linked{textContent("Own words", 72, 600), "", {}, {}};
  linked.annotations.push_back("<< /Type /Annot /Subtype /Link /Rect [72 72 200 100] /A << /S /URI /URI (https://example.com/) >> >>");
  zyvocr::testing::writeFile(pdf, documentOf({linked, TestPage{textContent("More words", 72, 600), "", {}, {}}}));
  zyvocr::testing::writeFile(second, documentOf({linked}));

  ExportRequest request;
  request.documents.resize(2);
  request.documents[0].path = pdf.string();
  request.documents[0].kind = "pdf";
  request.documents[0].texts = {"Own words", "More words"};
  request.documents[0].observations.resize(2);
  request.documents[1].path = second.string();
  request.documents[1].kind = "pdf";
  request.documents[1].texts = {"Own words"};
  request.documents[1].observations.resize(1);
  const OpenedSources opened = openRequestSources(request, SourceFile::open(pdf));
  ASSERT_TRUE(opened[0] && opened[1]);

  TestPage other{textContent("Other words", 72, 600), "", {}, {}};
  other.mediaBox = "[0 0 300 400]";
  for (const fs::path& path : {pdf, second}) {
    zyvocr::testing::writeFile(dir / "other.pdf", documentOf({other, other}));
    fs::rename(dir / "other.pdf", path);
  }
  const fs::path out = dir / "out.pdf";
  renderExportPdf(request, out, out, 0, {}, opened);
  carryCombinedExportAnnotations(request, out, opened);
  EXPECT_NO_THROW(requireSourcesUnchanged(opened));
  const platform::pdfkit::EditableDocument written = platform::pdfkit::EditableDocument::open(out);
  ASSERT_EQ(written.numberOfPages(), 3);
  for (int page = 0; page < 3; ++page) {
    EXPECT_EQ(written.page(page)->box(platform::pdfkit::PageBox::media), (base::Rect{0, 0, 612, 792}));
  }
  EXPECT_EQ(written.page(0)->annotationCount(), 1);
  EXPECT_EQ(written.page(2)->annotationCount(), 1);
  const auto text = zyvocr::testing::runProgram("/usr/bin/pdftotext", {out.string(), "-"}).stdoutText;
  EXPECT_NE(text.find("More words"), std::string::npos) << text;
  EXPECT_EQ(text.find("Other"), std::string::npos) << text;

  // The second file cut short in place: named as the request names it.
  const fs::path third = dir / "third.pdf";
  zyvocr::testing::writeFile(third, documentOf({linked}));
  request.documents[1].path = third.string();
  const OpenedSources reopened = openRequestSources(request, std::nullopt);
  fs::resize_file(third, 100);
  EXPECT_EQ(errorOf([&] { requireSourcesUnchanged(reopened); }), "PDF file invalid: " + third.string() + ".");
}

TEST(ExportRouting, OnlyOnePdfOfMatchingPagesIsASingleSource) {
  zyvocr::testing::ScratchDir dir;
  const fs::path pdf = dir / "ten.pdf";
  zyvocr::testing::writeFile(pdf, zyvocr::testing::textDocument(10).build());
  ExportRequest r;
  ExportDocumentPayload ten;
  ten.path = pdf.string();
  ten.kind = "pdf";
  ten.texts.resize(10);
  r.documents = {ten};
  EXPECT_TRUE(isSingleSourcePdfRequest(r, SourceFile::open(pdf)));
  r.documents[0].texts.resize(9);
  r.documents[0].observations.resize(9);
  EXPECT_FALSE(isSingleSourcePdfRequest(r, SourceFile::open(pdf)));
  r.documents = {ten, ten};
  EXPECT_FALSE(isSingleSourcePdfRequest(r, SourceFile::open(pdf)));
  r.documents = {ten};
  r.documents[0].kind = "image";
  EXPECT_FALSE(isSingleSourcePdfRequest(r, SourceFile::open(pdf)));
}

}  // namespace
}  // namespace zyvocr
