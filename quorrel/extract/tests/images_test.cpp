/*
 * Checks how images drawn on a PDF page become JPEG or PNG files in memory, and how later copies
 * of an image are tied to the first. A helper collects a page's image references and extracts them
 * with a cache that the caller keeps across pages; the order of pages matters, because the earlier
 * one owns the bytes and later ones point to it. The tests use one real encrypted file and small
 * documents built on the fly, and decode the resulting PNGs to see that the right object was
 * rendered.
 */
#include "quorrel/extract/images.h"

#include <png.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdfium/pdfium.h"
#include "platform/imageio/encoders.h"
#include "quorrel/error/error.h"
#include "tests/support/picture_document.h"
#include "tests/support/testdata.h"

namespace quorrel::extract {
namespace {

using zyvocr::testing::FixturePage;
using zyvocr::testing::FixtureXObject;
using zyvocr::testing::jpegImage;
using zyvocr::testing::pictureDocument;
using zyvocr::testing::rawImage;

// The references are kept beside the results because extraction changes them, and a test checks
// what is left in them.
struct PageImages {
  std::vector<types::ImageRef> refs;  // after extraction
  ExtractedImages extracted;
};

// What the page driver does for one page with images on.
PageImages extractPage(const pdfium::Document& document, std::uint32_t pageNumber, ImageCache& cache) {
  // Page numbers here start at 1 and PDFium's at 0, so pageNumber must be at least 1.
  const pdfium::Page page = document.page(static_cast<int>(pageNumber - 1));
  PageImages result;
  result.refs = image_refs(page.image_objects(true, kMinImageSize, kMaxImagePageFraction).images, pageNumber);
  // The cache is the only state carried from one page to the next: with a fresh one per page no
  // repeat across pages could be found.
  result.extracted = extract_images(page, result.refs, pageNumber, cache);
  return result;
}

bool isJpegFile(const types::ByteBuffer& bytes) {
  const std::size_t n = bytes.size();
  // The length is tested first so that short input never reaches the indexing. A JPEG opens with
  // FF D8 and closes with FF D9, so a stream that lost its end is rejected.
  return n >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF && bytes[n - 2] == 0xFF &&
         bytes[n - 1] == 0xD9;
}

// The pixels of a PNG file as RGBA rows.
std::vector<std::uint8_t> decodePng(const types::ByteBuffer& png, std::uint32_t& width, std::uint32_t& height) {
  png_image image{};
  // libpng's simplified reader refuses an image whose version was not set beforehand.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  // Set after the header is read, which fills in the file's own format, and before PNG_IMAGE_SIZE,
  // which works out the buffer from it.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  width = image.width;
  height = image.height;
  return pixels;
}

std::string greyJpeg(int width, int height) {
  return *zyvocr::platform::imageio::encodeJpegSamples(
      width, height, 1,
      [width](int y, std::span<std::uint8_t> row) {
        // A gradient that differs between neighbouring pixels. At the 40 by 30 size used below the
        // largest value is 39 * 5 + 29 = 224, so it fits in a byte without wrapping.
        for (int x = 0; x < width; ++x) row[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(x * 5 + y);
      },
      0.8, std::nullopt);
}

// A real file: JPEG logos on two pages of an encrypted document, page 2 repeating one of page 1.
TEST(ImageExtraction, JpegStreamsPassThroughAndRepeatsShareTheFirstImagesBytes) {
  const auto library = pdfium::Library::init();
  const pdfium::Document document =
      library.load_document(zyvocr::testing::testData("qpdf/encrypted-with-images.pdf").string(), "");
  ImageCache cache;
  const PageImages first = extractPage(document, 1, cache);
  const PageImages second = extractPage(document, 2, cache);

  ASSERT_EQ(first.extracted.images.size(), 2U);
  EXPECT_EQ(first.extracted.failures, 0U);
  const types::ExtractedImage& large = first.extracted.images[0];
  const types::ExtractedImage& small = first.extracted.images[1];
  // Ids join the page number and a counter that starts at 1 on each page; the file name adds the
  // extension of the chosen format.
  EXPECT_EQ(large.id, "p1_1");
  EXPECT_EQ(large.name, "img_p1_1.jpg");
  EXPECT_EQ(std::pair(large.width, large.height), std::pair(555U, 600U));
  EXPECT_EQ(small.id, "p1_2");
  EXPECT_EQ(std::pair(small.width, small.height), std::pair(185U, 200U));
  for (const types::ExtractedImage& image : first.extracted.images) {
    EXPECT_EQ(image.format, "jpg");
    EXPECT_EQ(image.page, 1U);
    EXPECT_FALSE(image.duplicateOf);
    // Results are held in memory here, so there is no path and the bytes must be present.
    EXPECT_FALSE(image.path);
    ASSERT_TRUE(image.bytes);
    EXPECT_TRUE(isJpegFile(*image.bytes));
  }

  ASSERT_GE(second.extracted.images.size(), 1U);
  const types::ExtractedImage& repeat = second.extracted.images[0];
  EXPECT_EQ(repeat.id, "p2_1");
  EXPECT_EQ(repeat.name, "img_p2_1.jpg");
  EXPECT_EQ(repeat.duplicateOf, "p1_2");
  EXPECT_EQ(repeat.page, 2U);
  // Compares pointers and not contents: the repeat shares the first image's buffer and holds no
  // copy.
  EXPECT_EQ(repeat.bytes.get(), small.bytes.get());

  for (const PageImages* page : {&first, &second}) {
    for (const types::ImageRef& ref : page->refs) {
      // Once extraction is done, the stream bytes must be gone from the references; only the
      // results own image data.
      EXPECT_FALSE(ref.data) << ref.id;
      EXPECT_FALSE(ref.jpegData) << ref.id;
    }
  }
}

// Pages 2 and 5 draw the same stream: the later one repeats the PNG rendered for the first.
TEST(ImageExtraction, RepeatsAcrossPagesAreFoundByContent) {
  const auto library = pdfium::Library::init();
  const std::string grey(8 * 8, '\x40');
  std::vector<FixturePage> pages;
  std::vector<FixtureXObject> images;
  // Pages 2 and 5 get the grey fill, while the others are filled with their own page number and so
  // match nothing.
  for (int page = 1; page <= 5; ++page) {
    const std::string name = "Im" + std::to_string(page);
    const bool same = page == 2 || page == 5;
    pages.push_back(FixturePage("q 50 0 0 50 100 100 cm /" + name + " Do Q", {name}));
    images.push_back(rawImage(name, 8, 8, same ? grey : std::string(64, static_cast<char>(page))));
  }
  // Page 3 holds the same bytes read as another size: not a repeat.
  images[2] = rawImage("Im3", 16, 4, grey);
  const std::string pdf = pictureDocument(pages, images);
  const pdfium::Document document = library.load_document_from_bytes(pdf);
  ImageCache cache;
  std::vector<types::ExtractedImage> all;
  for (std::uint32_t page = 1; page <= 5; ++page) {
    PageImages extracted = extractPage(document, page, cache);
    EXPECT_EQ(extracted.extracted.failures, 0U);
    ASSERT_EQ(extracted.extracted.images.size(), 1U);
    all.push_back(std::move(extracted.extracted.images[0]));
  }
  EXPECT_EQ(all[1].id, "p2_1");
  EXPECT_EQ(all[1].name, "img_p2_1.png");
  EXPECT_FALSE(all[1].duplicateOf);
  EXPECT_FALSE(all[2].duplicateOf);
  EXPECT_EQ(all[4].id, "p5_1");
  EXPECT_EQ(all[4].name, "img_p5_1.png");
  EXPECT_EQ(all[4].format, "png");
  // Page 3 came in between with the same bytes, yet the repeat is traced to page 2, where the size
  // matches as well.
  EXPECT_EQ(all[4].duplicateOf, "p2_1");
  EXPECT_EQ(all[4].bytes.get(), all[1].bytes.get());

  std::uint32_t width = 0, height = 0;
  const std::vector<std::uint8_t> pixels = decodePng(*all[1].bytes, width, height);
  ASSERT_FALSE(pixels.empty());
  // The grey level appears unchanged in the red channel, and the fourth byte is full opacity.
  EXPECT_EQ(pixels[0], 0x40);
  EXPECT_EQ(pixels[3], 0xFF);

  // When page 2 failed, its images are forgotten and page 5 is extracted anew.
  cache.remove_page(2);
  // Page 5 was extracted once before with this cache, but only as a repeat, and that does not make
  // it a repeat now.
  const PageImages again = extractPage(document, 5, cache);
  ASSERT_EQ(again.extracted.images.size(), 1U);
  EXPECT_FALSE(again.extracted.images[0].duplicateOf);
}

// A page whose first images are left out (too small, a background) still renders the right
// object for the third; a complete JPEG is kept as found, a cut one is rendered to PNG; an image
// beyond the bitmap pixel bound, in its pixels or in the box PDFium would draw it in, is counted,
// not drawn.
TEST(ImageExtraction, ChoosesJpegOrRenderingAndCountsFailures) {
  const auto library = pdfium::Library::init();
  const std::string jpeg = greyJpeg(40, 30);
  // Seven images are drawn in a fixed order that the indices below depend on. Huge has a modest
  // box but declares 20000 by 20000 pixels; Wide has only 2 by 2 pixels but a box 400000 units
  // across, so each breaks a different side of the bound.
  const std::string content =
      "q 10 0 0 10 5 5 cm /Small Do Q\n"
      "q 612 0 0 792 0 0 cm /Background Do Q\n"
      "q 60 0 0 60 100 600 cm /Third Do Q\n"
      "q 100 0 0 80 50 300 cm /Whole Do Q\n"
      "q 100 0 0 80 300 300 cm /Cut Do Q\n"
      "q 100 0 0 100 300 50 cm /Huge Do Q\n"
      "q 400000 0 0 700 0 40 cm /Wide Do Q\n";
  // Cut loses its last two bytes, the FF D9 end marker, and is otherwise the same stream as Whole.
  const std::string pdf = pictureDocument(
      {FixturePage(content, {"Small", "Background", "Third", "Whole", "Cut", "Huge", "Wide"})},
      {rawImage("Small", 2, 2, std::string(4, '\x10')), rawImage("Background", 2, 2, std::string(4, '\x20')),
       rawImage("Third", 2, 2, std::string(4, '\x90')), jpegImage("Whole", 40, 30, jpeg),
       jpegImage("Cut", 40, 30, jpeg.substr(0, jpeg.size() - 2)), rawImage("Huge", 20000, 20000, std::string(4, '\0')),
       rawImage("Wide", 2, 2, std::string(4, '\0'))});
  const pdfium::Document document = library.load_document_from_bytes(pdf);
  ImageCache cache;
  const PageImages page = extractPage(document, 1, cache);
  ASSERT_EQ(page.refs.size(), 5U);
  // The index counts the skipped images too. With the position in the filtered list, 0, the
  // renderer would pick Small, whose pixels are 0x10 and not the 0x90 checked below.
  EXPECT_EQ(page.refs[0].objectIndex, 2U);
  EXPECT_EQ(page.refs[1].format, "jpg");
  EXPECT_EQ(page.refs[2].format, "png");
  EXPECT_EQ(page.refs[3].pixelWidth, 20000U);

  // Huge and Wide. Both still have references, so the five references split into three images and
  // two failures.
  EXPECT_EQ(page.extracted.failures, 2U);
  ASSERT_EQ(page.extracted.images.size(), 3U);
  const types::ExtractedImage& third = page.extracted.images[0];
  // Numbering covers only the references that were kept, so the third image drawn is the page's
  // first.
  EXPECT_EQ(third.id, "p1_1");
  EXPECT_EQ(third.format, "png");
  std::uint32_t width = 0, height = 0;
  const std::vector<std::uint8_t> pixels = decodePng(*third.bytes, width, height);
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(pixels[0], 0x90);

  const types::ExtractedImage& whole = page.extracted.images[1];
  EXPECT_EQ(whole.name, "img_p1_2.jpg");
  // Byte for byte the original stream: a complete JPEG is not encoded a second time.
  EXPECT_EQ(*whole.bytes, types::ByteBuffer(jpeg.begin(), jpeg.end()));
  const types::ExtractedImage& cut = page.extracted.images[2];
  EXPECT_EQ(cut.name, "img_p1_3.png");
  EXPECT_EQ(cut.width, 40U);  // the reference's pixel size, whatever the rendering's
  EXPECT_FALSE(decodePng(*cut.bytes, width, height).empty());
}

TEST(ImageExtraction, EncodingFailuresAreImageErrors) {
  // Sixteen bytes, four channels for each of 2 by 2 pixels.
  const std::vector<std::uint8_t> pixels(4 * 2 * 2, 0x7F);
  const types::ByteBuffer png = encode_png(pixels, 2, 2);
  // The colour type follows 8 bytes of signature, 8 of chunk length and name, 8 of width and
  // height, and 1 of bit depth, which puts it at index 25.
  EXPECT_EQ(png[25], 6);  // RGBA
  try {
    // A 3 by 2 image would need 24 bytes and only 16 are given; the encoder must throw before it
    // reads past the end.
    encode_png(pixels, 3, 2);
    FAIL() << "pixels that do not fit the size are no image";
  } catch (const error::QuorrelError& failure) {
    EXPECT_EQ(failure.kind(), error::QuorrelError::Kind::Image);
    // rfind with position 0 can only match at the very start, so this tests the prefix of the
    // message.
    EXPECT_EQ(std::string(failure.what()).rfind("image error: ", 0), 0U) << failure.what();
  }
}

}  // namespace
}  // namespace quorrel::extract
