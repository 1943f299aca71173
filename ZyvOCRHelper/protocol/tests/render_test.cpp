/*
 * Renders PDF pages and pictures and checks sizes, orientation, error texts and leftovers. Tests
 * of the whole command call render and read the PNG it names, while tests of direction and
 * orientation call renderPdfPage or renderImage and look at the bitmap. Inputs are written to
 * files_ and TMPDIR points at tmp_, so an output left by a failed render is not mixed up with a
 * test's own input. The last test needs neither folder and checks the JSON form of the request and
 * response.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "ZyvOCRHelper/protocol/file_helpers.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/protocol/page_rendering.h"
#include "ZyvOCRHelper/protocol/render_command.h"
#include "platform/imageio/image_source.h"
#include "platform/imageio/testing/image_fixture.h"
#include "platform/pdfkit/testing/pdf_fixture.h"
#include "platform/pdfkit/tests/orientation_probe.h"
#include "tests/support/fixtures.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

using platform::imageio::ImageSource;
using platform::pdfkit::testing::FixturePage;
using platform::pdfkit::testing::makePdf;

// Temporary files go to a private folder so a test can see every file left behind.
class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    // Copied before setenv, which may invalidate the returned string. oldTmp_ stays empty when the
    // variable was not set, which tells TearDown to unset it instead of restoring a value.
    if (old != nullptr) oldTmp_ = old;
    setenv("TMPDIR", tmp_.path().c_str(), 1);
  }
  void TearDown() override {
    if (oldTmp_) setenv("TMPDIR", oldTmp_->c_str(), 1);
    else unsetenv("TMPDIR");
  }
  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    auto path = files_ / name;
    testing::writeFile(path, bytes);
    return path;
  }
  // Counts the direct entries of tmp_, with a fresh iterator for each call; the {} is the end
  // iterator.
  std::size_t temporaryFiles() const {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(tmp_.path()), {}));
  }
  testing::ScratchDir files_;
  testing::ScratchDir tmp_;
  std::optional<std::string> oldTmp_;
};

// The rotation here is the page's own, stored in the PDF, and is separate from the rotation a
// request asks for.
FixturePage letterPage(int rotate = 0) {
  FixturePage p;
  p.rotate = rotate;
  p.content = platform::pdfkit::testing::filledRect(72, 72, 100, 100);
  return p;
}

TEST_F(RenderTest, PdfPageSizesFollowTheLongEdgeOrTheBackingScale) {
  const auto letter = write("letter.pdf", makePdf({letterPage()}));
  const auto turned = write("turned.pdf", makePdf({letterPage(90)}));
  struct Case {
    std::filesystem::path file;
    std::optional<double> maxLongEdge;
    double width, height;  // answered, in points
    std::int64_t pixelsWide, pixelsHigh;
    double dpi;
    std::optional<double> rotation = std::nullopt;
  };
  // With a positive long edge, one pixel is one point: 612 x 792 scaled to 1000 gives 612 * 1000 /
  // 792 = 772.7, answered as 773. Without one, or with zero or less, the page keeps its size in
  // points and gets two pixels for each, so 1224 x 1584 at 144 dpi. Fractions of a degree are cut
  // off and not rounded: 90.7 turns the page by 90, but 89.9 becomes 89, which is no quarter turn
  // and leaves the page upright.
  const Case cases[] = {
      {letter, 1000, 773, 1000, 773, 1000, 72},
      {letter, std::nullopt, 612, 792, 1224, 1584, 144},
      {letter, 0, 612, 792, 1224, 1584, 144},
      {letter, -5, 612, 792, 1224, 1584, 144},
      {turned, std::nullopt, 792, 612, 1584, 1224, 144},
      {turned, 1000, 1000, 773, 1000, 773, 72},
      // The extra rotation adds to the page's own, in whole degrees.
      {turned, std::nullopt, 612, 792, 1224, 1584, 144, 90},
      {letter, std::nullopt, 792, 612, 1584, 1224, 144, -90},
      {letter, 1000, 1000, 773, 1000, 773, 72, 90.7},
      {letter, 1000, 773, 1000, 773, 1000, 72, 89.9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.filename().string() + " " + (c.maxLongEdge ? std::to_string(*c.maxLongEdge) : "none") + " " +
                 std::to_string(c.rotation.value_or(0)));
    RenderRequest request;
    request.path = c.file.string();
    request.maxLongEdge = c.maxLongEdge;
    request.rotation = c.rotation;
    const RenderResponse response = render(request);
    EXPECT_EQ(response.width, c.width);
    EXPECT_EQ(response.height, c.height);
    // The answer repeats the rotation exactly as requested, so 90.7 stays 90.7, and it leaves out
    // the page's own rotation.
    EXPECT_EQ(response.rotation, c.rotation.value_or(0));
    // The written file is opened again, so its pixel size and density are checked apart from the
    // numbers in the response.
    const auto png = ImageSource::open(response.path);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->properties()->pixelWidth, c.pixelsWide);
    EXPECT_EQ(png->properties()->pixelHeight, c.pixelsHigh);
    // PNG stores density in whole pixels per metre, so the value cannot be exact: 72 dpi is
    // 2834.6, stored as 2835, which reads back as about 72.009.
    EXPECT_NEAR(*png->properties()->dpiWidth, c.dpi, 0.01);
  }
}

TEST_F(RenderTest, TemporaryPngIsPrivateAndNamedForUs) {
  RenderRequest request;
  request.path = write("letter.pdf", makePdf({letterPage()})).string();
  request.maxLongEdge = 100;
  const std::filesystem::path png = render(request).path;
  EXPECT_EQ(png.parent_path(), tmp_.path());
  EXPECT_EQ(png.filename().string().rfind("zyvocr-", 0), 0u);
  EXPECT_EQ(png.extension(), ".png");
  // Seven characters of prefix, 36 in between and four for ".png", 47 in all.
  EXPECT_EQ(png.filename().string().size(), std::string("zyvocr-").size() + 36 + 4);
  struct stat st {};
  ASSERT_EQ(stat(png.c_str(), &st), 0);
  // The mask drops the file type bits; what remains must let the owner read and write and give
  // group and others nothing.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A temporary folder that cannot take the PNG (here: past the file-size limit, as on a full disk)
// is reported as the file system's error naming the file, and the partial file is removed.
TEST_F(RenderTest, AFullTemporaryFolderIsTheFileSystemsError) {
  RenderRequest request;
  request.path = write("letter.pdf", makePdf({letterPage()})).string();
  // Large enough that the PNG cannot fit into the 1000 bytes allowed below.
  request.maxLongEdge = 2000;
  std::string message;
  {
    // Confined to this block so that the limit object is gone before the checks run and print.
    const testing::FileSizeLimit limit(1000);
    message = testing::errorOf([&] { render(request); });
  }
  // The middle of the file name differs from run to run, so only the two ends of the message can
  // be compared.
  EXPECT_TRUE(message.starts_with("The file \u201Czyvocr-")) << message;
  EXPECT_TRUE(message.ends_with(".png\u201D couldn\u2019t be saved.")) << message;
  EXPECT_EQ(temporaryFiles(), 0u);
}

// Pages turn clockwise (like /Rotate); image files turn counter-clockwise.
TEST_F(RenderTest, RotationDirectionDependsOnTheKindOfDocument) {
  FixturePage page;
  // The box starts at (50, 80) and not at the origin, and the mark is drawn at the same offset. A
  // renderer that ignored the offset would move the mark. The page measures 250 - 50 = 200 by 380
  // - 80 = 300 points.
  page.mediaBox[0] = 50;
  page.mediaBox[1] = 80;
  page.mediaBox[2] = 250;
  page.mediaBox[3] = 380;
  page.content = platform::pdfkit::testing::orientationMark(50, 80, 200, 300);
  const auto pdf = write("mark.pdf", makePdf({page}));
  const auto png = write("mark.png", platform::imageio::testing::pngBytes(platform::imageio::testing::markBitmap(64, 96)));
  // Indexed by quarter turns. The big mark starts at the top left; one turn clockwise takes it to
  // the top right, one counter-clockwise to the bottom left. Entries 1 and 3 are therefore swapped
  // between the tables, while 0 and 2 agree because direction makes no difference there.
  const char* clockwise[4] = {"big@TL small@BL", "big@TR small@TL", "big@BR small@TR", "big@BL small@BR"};
  const char* counterClockwise[4] = {"big@TL small@BL", "big@BL small@BR", "big@BR small@TR", "big@TR small@TL"};
  for (int turn = 0; turn < 4; ++turn) {
    SCOPED_TRACE(turn * 90);
    const Image pdfImage = renderPdfPage(pdf.string(), 0, turn * 90.0, 300);
    EXPECT_EQ(platform::testing::markLayout(*pdfImage.bitmap()), clockwise[turn]);
    const Image image = renderImage(png.string(), turn * 90.0, std::nullopt, false);
    EXPECT_EQ(platform::testing::markLayout(*image.bitmap()), counterClockwise[turn]);
    // An odd number of quarter turns swaps the sides, so 64 x 96 becomes 96 wide.
    EXPECT_EQ(image.bitmap()->width(), turn % 2 == 0 ? 64 : 96);
  }
}

TEST_F(RenderTest, ExifOrientedJpegsComeOutUpright) {
  const auto upright = platform::imageio::testing::markBitmap(64, 96);
  // EXIF defines the orientations 1 to 8; from 5 on the stored sides are swapped, so a reader that
  // ignored the tag would answer 96 x 64.
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE(o);
    // The pixels are rearranged so that applying tag o restores the upright picture. That is why
    // the expectations below are the same for all eight values.
    const auto stored = platform::imageio::testing::storedForOrientation(upright, o);
    const auto jpeg = platform::imageio::encodeJpeg(stored, 0.95, platform::imageio::Density{144, 144});
    const auto path = write("o" + std::to_string(o) + ".jpg", platform::imageio::testing::withExifOrientation(*jpeg, o));
    const Image image = renderImage(path.string(), 0, std::nullopt, false);
    EXPECT_EQ(image.bitmap()->width(), 64);
    EXPECT_EQ(image.bitmap()->height(), 96);
    EXPECT_EQ(image.size().width, 32);  // 144 dpi: two pixels per point
    EXPECT_EQ(image.size().height, 48);
    EXPECT_EQ(platform::testing::markLayout(*image.bitmap()), "big@TL small@BL");
  }
}

TEST_F(RenderTest, SharedOrientationFixturesComeOutUpright) {
  const Image rectangle = renderImage(testing::testData("pillow/orientation_rectangle.jpg").string(), 0,
                                      std::nullopt, false);
  // One pixel by two is enough to show a missed quarter turn, which would answer two by one.
  EXPECT_EQ(rectangle.bitmap()->width(), 1);
  EXPECT_EQ(rectangle.bitmap()->height(), 2);
  const Image reference = renderImage(testing::testData("pillow/g4_orientation_1.tif").string(), 0, std::nullopt, false);
  for (const char* name : {"pillow/g4_orientation_3.tif", "pillow/g4_orientation_6.tif", "pillow/g4_orientation_8.tif"}) {
    SCOPED_TRACE(name);
    const Image image = renderImage(testing::testData(name).string(), 0, std::nullopt, false);
    // These must stop the test on a mismatch, because the loop below reads pixels up to exactly
    // these sizes.
    ASSERT_EQ(image.bitmap()->width(), 590);
    ASSERT_EQ(image.bitmap()->height(), 88);
    int differing = 0;
    for (int y = 0; y < 88; ++y) {
      for (int x = 0; x < 590; ++x) differing += image.bitmap()->pixel(x, y)[0] != reference.bitmap()->pixel(x, y)[0];
    }
    // Allows a little under one percent: 590 * 88 is 51920 pixels, so at most 518 may differ in
    // their first channel.
    EXPECT_LT(differing, 590 * 88 / 100);
  }
}

TEST_F(RenderTest, BadInputsFailWithTheirMessageAndLeaveNothingBehind) {
  const auto letter = write("letter.pdf", makePdf({letterPage()}));
  // A valid PDF without pages: it opens, so the error is about page 1 and not about an invalid
  // file.
  const auto empty = write("empty.pdf", makePdf({}));
  const auto text = write("notes.pdf", "These are notes, not a PDF.\n");
  const std::string png = platform::imageio::testing::pngBytes(platform::imageio::testing::markBitmap(200, 200));
  // Half of the bytes keeps the PNG header intact, so the file still looks like a picture at first
  // and fails only once its data runs out.
  const auto truncated = write("cut.png", png.substr(0, png.size() / 2));
  std::string huge = png;
  // Big-endian 0x000186A0, which is 100000. A PNG keeps its width at byte 16 and its height at
  // byte 20, so both sides become 100000 while the pixel data stays that of a 200 x 200 picture.
  const char side[4] = {0, 1, static_cast<char>(0x86), static_cast<char>(0xA0)};
  huge.replace(16, 4, side, 4).replace(20, 4, side, 4);
  const auto absurd = write("huge.png", huge);
  // The name decides how a file is read, so PDF bytes under a .png name go to the image reader and
  // fail there.
  const auto renamedPdf = write("page.png", makePdf({letterPage()}));
  const auto folder = files_ / "folder.png";
  std::filesystem::create_directory(folder);
  const std::string missing = (files_ / "missing.pdf").string();
  const auto mark = write("mark.png", png);
  // 200 x 200 inches: at its own size (two pixels per point) no bitmap can hold it.
  FixturePage posterPage;
  // 14400 points are 200 inches. Two pixels per point give 28800 x 28800, or 829440000 pixels,
  // about three times the limit.
  posterPage.mediaBox[2] = posterPage.mediaBox[3] = 14400;
  const auto poster = write("poster.pdf", makePdf({posterPage}));
  // Pipes in a file's place: opening one for reading would wait for a writer forever.
  const auto fifoPdf = files_ / "pipe.pdf";
  const auto fifoPng = files_ / "pipe.png";
  ASSERT_EQ(::mkfifo(fifoPdf.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(fifoPng.c_str(), 0600), 0);
  // A NUL byte must not select the shorter path before it, which holds a readable document.
  const std::string nulPdf = letter.string() + std::string(1, '\0') + "/x.pdf";
  const std::string nulPng = mark.string() + std::string(1, '\0') + "/x.png";
  // The caller puts the page's size in front, so this text starts with the unit.
  const std::string limit = " pixels the page is larger than the limit of 268435456 pixels.";

  struct Case {
    std::string path;
    std::optional<std::string> kind;
    std::optional<std::int64_t> pageIndex;
    std::optional<double> maxLongEdge;
    std::string message;
  };
  // Messages count pages from 1, so index 1 is "page 2" and -1 is "page 0". INT64_MAX must read
  // 9223372036854775808, which does not fit a signed 64-bit integer, so the addition may not be
  // done in one. An edge of 1e12 has to be refused while the size is still far beyond any bitmap's
  // range. The row with kind "PDF" shows that a given kind overrides the extension and that
  // capitals do not select the PDF reader.
  const Case cases[] = {
      {missing, std::nullopt, std::nullopt, std::nullopt, "PDF file invalid: " + missing + "."},
      {(files_ / "missing.png").string(), std::nullopt, std::nullopt, std::nullopt,
       "Could not read image: " + (files_ / "missing.png").string() + "."},
      {text.string(), std::nullopt, std::nullopt, std::nullopt, "PDF file invalid: " + text.string() + "."},
      {empty.string(), std::nullopt, std::nullopt, std::nullopt, "No PDF page 1 of " + empty.string() + "."},
      {letter.string(), std::nullopt, 1, std::nullopt, "No PDF page 2 of " + letter.string() + "."},
      {letter.string(), std::nullopt, -1, std::nullopt, "No PDF page 0 of " + letter.string() + "."},
      {letter.string(), std::nullopt, INT64_MAX, std::nullopt,
       "No PDF page 9223372036854775808 of " + letter.string() + "."},
      {letter.string(), std::nullopt, 0, 1e12,
       "Could not render PDF page 1 of " + letter.string() + ": at 772727272727 \u00D7 1000000000000" + limit},
      {letter.string(), "PDF", std::nullopt, std::nullopt, "Could not read image: " + letter.string() + "."},
      {truncated.string(), std::nullopt, std::nullopt, std::nullopt, "Could not read image: " + truncated.string() + "."},
      {truncated.string(), std::nullopt, std::nullopt, 50.0, "Could not read image: " + truncated.string() + "."},
      {absurd.string(), std::nullopt, std::nullopt, 100.0,
       "Could not read image: " + absurd.string() +
           ": at 100000 \u00D7 100000 pixels the image is larger than the limit of 268435456 pixels."},
      {renamedPdf.string(), std::nullopt, std::nullopt, std::nullopt, "Could not read image: " + renamedPdf.string() + "."},
      {folder.string(), std::nullopt, std::nullopt, std::nullopt, "Could not read image: " + folder.string() + "."},
      {poster.string(), std::nullopt, std::nullopt, std::nullopt,
       "Could not render PDF page 1 of " + poster.string() + ": at 28800 \u00D7 28800" + limit},
      {fifoPdf.string(), std::nullopt, std::nullopt, std::nullopt, "PDF file invalid: " + fifoPdf.string() + "."},
      {fifoPng.string(), std::nullopt, std::nullopt, 100.0, "Could not read image: " + fifoPng.string() + "."},
      {nulPdf, std::nullopt, std::nullopt, std::nullopt, "PDF file invalid: " + nulPdf + "."},
      {nulPng, std::nullopt, std::nullopt, 100.0, "Could not read image: " + nulPng + "."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    RenderRequest request;
    request.path = c.path;
    request.kind = c.kind;
    request.pageIndex = c.pageIndex;
    request.maxLongEdge = c.maxLongEdge;
    try {
      render(request);
      // Reached only when render did not throw. An exception of another type is not caught below
      // and fails the test too.
      ADD_FAILURE() << "rendered";
    } catch (const HelperError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
    // Checked after every row, so a leftover file is blamed on the input that caused it.
    EXPECT_EQ(temporaryFiles(), 0u);
  }
}

TEST_F(RenderTest, EncryptedPdfIsInvalidWithoutItsPassword) {
  // Normalised first because the message quotes the path in that form, and the expected text is
  // compared exactly.
  const std::string path = normalizedURL(testing::testData("qpdf/enc-XI-R6,V5,U=view,O=master.pdf").string());
  RenderRequest request;
  request.path = path;
  try {
    render(request);
    ADD_FAILURE() << "rendered";
  } catch (const HelperError& e) {
    EXPECT_EQ(e.message(), "PDF file invalid: " + path + ".");
  }
  EXPECT_EQ(temporaryFiles(), 0u);
}

TEST_F(RenderTest, ImagesEnlargeOnlyWhenSettingsAllowIt) {
  const auto png = write("small.png", platform::imageio::testing::pngBytes(platform::imageio::testing::markBitmap(100, 50)));
  SettingsPayload allow;
  allow.localLlmAllowUpscaling = true;
  SettingsPayload refuse;
  refuse.localLlmAllowUpscaling = false;
  struct Case {
    std::optional<SettingsPayload> settings;
    double width;
  };
  // A 100 x 50 picture with a long edge of 300 grows to 300 only on explicit permission; missing
  // settings count as a refusal.
  for (const auto& c : {Case{std::nullopt, 100}, Case{refuse, 100}, Case{allow, 300}}) {
    RenderRequest request;
    request.path = png.string();
    request.maxLongEdge = 300;
    request.settings = c.settings;
    EXPECT_EQ(render(request).width, c.width);
  }

  // An edge beyond any bitmap: the picture at its own size when it may not grow, and the size
  // message of an oversized page when it may.
  RenderRequest huge;
  huge.path = png.string();
  huge.maxLongEdge = 20'000'000;
  huge.settings = refuse;
  EXPECT_EQ(render(huge).width, 100);
  // The same request now has to grow: the 2:1 picture would be 20000000 x 10000000 pixels, so it
  // fails on size instead of falling back to its own.
  huge.settings = allow;
  EXPECT_EQ(testing::errorOf([&] { render(huge); }),
            "Could not read image: " + png.string() +
                ": at 20000000 \u00D7 10000000 pixels the image is larger than the limit of 268435456 pixels.");
}

TEST(RenderRecords, RequestDecodesOptionalFieldsAndResponseRoundTrips) {
  // Only path is required; an empty object throws, and the other fields stay unset when absent.
  // The "~" is kept as written, so decoding does not expand it.
  const auto request = RenderRequest::fromJSON(base::json::parse(R"({"path":"~/a.pdf","pageIndex":2,"rotation":90.5})"));
  EXPECT_EQ(request.path, "~/a.pdf");
  EXPECT_EQ(request.pageIndex, 2);
  EXPECT_EQ(request.rotation, 90.5);
  EXPECT_FALSE(request.kind);
  EXPECT_FALSE(request.settings);
  EXPECT_THROW(RenderRequest::fromJSON(base::json::parse("{}")), base::json::DecodingError);
  const RenderResponse response{"/tmp/zyvocr-x.png", 773, 1000, 0};
  // Keys come out in alphabetical order, slashes are escaped and whole numbers have no fraction.
  // Code that compares the encoded text depends on all three.
  EXPECT_EQ(base::json::encode(response.toJSON()), R"({"height":1000,"path":"\/tmp\/zyvocr-x.png","rotation":0,"width":773})");
  EXPECT_EQ(RenderResponse::fromJSON(response.toJSON()), response);
}

}  // namespace
}  // namespace zyvocr
