/*
 * Runs page OCR from a path and page index through to the recognised text, and checks the rotation
 * it settles on. Small PDFs and a JPEG are made in scratch directories, while the other pages come
 * from the test data. Passing an open document makes the call use it, and passing null leaves it
 * to work from the path. The settings helper switches automatic detection, which decides whether
 * the rotation is the requested one alone or may be corrected from the page's content.
 */
#include "ZyvOCRHelper/recognition/page_ocr.h"

#include <gtest/gtest.h>

#include "ZyvOCRHelper/protocol/helper_error.h"
#include "base/threadpool/threadpool.h"
#include "platform/imageio/image_source.h"
#include "platform/imageio/testing/image_fixture.h"
#include "platform/pdfkit/testing/pdf_fixture.h"
#include "platform/vision/tests/test_images.h"
#include "tests/support/testdata.h"
#include "tests/support/fixtures.h"

namespace zyvocr {
namespace {

using platform::vision::testing::characterErrorRate;
using zyvocr::testing::ScratchDir;
using zyvocr::testing::testData;
using zyvocr::testing::writeFile;

// The tests share one recogniser configuration, so expected texts and turns do not shift between
// them; only detection varies.
SettingsPayload settings(bool autoDetect) {
  SettingsPayload s;
  s.preferredRevision = 3;
  s.recognitionLanguages = {"en-US"};
  s.useLanguageCorrection = true;
  s.autoDetectPageOrientation = autoDetect;
  return s;
}

using testing::errorOf;

// A short landscape page with one line of large text, quick to recognise.
std::string smallTextPdf() {
  platform::pdfkit::testing::FixturePage page;
  // Elements 2 and 3 are the right and upper edges, so the page is 360 x 120 points and the
  // 28-point line starting at (24, 50) fits inside it.
  page.mediaBox[2] = 360;
  page.mediaBox[3] = 120;
  page.content = "BT /F1 28 Tf 24 50 Td (Harbour 2048) Tj ET\n";
  return platform::pdfkit::testing::makePdf({page});
}

TEST(OCRPage, FailsWithThePageAndFileItCouldNotPrepare) {
  ScratchDir dir;
  const std::string pdf = (dir / "five.pdf").string();
  // Five pages make indexes 0 to 4 valid. Index 7 is past the end, and the message counts from 1,
  // so it says page 8.
  writeFile(pdf, platform::pdfkit::testing::makePdf(std::vector<platform::pdfkit::testing::FixturePage>(5)));
  const std::string notAnImage = (dir / "scan.png").string();
  writeFile(notAnImage, "not an image");
  const auto document = platform::pdfkit::Document::open(pdf);
  struct Case {
    const char* name;
    std::string path;
    std::optional<std::string> kind;
    std::int64_t pageIndex;
    bool autoDetect;
    const platform::pdfkit::Document* document;
    std::string expected;
  };
  // With detection on, the missing page must fail with the same words, not pass as a page whose
  // orientation could not be decided. In the last row the file is a valid PDF, so the failure
  // shows that the given kind, and not the name or the content, chose the image reader.
  const std::vector<Case> cases{
      {"page past the open document", pdf, std::nullopt, 7, false, &document, "No PDF page 8 in " + pdf + "."},
      {"page past the open document, while detecting", pdf, std::nullopt, 7, true, &document,
       "No PDF page 8 in " + pdf + "."},
      {"unreadable image", notAnImage, std::nullopt, 0, false, nullptr, "Could not read image: " + notAnImage + "."},
      {"kind image wins over the .pdf name", pdf, "image", 0, false, nullptr, "Could not read image: " + pdf + "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf([&] { (void)ocrPage(c.path, c.kind, c.pageIndex, "text", 0, settings(c.autoDetect), c.document); }),
              c.expected);
  }
}

// Only text recognition on a PDF page claims visual evidence; the capitalised extension still
// makes the file a PDF, and types other than "barcode" read text.
TEST(OCRPage, ReadsPdfPagesAndMarksVisualEvidenceOnlyForText) {
  ScratchDir dir;
  const std::string pdf = (dir / "LABEL.PDF").string();
  writeFile(pdf, smallTextPdf());
  struct Case {
    std::string type;
    std::optional<bool> evidence;
    bool readsText;
  };
  // The evidence flag is left unset, not false, for the other types. The page holds no barcode, so
  // that request ends with an empty list and no error.
  for (const auto& c : std::vector<Case>{{"text", true, true}, {"lines", std::nullopt, true}, {"barcode", std::nullopt, false}}) {
    SCOPED_TRACE(c.type);
    const OCRPagePayload page = ocrPage(pdf, std::nullopt, 0, c.type, 0, settings(true), nullptr);
    EXPECT_EQ(page.pageIndex, 0);
    // Detection is on here, and an upright page must keep the requested 0.
    EXPECT_EQ(page.rotation, 0);
    EXPECT_EQ(page.hasVisualOcrEvidence, c.evidence);
    if (c.readsText) {
      EXPECT_EQ(page.text, "Harbour 2048");
    } else {
      EXPECT_TRUE(page.observations.empty());
    }
  }
}

// A photo stored sideways with EXIF orientation 6 shows the phototest page turned a quarter
// clockwise; a requested quarter turn counter-clockwise (90, or -270, or a hair off 90) must read
// it upright straight from the file.
TEST(OCRPage, TurnsImageFilesByQuarterTurnsOverTheirStoredOrientation) {
  const auto source = platform::imageio::ImageSource::open(testData("tesseract/phototest-rotated-R.png"));
  ASSERT_TRUE(source);
  const auto shown = source->createThumbnail(640);
  ASSERT_TRUE(shown);
  // Rearranges the pixels so that applying orientation 6 shows the same picture again. The tag
  // written below must carry the same number, or the photo would appear turned some other way.
  const auto stored = platform::imageio::testing::storedForOrientation(*shown, 6);
  const auto jpeg = platform::imageio::encodeJpeg(stored, 0.95, std::nullopt);
  ASSERT_TRUE(jpeg);
  ScratchDir dir;
  const std::string photo = (dir / "photo.jpg").string();
  writeFile(photo, platform::imageio::testing::withExifOrientation(*jpeg, 6));
  const std::string expected = zyvocr::testing::readFile(testData("tesseract/phototest.txt"));
  // All three amount to one quarter turn: -270 + 360 = 90, and 90.0004 is close enough to be taken
  // as 90. One turn after orientation 6 gives orientation 1, so the stored pixels need no further
  // turning.
  for (const double rotation : {90.0, -270.0, 90.0004}) {
    SCOPED_TRACE(rotation);
    // Detection is off, so the turn can only come from the request. Index 3 does not change which
    // picture is read; it is handed back as given.
    const OCRPagePayload page = ocrPage(photo, std::nullopt, 3, "text", rotation, settings(false), nullptr);
    EXPECT_EQ(page.pageIndex, 3);
    // The rotation is returned as requested, not normalised: -270 stays -270.
    EXPECT_EQ(page.rotation, rotation);
    EXPECT_FALSE(page.hasVisualOcrEvidence.has_value());
    // Allows two wrong characters in a hundred, since the recogniser works on a lossy copy of the
    // scan.
    EXPECT_LE(characterErrorRate(page.text, expected), 0.02) << page.text;
  }
}

// Orientation decisions on real scans and documents: each turned page comes back upright (PDF
// pages turn clockwise, images the other way), and none of twenty upright pages is turned.
TEST(ResolvedOCRRotation, TurnsOnlyPagesThatAreNotUpright) {
  struct Case {
    const char* file;
    std::int64_t pageIndex;
    double expected;
  };
  // The same sideways page needs 90 as an image and 270 as a PDF page, because the two turn in
  // opposite directions. The files with stored orientations 3, 6 and 8 expect 0: that orientation
  // is already applied when they are decoded, so nothing is left to correct.
  const std::vector<Case> cases{
      {"ocrmypdf/cardinal.pdf", 0, 0}, {"ocrmypdf/cardinal.pdf", 1, 270}, {"ocrmypdf/cardinal.pdf", 2, 180},
      {"ocrmypdf/cardinal.pdf", 3, 90}, {"tesseract/phototest-rotated-L.png", 0, 270},
      {"tesseract/phototest-rotated-R.png", 0, 90}, {"tesseract/phototest-rotated-180.png", 0, 180},
      {"pillow/g4_orientation_1.tif", 0, 0}, {"pillow/g4_orientation_3.tif", 0, 0},
      {"pillow/g4_orientation_6.tif", 0, 0}, {"pillow/g4_orientation_8.tif", 0, 0},
      // Upright pages of every kind: scans, born-digital text, tables, a chart, a landscape page.
      {"tesseract/phototest.tif", 0, 0}, {"tesseract/eurotext.tif", 0, 0}, {"tesseract/8087_054.3B.tif", 0, 0},
      {"tesseract/8071_093.3B.tif", 0, 0}, {"ocrmypdf/linn.pdf", 0, 0}, {"ocrmypdf/jbig2.pdf", 0, 0},
      {"ocrmypdf/skew.pdf", 0, 0}, {"ocrmypdf/rotated_skew.pdf", 0, 0}, {"ocrmypdf/c02-22.pdf", 0, 0},
      {"ocrmypdf/vector.pdf", 0, 0}, {"ocrmypdf/graph.pdf", 0, 0}, {"ocrmypdf/tagged.pdf", 0, 0},
      {"ocrmypdf/multipage.pdf", 4, 0}, {"ocrmypdf/2400dpi.pdf", 0, 0}, {"camelot/column_span_1.pdf", 0, 0},
      {"camelot/twotables_2.pdf", 0, 0}, {"camelot/population_growth.pdf", 0, 0},
      {"camelot/missing_values.pdf", 0, 0}, {"camelot/m27.pdf", 0, 0}, {"camelot/m27.pdf", 1, 0},
  };
  const SettingsPayload detect = settings(true);
  // One slot per case, sized beforehand: each task writes only its own index, so the tasks need no
  // lock and the vector does not reallocate under them.
  std::vector<double> found(cases.size());
  base::threadpool::concurrentFor(cases.size(), 4, [&](std::size_t i) {
    // A requested rotation of 0 makes the result the correction itself. The tasks share the
    // settings, which are const, but no document, as each passes null and works from its own path.
    found[i] = resolvedOCRRotation(testData(cases[i].file).string(), std::nullopt, cases[i].pageIndex, 0, &detect,
                                   nullptr);
  });
  // Results are compared after concurrentFor returns, on the test's own thread, so failures appear
  // in table order.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(found[i], cases[i].expected) << cases[i].file << " page " << cases[i].pageIndex + 1;
  }
}

}  // namespace
}  // namespace zyvocr
