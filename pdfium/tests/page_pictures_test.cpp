/*
 * Builds small PDFs in memory, loads them through the library and compares the images, paths and
 * dark filled shapes reported for a page with boxes worked out by hand. Most expectations turn on
 * one conversion: PDF content measures y upward from the bottom, while the results measure it
 * downward from the top of a 792 point page. The tests declare library, document and page in that
 * order, so C++ destroys them in reverse. The last test goes another way: it writes a PDF to a
 * temporary directory, runs the probe program on it and reads its printed lines, exit status and
 * output files.
 */
#include "pdfium/page_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/tempfile/tempfile.h"
#include "pdfium/pdfium.h"
#include "pdfium/tests/qprobe_path.h"
#include "platform/imageio/encoders.h"
#include "tests/support/picture_document.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

using quorrel::pdfium::testing::qprobePath;

namespace quorrel::pdfium {
namespace {

using zyvocr::testing::FixturePage;
using zyvocr::testing::FixtureXObject;
using zyvocr::testing::formXObject;
using zyvocr::testing::jpegImage;
using zyvocr::testing::nestedForms;
using zyvocr::testing::pictureDocument;
using zyvocr::testing::rawImage;

// Both limits are passed to the image calls below. An image 10 points wide falls under the first;
// one covering the whole page exceeds the second, while the full-width band survives because its
// height is only 396 / 792 = 0.5 of the page.
constexpr float kMinSize = 25;
constexpr float kPageFraction = 0.9f;

// A grey JPEG file of the given size (a ramp, so the encoder has something to code).
std::string greyJpeg(int width, int height) {
  // The encoder asks for the picture row by row through the callback. With one channel a row takes
  // one byte per pixel, so x indexes the bytes directly.
  const auto jpeg = zyvocr::platform::imageio::encodeJpegSamples(
      width, height, 1,
      [width](int y, std::span<std::uint8_t> row) {
        // The ramp wraps at 256: x = 36, y = 2 gives 252 + 6 = 258, stored as 2. Masking before
        // the cast makes the wrap explicit.
        for (int x = 0; x < width; ++x) row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>((x * 7 + y * 3) & 0xFF);
      },
      0.8, std::nullopt);
  // Throwing ends the calling test here, because an ASSERT cannot be used in a function that
  // returns a value.
  if (!jpeg) throw std::runtime_error("JPEG fixture could not be encoded");
  return *jpeg;
}

// Image data is held as a ByteBuffer while the fixtures are strings, so the expected bytes are
// converted before comparing.
ByteBuffer bytesOf(const std::string& text) { return ByteBuffer(text.begin(), text.end()); }

// Coordinates pass through float matrices, so they are compared within a hundredth of a point
// instead of exactly. x and y are the top-left corner, with y counted down from the page top.
void expectBox(const ImageObjectInfo& image, float x, float y, float width, float height) {
  EXPECT_NEAR(image.x, x, 0.01);
  EXPECT_NEAR(image.y, y, 0.01);
  EXPECT_NEAR(image.width, width, 0.01);
  EXPECT_NEAR(image.height, height, 0.01);
}

// Ordinals count every image met; small images and page-filling backgrounds are left out but
// keep their place, so that the ordinal still addresses the right object for rendering.
TEST(PdfiumPagePictures, ImagesKeepTheirOrdinalsBoxesRotationsAndBytes) {
  const auto library = Library::init();
  // One byte for each of the 4 x 3 pixels, all mid grey. The same value is looked for again in the
  // rendered pixel at the end of the test.
  const std::string samples(4 * 3, '\x80');
  const std::string content =
      "q 10 0 0 10 5 5 cm /Small Do Q\n"          // ordinal 0: below the minimum size
      "q 612 0 0 792 0 0 cm /Background Do Q\n"   // ordinal 1: fills the page
      "q 612 0 0 396 0 0 cm /Band Do Q\n"         // ordinal 2: full width, half height: kept
      "q 0 50 -50 0 300 500 cm /Left Do Q\n"      // ordinal 3: a quarter turn
      "q 0 -50 50 0 100 600 cm /Right Do Q\n";    // ordinal 4: three quarter turns
  const std::string pdf = pictureDocument({FixturePage{content, {"Small", "Background", "Band", "Left", "Right"}}},
                                          {rawImage("Small", 4, 3, samples), rawImage("Background", 4, 3, samples),
                                           rawImage("Band", 4, 3, samples), rawImage("Left", 4, 3, samples),
                                           rawImage("Right", 4, 3, samples, "/DeviceGray")});
  const Document document = library.load_document_from_bytes(pdf);
  const Page page = document.page(0);

  // Five images are drawn and two are filtered out, so list positions 0, 1 and 2 carry ordinals 2,
  // 3 and 4. Code that renders an image must pass the ordinal, not the list position.
  const ImageObjects withData = page.image_objects(true, kMinSize, kPageFraction);
  EXPECT_EQ(withData.unreadable, 0U);
  ASSERT_EQ(withData.images.size(), 3U);
  const ImageObjectInfo& band = withData.images[0];
  EXPECT_EQ(band.index, 2U);
  // The band covers y 0 to 396 from the bottom, so its top edge is 792 - 396 = 396 from the top.
  expectBox(band, 0, 396, 612, 396);
  EXPECT_EQ(band.pixel_width, 4U);
  EXPECT_EQ(band.pixel_height, 3U);
  EXPECT_EQ(band.bits_per_pixel, 8U);
  EXPECT_EQ(band.colorspace, 1);  // DeviceGray
  EXPECT_FLOAT_EQ(band.rotation, 0);
  EXPECT_EQ(band.data, bytesOf(samples));
  // Raw samples are not a JPEG file, so the JPEG field stays empty even though the data itself was
  // read.
  EXPECT_FALSE(band.jpeg_data);

  EXPECT_EQ(withData.images[1].index, 3U);
  // The matrix sends the unit square to x = 300 - 50v and y = 500 + 50u, that is x 250 to 300 and
  // y 500 to 550. The top edge is therefore 792 - 550 = 242.
  expectBox(withData.images[1], 250, 242, 50, 50);
  EXPECT_NEAR(withData.images[1].rotation, 90, 0.001);
  EXPECT_EQ(withData.images[2].index, 4U);
  // Here x = 100 + 50v and y = 600 - 50u, so the square spans x 100 to 150 and y 550 to 600, and
  // its top is 792 - 600 = 192.
  expectBox(withData.images[2], 100, 192, 50, 50);
  EXPECT_NEAR(withData.images[2].rotation, 270, 0.001);

  // Without data only the boxes and ordinals are read.
  const ImageObjects boxesOnly = page.image_objects(false, kMinSize, kPageFraction);
  ASSERT_EQ(boxesOnly.images.size(), 3U);
  EXPECT_EQ(boxesOnly.images[0].index, 2U);
  EXPECT_EQ(boxesOnly.images[0].pixel_width, 0U);
  // This is the image turned by 90 degrees above. Without data its rotation stays at 0, so a zero
  // in such a listing does not mean the image is upright.
  EXPECT_FLOAT_EQ(boxesOnly.images[1].rotation, 0);
  EXPECT_FALSE(boxesOnly.images[0].data);
  // The bounds call must apply the same filter in the same order, so that position 1 is again the
  // quarter-turned image.
  const std::vector<ImageBox> bounds = page.image_bounds(kMinSize, kPageFraction);
  ASSERT_EQ(bounds.size(), 3U);
  EXPECT_NEAR(bounds[1].x, 250, 0.01);
  EXPECT_NEAR(bounds[1].y, 242, 0.01);

  // The ordinal addresses the object among all image objects, listed or not.
  const Bitmap rendered = page.render_image_object(2);
  EXPECT_GT(rendered.width(), 0);
  EXPECT_GT(rendered.height(), 0);
  const auto rgba = rendered.to_rgba();
  ASSERT_FALSE(rgba.empty());
  // Red holds the grey sample and the fourth byte is full alpha, which shows that ordinal 2
  // reached the band.
  EXPECT_EQ(rgba[0], 0x80);
  EXPECT_EQ(rgba[3], 0xFF);
  EXPECT_NO_THROW(page.render_image_object(0));
  try {
    // The page has ordinals 0 to 4, so 5 is the first one past the end. It must raise an error of
    // the operation-failed kind and not return an empty bitmap.
    page.render_image_object(5);
    FAIL() << "an ordinal past the last image renders nothing";
  } catch (const PdfiumError& error) {
    EXPECT_EQ(error.kind(), PdfiumError::Kind::OperationFailed);
  }
}

// A DCT image is handed out as a JPEG file only when its bytes form a complete one: a stream cut
// before its end marker keeps its raw bytes but no JPEG.
TEST(PdfiumPagePictures, DctImagesGiveAJpegOnlyWhenComplete) {
  const auto library = Library::init();
  const std::string jpeg = greyJpeg(40, 30);
  // Checks that the file really ends in the end-of-image marker; otherwise dropping two bytes
  // would cut picture data and the second image would test something else.
  ASSERT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
  const std::string cut = jpeg.substr(0, jpeg.size() - 2);
  const std::string pdf = pictureDocument(
      {FixturePage{"q 100 0 0 80 50 50 cm /Whole Do Q q 100 0 0 80 300 50 cm /Cut Do Q", {"Whole", "Cut"}}},
      {jpegImage("Whole", 40, 30, jpeg), jpegImage("Cut", 40, 30, cut)});
  const Document document = library.load_document_from_bytes(pdf);
  const Page page = document.page(0);
  const ImageObjects images = page.image_objects(true, kMinSize, kPageFraction);
  ASSERT_EQ(images.images.size(), 2U);
  EXPECT_EQ(images.images[0].pixel_width, 40U);
  EXPECT_EQ(images.images[0].pixel_height, 30U);
  EXPECT_EQ(images.images[0].data, bytesOf(jpeg));
  EXPECT_EQ(images.images[0].jpeg_data, bytesOf(jpeg));
  // The cut stream is still returned byte for byte, so a caller wanting a usable file has to look
  // at the JPEG field and not at the data.
  EXPECT_EQ(images.images[1].data, bytesOf(cut));
  EXPECT_FALSE(images.images[1].jpeg_data);

  const auto object = page.object(0);
  ASSERT_TRUE(object);
  // The first object drawn is the whole JPEG. Either value of the flag gives back the encoded
  // file, so for a DCT image the flag does not turn it into pixels.
  EXPECT_EQ(image_object_data(*object, false), bytesOf(jpeg));
  EXPECT_EQ(image_object_data(*object, true), bytesOf(jpeg));
}

// Compares position, kind and closing flag together, since a path drawn from segments with the
// right points but a wrong kind or flag would have another shape.
void expectSegment(const PathSegment& segment, float x, float y, PathSegmentKind kind, bool close) {
  EXPECT_NEAR(segment.x, x, 0.01);
  EXPECT_NEAR(segment.y, y, 0.01);
  EXPECT_EQ(segment.kind, kind);
  EXPECT_EQ(segment.close, close);
}

// Paths come out in viewport space: the object's matrix, then each enclosing form's, then the
// page's viewport (here a quarter-turned page) are applied to every point and to the box.
TEST(PdfiumPagePictures, PathsAreMappedThroughFormsIntoTheViewport) {
  const auto library = Library::init();
  // The form scales its own content by 2 and is then shifted by its matrix. The order matters:
  // scaling after the shift would send (10, 5) to (40, 50) instead of (30, 30).
  FixtureXObject shifted = formXObject("Shift", "q 2 0 0 2 0 0 cm 0 0 1 RG 3 w 0 0 m 10 0 l 10 5 l S Q");
  shifted.entries += " /Matrix [1 0 0 1 10 20]";
  const std::string content = "1 0 0 RG 0 0 1 rg 2 w 100 100 50 20 re B\n/Shift Do\n";
  // The same content is checked on an upright and a turned page, so a mapping that only flips y
  // fails the second round.
  for (const bool rotated : {false, true}) {
    SCOPED_TRACE(rotated ? "quarter turn" : "upright");
    FixturePage pageSpec(content, {"Shift"});
    if (rotated) pageSpec.entries += " /Rotate 90";
    const std::string pdf = pictureDocument({pageSpec}, {shifted});
    const Document document = library.load_document_from_bytes(pdf);
    const Page page = document.page(0);
    const auto viewBox = page.view_box();
    // The view box is optional and is dereferenced next, so the test has to stop here if it is
    // absent.
    ASSERT_TRUE(viewBox);
    const std::vector<PathObject> paths = page.path_objects(*viewBox);
    ASSERT_EQ(paths.size(), 2U);
    // Page point (x, y) in the viewport: upright (x, 792 − y), a quarter turn (y, x).
    const auto view = [rotated](float x, float y) { return rotated ? Point{y, x} : Point{x, 792 - y}; };

    const PathObject& box = paths[0];
    EXPECT_TRUE(box.filled);
    EXPECT_TRUE(box.stroked);
    EXPECT_FLOAT_EQ(box.stroke_width, 2);
    EXPECT_EQ(box.stroke_color, 0xFF0000FFU);  // red, opaque: red in the lowest byte
    EXPECT_EQ(box.fill_color, 0xFFFF0000U);    // blue
    // PDFium widens a stroked path's bounds by its line width.
    const Point low = view(100, 100), high = view(150, 120);
    // On the upright page the rectangle spans x 100 to 150 and y 672 to 692, so the widened box
    // runs from (98, 670) to (152, 694). Turning swaps which corner is lower, hence the minimum
    // and maximum.
    EXPECT_NEAR(box.x0, std::fmin(low.x, high.x) - 2, 0.01);
    EXPECT_NEAR(box.y0, std::fmin(low.y, high.y) - 2, 0.01);
    EXPECT_NEAR(box.x1, std::fmax(low.x, high.x) + 2, 0.01);
    EXPECT_NEAR(box.y1, std::fmax(low.y, high.y) + 2, 0.01);
    // Only a minimum is required, and closing is looked for on the last segment, so the test does
    // not depend on whether the rectangle has an extra line back to its start.
    ASSERT_GE(box.segments.size(), 4U);
    expectSegment(box.segments[0], view(100, 100).x, view(100, 100).y, PathSegmentKind::MoveTo, false);
    expectSegment(box.segments[1], view(150, 100).x, view(150, 100).y, PathSegmentKind::LineTo, false);
    EXPECT_TRUE(box.segments.back().close);

    const PathObject& line = paths[1];
    EXPECT_FALSE(line.filled);
    EXPECT_TRUE(line.stroked);
    EXPECT_EQ(line.stroke_color, 0xFFFF0000U);
    ASSERT_EQ(line.segments.size(), 3U);
    // (10, 5) doubled, then shifted by the form's (10, 20).
    expectSegment(line.segments[0], view(10, 20).x, view(10, 20).y, PathSegmentKind::MoveTo, false);
    expectSegment(line.segments[1], view(30, 20).x, view(30, 20).y, PathSegmentKind::LineTo, false);
    expectSegment(line.segments[2], view(30, 30).x, view(30, 30).y, PathSegmentKind::LineTo, false);
    // Its bounds come in the form's space, widened by the doubled line width 3.
    EXPECT_NEAR(line.x0, std::fmin(view(10, 20).x, view(30, 30).x) - 6, 0.01);
    EXPECT_NEAR(line.y1, std::fmax(view(10, 20).y, view(30, 30).y) + 6, 0.01);
  }
}

// Pins the nesting limit for listing paths from both sides. One form too deep yields an empty
// list, not an error, so a caller cannot tell such a page from one without paths.
TEST(PdfiumPagePictures, PathsInsideSixNestedFormsAreListedButNotSeven) {
  const auto library = Library::init();
  for (const auto& [depth, listed] : std::vector<std::pair<int, bool>>{{6, true}, {7, false}}) {
    SCOPED_TRACE(depth);
    const std::string pdf =
        pictureDocument({FixturePage{"/F0 Do", {"F0"}}}, nestedForms(depth, "0 0 m 100 100 l S"));
    const Document document = library.load_document_from_bytes(pdf);
    const Page page = document.page(0);
    EXPECT_EQ(page.path_objects(*page.view_box()).size(), listed ? 1U : 0U);
  }
}

// Only dark, mostly opaque fills count; boxes are in page space with y measured from the top.
TEST(PdfiumPagePictures, FilledShapeBoxesKeepDarkOpaqueFills) {
  const auto library = Library::init();
  struct Case {
    const char* what;
    std::string content;
    std::vector<FilledShapeBox> expected;
  };
  // The first box shows the flip: a square from y 0 to 10 has its top at 792 - 10 = 782. The moved
  // one reaches y = 220, giving 572. The thin one is 0.5 high, below the minimum of 1 passed to
  // the call.
  const std::vector<Case> cases = {
      {"black", "0 g 0 0 10 10 re f", {{0, 782, 10, 10}}},
      {"white", "1 g 0 0 10 10 re f", {}},
      {"black at alpha 100", "/Faint gs 0 g 0 0 10 10 re f", {}},
      {"stroked only", "0 G 0 0 10 10 re S", {}},
      {"dark grey, moved", "0.3 g q 1 0 0 1 100 200 cm 0 0 40 20 re f Q", {{100, 572, 40, 20}}},
      {"too small", "0 g 0 0 10 0.5 re f", {}},
      {"page filling", "0 g 0 0 612 792 re f", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FixturePage pageSpec(c.content);
    // The opacity 0.39216 times 255 is 100, the alpha in the case's name. The state is defined on
    // each page but takes effect only where the content selects it with gs.
    pageSpec.resources = "/ExtGState << /Faint << /ca 0.39216 >> >>";
    const std::string pdf = pictureDocument({pageSpec}, {});
    const Document document = library.load_document_from_bytes(pdf);
    const Page page = document.page(0);
    const std::vector<FilledShapeBox> boxes = page.filled_path_bounds(1, kPageFraction);
    // The size must match before the loop, which indexes the expected list by the position in the
    // actual one.
    ASSERT_EQ(boxes.size(), c.expected.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      EXPECT_NEAR(boxes[i].x, c.expected[i].x, 0.01);
      EXPECT_NEAR(boxes[i].y, c.expected[i].y, 0.01);
      EXPECT_NEAR(boxes[i].width, c.expected[i].width, 0.01);
      EXPECT_NEAR(boxes[i].height, c.expected[i].height, 0.01);
    }
  }
}

// The limit for filled shapes is four forms, lower than the six for listed paths, so a shape five
// deep is missing here though the path listing would reach it.
TEST(PdfiumPagePictures, FilledShapesInsideFourNestedFormsCountButNotFive) {
  const auto library = Library::init();
  for (const auto& [depth, counted] : std::vector<std::pair<int, bool>>{{4, true}, {5, false}}) {
    SCOPED_TRACE(depth);
    std::vector<FixtureXObject> forms = nestedForms(depth, "0 g 0 0 30 30 re f");
    forms[0].entries += " /Matrix [1 0 0 1 50 60]";
    const std::string pdf = pictureDocument({FixturePage{"/F0 Do", {"F0"}}}, forms);
    const Document document = library.load_document_from_bytes(pdf);
    const Page page = document.page(0);
    const std::vector<FilledShapeBox> boxes = page.filled_path_bounds(1, kPageFraction);
    ASSERT_EQ(boxes.size(), counted ? 1U : 0U);
    if (counted) {
      EXPECT_NEAR(boxes[0].x, 50, 0.01);
      // The square's top edge is at 60 + 30 = 90 once the form's matrix is applied, so it lies 702
      // below the page top.
      EXPECT_NEAR(boxes[0].y, 792 - 90, 0.01);
    }
  }
}

TEST(PdfiumPagePictures, ProbeListsImagesAndGraphics) {
  const auto dir = zyvocr::base::tempfile::TempDir::create("qprobe");
  const auto pdf = dir / "pictures.pdf";
  // Sixteen bytes make a 4 x 4 grey image. Both pages use the same samples at different places, so
  // the second can be recognised as a duplicate only by its content.
  const std::string grey(16, '\x30');
  zyvocr::testing::writeFile(
      pdf, pictureDocument({FixturePage("q 40 0 0 40 100 100 cm /A Do Q 0 0 1 rg 2 w 10 10 50 20 re B", {"A"}),
                            FixturePage("q 40 0 0 40 300 300 cm /B Do Q", {"B"})},
                           {rawImage("A", 4, 4, grey), rawImage("B", 4, 4, grey)}));

  const auto images = zyvocr::testing::runProgram(qprobePath(), {"images", pdf.string(), "--out", dir.path().string()});
  ASSERT_EQ(images.exitStatus, 0) << images.stderrText;
  // The image occupies y 100 to 140, so the printed top is 792 - 140 = 652.
  EXPECT_NE(images.stdoutText.find("p1_1 png object 0 box 100 652 40 40 pixels 4x4 rotation 0 bpp 8 colorspace 1\n"),
            std::string::npos)
      << images.stdoutText;
  EXPECT_NE(images.stdoutText.find("img_p2_1.png"), std::string::npos);
  EXPECT_NE(images.stdoutText.find("duplicate of p1_1\n"), std::string::npos);
  EXPECT_NE(images.stdoutText.find("image errors: 0\n"), std::string::npos);
  EXPECT_EQ(zyvocr::testing::readFile(dir / "img_p1_1.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
  // The duplicate's file name is printed, but no file is written for it; readers of the listing
  // must follow the reference to the first image.
  EXPECT_FALSE(std::filesystem::exists(dir / "img_p2_1.png"));

  const auto graphics = zyvocr::testing::runProgram(qprobePath(), {"graphics", pdf.string(), "1"});
  ASSERT_EQ(graphics.exitStatus, 0) << graphics.stderrText;
  // The rectangle is widened by its line width of 2 on each side: x 8 to 62 and y 760 to 784.
  // Colours print as alpha, red, green, blue, so blue is ff0000ff here, whereas the path object
  // stores it as 0xFFFF0000.
  EXPECT_NE(graphics.stdoutText.find("rect 8 760 54 24 fill ff0000ff stroke ff000000\n"), std::string::npos)
      << graphics.stdoutText;
  // The rectangle's lower edge at y = 10 is printed at 792 - 10 = 782; the stroke is black because
  // the content sets no stroke colour.
  EXPECT_NE(graphics.stdoutText.find("stroke 10 782 60 782 width 2 colour ff000000\n"), std::string::npos);
  const auto vector = zyvocr::testing::runProgram(qprobePath(), {"graphics", pdf.string(), "1", "--vector"});
  ASSERT_EQ(vector.exitStatus, 0) << vector.stderrText;
  EXPECT_NE(vector.stdoutText.find("shape 8 760 54 24 filled stroked fill ff0000ff stroke ff000000\n"),
            std::string::npos)
      << vector.stdoutText;
  // This is the upper edge, y = 30, printed at 762. Lines taken from a shape carry the fill and
  // stroke of the whole shape.
  EXPECT_NE(vector.stdoutText.find("line 10 762 60 762 filled stroked width 2 fill ff0000ff stroke ff000000\n"),
            std::string::npos);
  // A page argument that is not a number ends with status 2.
  EXPECT_EQ(zyvocr::testing::runProgram(qprobePath(), {"graphics", pdf.string(), "x"}).exitStatus, 2);
}

}  // namespace
}  // namespace quorrel::pdfium
