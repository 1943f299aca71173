// Page images: a raster that is exactly grey or black-and-white must shrink to grey or one bit
// without losing a pixel, the JPEG 2000 form must be lossless and readable by other PDF readers,
// and JPEG must win only when strictly smaller and allowed.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ZyvOCRHelper/pdf-writer/page_image_encoding.h"
#include "ZyvOCRHelper/pdf-writer/pdf_syntax.h"
#include "ZyvOCRHelper/pdf-writer/tests/pdf_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace {

namespace encoding = zyvocr::ZyvOCRPdfRasterEncoding;
using encoding::Raster;
using zyvocr::ZyvOCRPdfSyntax::Value;
using zyvocr::testing::runProgram;

// An opaque RGBA raster whose pixel (x, y) (top row first) comes from `colour`.
template <typename Colour>
Raster rgba(int width, int height, Colour colour) {
  Raster raster;
  raster.width = width;
  raster.height = height;
  raster.samples.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::array<std::uint8_t, 4> pixel = colour(x, y);
      std::copy(pixel.begin(), pixel.end(), raster.samples.begin() + (static_cast<std::ptrdiff_t>(y) * width + x) * 4);
    }
  }
  return raster;
}

std::array<std::uint8_t, 4> grey(std::uint8_t value) { return {value, value, value, 255}; }

// A one-page PDF drawing the encoded image over the whole page, one point per pixel.
std::string imageDocument(const encoding::Result& result) {
  zyvocr::pdf_writer::testing::PdfFixtureBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(result.width) + " " +
                    std::to_string(result.height) + "] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>");
  const std::string content = "q " + std::to_string(result.width) + " 0 0 " + std::to_string(result.height) + " 0 0 cm /Im0 Do Q";
  pdf.stream(4, "", content);
  const auto entries = [](const Value::Dictionary& dictionary) {
    std::string text;
    for (const auto& [key, value] : dictionary) text += "/" + key + " " + zyvocr::ZyvOCRPdfSyntax::serialize(value) + " ";
    return text;
  };
  std::optional<zyvocr::ZyvOCRPdfSyntax::Reference> mask;
  if (result.softMask) mask = zyvocr::ZyvOCRPdfSyntax::Reference{6, 0};
  pdf.stream(5, entries(result.imageDictionary(mask)), result.data);
  if (result.softMask) pdf.stream(6, entries(result.softMaskDictionary()), *result.softMask);
  return pdf.build();
}

// The image as poppler extracts it (PNM bytes after the header).
std::string extracted(const std::filesystem::path& pdf, const zyvocr::testing::ScratchDir& scratch) {
  const auto list = runProgram("pdfimages", {"-list", pdf.string()});
  EXPECT_EQ(list.exitStatus, 0) << list.stdoutText << list.stderrText;
  const auto run = runProgram("pdfimages", {pdf.string(), (scratch / "img").string()});
  EXPECT_EQ(run.exitStatus, 0) << run.stdoutText << run.stderrText;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
    if (entry.path().filename().string().starts_with("img")) {
      std::string bytes = zyvocr::testing::readFile(entry.path());
      // Skip the magic, width, height and (for grey and colour) maximum value lines.
      const int lines = bytes.starts_with("P4") ? 2 : 3;
      std::size_t at = 0;
      for (int line = 0; line < lines; ++line) at = bytes.find('\n', at) + 1;
      return bytes.substr(at);
    }
  }
  return {};
}

TEST(RasterEncoding, ReducesExactlyGreyRastersAndKeepsOthers) {
  struct Case {
    const char* note;
    Raster raster;
    Raster::ColorModel model;
    int bits;
    int components;
    bool softMask = false;
  };
  const std::vector<Case> cases{
      {"black text on white", rgba(21, 9, [](int x, int y) { return grey((x + y) % 3 == 0 ? 0 : 255); }),
       Raster::ColorModel::monochrome, 1, 1},
      {"neutral grey", rgba(16, 16, [](int x, int y) { return grey(static_cast<std::uint8_t>(x * 16 + y)); }),
       Raster::ColorModel::monochrome, 8, 1},
      {"one coloured pixel", rgba(8, 8, [](int x, int y) { return x == 3 && y == 4 ? std::array<std::uint8_t, 4>{200, 10, 10, 255} : grey(255); }),
       Raster::ColorModel::rgb, 8, 3},
      {"one translucent pixel", rgba(8, 8, [](int x, int) { return x == 0 ? std::array<std::uint8_t, 4>{0, 0, 0, 128} : grey(255); }),
       Raster::ColorModel::rgb, 8, 3, true},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.note);
    const auto reduced = encoding::exactGrayImage(item.raster);
    EXPECT_EQ(reduced.has_value(), item.model == Raster::ColorModel::monochrome);
    if (reduced) {
      EXPECT_EQ(reduced->bitsPerComponent, item.bits);
    }
    const auto result = encoding::encode(item.raster, false, 0.5);
    EXPECT_FALSE(result.isJPEG);
    EXPECT_EQ(result.components, item.components);
    EXPECT_EQ(result.softMask.has_value(), item.softMask);
    EXPECT_EQ(result.bitsPerComponent, item.bits);
    EXPECT_EQ(result.byteCount, static_cast<std::int64_t>(result.data.size()));
    if (item.bits == 8) {
      EXPECT_EQ(result.format, encoding::Result::Format::jpeg2000);
      EXPECT_EQ(result.data.substr(4, 8), std::string("jP  \r\n\x87\n"));  // a JP2 file
    } else {
      EXPECT_TRUE(result.format == encoding::Result::Format::flate ||
                  result.format == encoding::Result::Format::ccittGroup4);
    }
  }
  // The bits of a bi-level reduction: set bits are white, first pixel in the high bit, spare bits 0.
  const auto bits = encoding::exactGrayImage(rgba(10, 1, [](int x, int) { return grey(x == 1 || x == 9 ? 255 : 0); }));
  ASSERT_TRUE(bits);
  EXPECT_EQ(bits->samples, (std::vector<std::uint8_t>{0x40, 0x40}));
}

TEST(RasterEncoding, LargeRastersAreNotReduced) {
  const Raster huge = rgba(4097, 4096, [](int, int) { return grey(255); });
  EXPECT_FALSE(encoding::exactGrayImage(huge));
}

TEST(RasterEncoding, JpegOnlyWhenAllowedAndStrictlySmaller) {
  std::mt19937 random(7);
  const Raster photo = rgba(64, 64, [&random](int, int) {
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                                       static_cast<std::uint8_t>(random()), 255};
  });
  EXPECT_FALSE(encoding::encode(photo, false, 0.3).isJPEG);
  const auto lossy = encoding::encode(photo, true, 0.3);
  EXPECT_TRUE(lossy.isJPEG);
  EXPECT_EQ(lossy.data.substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(lossy.imageDictionary().at("ColorSpace"), Value::makeName("DeviceRGB"));
  // Out-of-range qualities are clamped, never an error.
  EXPECT_NO_THROW(encoding::encode(photo, true, 1.5));
  EXPECT_NO_THROW(encoding::encode(photo, true, -0.3));
  EXPECT_NO_THROW(encoding::encode(photo, true, std::numeric_limits<double>::quiet_NaN()));
  // A one-bit page is far smaller as JPEG 2000 than as any JPEG.
  const Raster text = rgba(200, 100, [](int x, int y) { return grey((x / 4 + y / 4) % 2 == 0 ? 0 : 255); });
  EXPECT_FALSE(encoding::encode(text, true, 1.5).isJPEG);
}

TEST(RasterEncoding, RefusesABadRaster) {
  Raster broken = rgba(4, 4, [](int, int) { return grey(0); });
  broken.samples.pop_back();
  EXPECT_THROW(encoding::encode(broken, false, 1), encoding::Failure);
}

TEST(RasterEncoding, JpegTwoThousandIsLosslessInPoppler) {
  struct Case {
    const char* note;
    Raster raster;
    std::string expected;  // the decoded samples poppler gives back
  };
  std::mt19937 random(11);
  Raster colour = rgba(13, 7, [&random](int, int) {
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                                       static_cast<std::uint8_t>(random()), 255};
  });
  std::string rgb;
  for (std::size_t index = 0; index < colour.samples.size(); index += 4) {
    rgb.append(reinterpret_cast<const char*>(colour.samples.data() + index), 3);
  }
  Raster greyRaster = rgba(13, 7, [](int x, int y) { return grey(static_cast<std::uint8_t>(x * 19 + y * 3)); });
  std::string greyBytes;
  for (std::size_t index = 0; index < greyRaster.samples.size(); index += 4) greyBytes.push_back(static_cast<char>(greyRaster.samples[index]));
  const std::vector<Case> cases{{"colour", colour, rgb}, {"grey", greyRaster, greyBytes}};
  for (const auto& item : cases) {
    SCOPED_TRACE(item.note);
    zyvocr::testing::ScratchDir scratch;
    const auto path = scratch / "page.pdf";
    zyvocr::testing::writeFile(path, imageDocument(encoding::encode(item.raster, false, 1)));
    std::string samples = extracted(path, scratch);
    if (samples.size() == item.expected.size() * 3) {  // grey comes back as RGB triples
      std::string single;
      for (std::size_t index = 0; index < samples.size(); index += 3) single.push_back(samples[index]);
      samples = single;
    }
    EXPECT_EQ(samples, item.expected);
  }
}

// The page of one encoded image as poppler draws it in grey at one pixel a point, rows top first.
std::string renderedGrey(const encoding::Result& result) {
  zyvocr::testing::ScratchDir scratch;
  const auto path = scratch / "page.pdf";
  zyvocr::testing::writeFile(path, imageDocument(result));
  const auto render = runProgram("pdftoppm", {"-gray", "-r", "72", path.string(), (scratch / "render").string()});
  EXPECT_EQ(render.exitStatus, 0) << render.stdoutText << render.stderrText;
  std::string pgm;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
    if (entry.path().extension() == ".pgm") pgm = zyvocr::testing::readFile(entry.path());
  }
  const std::string header = "P5\n" + std::to_string(result.width) + " " + std::to_string(result.height) + "\n255\n";
  EXPECT_TRUE(pgm.starts_with(header)) << pgm.substr(0, 20);
  return pgm.size() > header.size() ? pgm.substr(header.size()) : std::string();
}

TEST(RasterEncoding, BilevelPageRendersInPoppler) {
  const Raster text = rgba(40, 20, [](int x, int y) { return grey(x < 20 && y < 10 ? 0 : 255); });
  const auto result = encoding::encode(text, false, 1);
  ASSERT_EQ(result.bitsPerComponent, 1);
  const std::string pixels = renderedGrey(result);
  ASSERT_EQ(pixels.size(), 40U * 20U);
  EXPECT_EQ(static_cast<unsigned char>(pixels[5 * 40 + 5]), 0);      // top-left quarter is black
  EXPECT_EQ(static_cast<unsigned char>(pixels[15 * 40 + 30]), 255);  // the rest white
  EXPECT_EQ(static_cast<unsigned char>(pixels[5 * 40 + 30]), 255);
}

// Transparency travels as a soft mask beside the JPEG 2000 data, which poppler draws; alpha inside
// the JPEG 2000 data it ignores, and the clear half would come out black.
TEST(RasterEncoding, TransparentPixelsStayClearInPoppler) {
  const Raster half = rgba(40, 20, [](int x, int) {
    return x < 20 ? std::array<std::uint8_t, 4>{0, 0, 0, 255} : std::array<std::uint8_t, 4>{0, 0, 0, 0};
  });
  const auto result = encoding::encode(half, false, 1);
  ASSERT_EQ(result.format, encoding::Result::Format::jpeg2000);
  ASSERT_TRUE(result.softMask);
  EXPECT_EQ(result.imageDictionary(zyvocr::ZyvOCRPdfSyntax::Reference{6, 0}).count("SMaskInData"), 0U);
  EXPECT_THROW(result.imageDictionary(), encoding::Failure);
  const std::string pixels = renderedGrey(result);
  ASSERT_EQ(pixels.size(), 40U * 20U);
  EXPECT_EQ(static_cast<unsigned char>(pixels[10 * 40 + 5]), 0);
  EXPECT_EQ(static_cast<unsigned char>(pixels[10 * 40 + 30]), 255);
}

}  // namespace
