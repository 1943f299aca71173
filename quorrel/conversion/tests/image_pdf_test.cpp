// Images made into one-page PDFs: page size from the stated resolution, JPEG bytes kept, pixels
// stored as Flate RGB with a soft mask exactly for images with alpha, and bad input refused with
// nothing left behind.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "pdfium/library.h"
#include "quorrel/conversion/conversion.h"
#include "quorrel/error/error.h"
#include "quorrel/parser/quorrel.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/testdata.h"

namespace quorrel::conversion {
namespace {

// Found from the source tree, so the tests do not depend on the directory they are started in.
std::filesystem::path fixture(const std::string& name) {
  return zyvocr::testing::sourceDir() / "quorrel/conversion/tests/data" / name;
}

// High byte first, the order PNG uses: 1500 becomes 00 00 05 DC.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The length counts the data alone, while the CRC covers type and data together. Mixing these up
// would make a decoder reject the chunk before the test reaches what it wants to check.
std::string chunk(const std::string& type, const std::string& data) {
  const std::string body = type + data;
  const auto crc = static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  return be32(static_cast<std::uint32_t>(data.size())) + body + be32(crc);
}

// compressBound gives the worst-case size; compress2 then sets `size` to what it really wrote, and
// the string is cut to that.
std::string zlib(const std::string& bytes) {
  uLongf size = compressBound(bytes.size());
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 6);
  out.resize(size);
  return out;
}

// `expected` is the room given to the output. A stream that holds more fails with a zlib error,
// and one that holds less returns a shorter string, so a comparison with the full pixels catches
// both.
std::string inflate_all(const std::string& bytes, std::size_t expected) {
  std::string out(expected, '\0');
  uLongf size = expected;
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                       bytes.size()),
            Z_OK);
  out.resize(size);
  return out;
}

// A PNG of 8-bit samples (`pixel` gives each pixel's samples), with extra chunks before IDAT.
std::string png(std::uint32_t width, std::uint32_t height, int colour_type, const std::string& before_idat,
                const std::function<std::string(std::uint32_t, std::uint32_t)>& pixel) {
  std::string rows;
  for (std::uint32_t y = 0; y < height; ++y) {
    // Each PNG row begins with a filter byte; 0 means the samples are stored as they are.
    rows += '\0';
    for (std::uint32_t x = 0; x < width; ++x) rows += pixel(x, y);
  }
  // Bit depth 8, the colour type, then zeros for compression, filter and interlace. `pixel` must
  // return as many bytes as the colour type has samples: one for 0 (grey) and 3 (palette), two for
  // 4 (grey with alpha), three for 2 (RGB), four for 6 (RGBA).
  const std::string header = be32(width) + be32(height) + std::string{8, static_cast<char>(colour_type), 0, 0, 0};
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + before_idat + chunk("IDAT", zlib(rows)) +
         chunk("IEND", "");
}

std::string rgb_png(std::uint32_t width, std::uint32_t height, const std::string& before_idat = "") {
  return png(width, height, 2, before_idat, [](auto, auto) { return std::string("\x10\x20\x30"); });
}

// Image object 2's stream, by its /Length.
std::string image_stream(const std::string& pdf, int object = 2) {
  // The leading newline keeps a search for object 2 from matching the end of "12 0 obj".
  const std::string head = "\n" + std::to_string(object) + " 0 obj\n";
  const std::size_t at = pdf.find(head);
  EXPECT_NE(at, std::string::npos) << object;
  std::smatch match;
  const std::string dictionary = pdf.substr(at, pdf.find(">>\n", at) - at);
  EXPECT_TRUE(std::regex_search(dictionary, match, std::regex(R"(/Length (\d+))")));
  // Skips the seven characters of "stream\n".
  const std::size_t start = pdf.find("stream\n", at) + 7;
  // Cut by the stated length and not by searching for "endstream", so a wrong /Length shows up as
  // wrong image data.
  return pdf.substr(start, std::stoul(match[1]));
}

// Every written PDF: a clean classic cross-reference table of 20-byte entries that qpdf finds
// sound, and one page that PDFium opens at the size of the MediaBox.
void expect_sound_pdf(const std::string& pdf, const std::string& width, const std::string& height) {
  // The last match is taken, since image data earlier in the file may hold the same bytes.
  // "startxref" cannot match because a newline must stand right before "xref".
  const std::size_t xref = pdf.rfind("\nxref\n");
  ASSERT_NE(xref, std::string::npos);
  std::istringstream lines(pdf.substr(xref + 1));
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  // The second line reads like "0 7"; dropping its first two characters leaves the number of
  // entries.
  const int count = std::stoi(line.substr(2));
  for (int i = 0; i < count; ++i) {
    ASSERT_TRUE(std::getline(lines, line));
    // Ten digits of offset, five of generation, a letter, two spaces and a two-byte line end make
    // 20. getline has taken off the newline, hence the + 1.
    EXPECT_EQ(line.size() + 1, 20u) << line;
    // Entry 0 heads the list of free objects and points at no object.
    if (i > 0) {
      // The ten-digit offset must lead exactly to the start of an "N 0 obj" line; being off by one
      // byte fails the match.
      const std::size_t offset = std::stoul(line.substr(0, 10));
      EXPECT_TRUE(std::regex_search(pdf.substr(offset, 12), std::regex(R"(^\d+ 0 obj\n)"))) << offset;
    }
  }
  EXPECT_NE(pdf.find("/MediaBox [0 0 " + width + " " + height + "]"), std::string::npos);

  zyvocr::testing::ScratchDir dir;
  zyvocr::testing::writeFile(dir / "out.pdf", pdf);
  // Needs qpdf installed at this path. It exits with 0 only if it has neither errors nor warnings
  // to report.
  const auto check = zyvocr::testing::runProgram("/usr/bin/qpdf", {"--check", (dir / "out.pdf").string()});
  EXPECT_EQ(check.exitStatus, 0) << check.stdoutText << check.stderrText;

  const auto library = quorrel::pdfium::Library::init();
  const auto document = library.load_document_from_bytes(pdf);
  ASSERT_EQ(document.page_count(), 1);
  const auto page = document.page(0);
  // The strings carry four decimals while the page size is a binary float, so the two are compared
  // with a tolerance.
  EXPECT_NEAR(page.width(), std::stof(width), 1e-3);
  EXPECT_NEAR(page.height(), std::stof(height), 1e-3);
}

// Rewrites the density fields of a JFIF header that starts right after the JPEG's opening marker:
// byte 13 is the unit, 14 and 15 the horizontal density, 16 and 17 the vertical one, high byte
// first. A density of 300 is written as 01 2C. The fixture must keep its JFIF segment first, or
// these offsets would hit other data.
std::string jpeg_with_jfif(int unit, int density) {
  std::string bytes = zyvocr::testing::readFile(fixture("rgb-72dpi.jpg"));
  bytes[13] = static_cast<char>(unit);
  for (std::size_t at : {14u, 16u}) {
    bytes[at] = static_cast<char>(density >> 8);
    bytes[at + 1] = static_cast<char>(density & 0xFF);
  }
  return bytes;
}

// Width and height are text because they are searched for in the MediaBox exactly as written, with
// four decimals.
struct ImageCase {
  std::string name;
  std::string file;  // its extension picks SVG rendering
  std::string bytes;
  std::string width, height;  // of the page, in points
  std::string image;          // what the image dictionary holds
  bool alpha = false;
};

TEST(ImageToPdf, Cases) {
  const std::string svg =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="100.2" height="50">)"
      R"(<rect width="100.2" height="50" fill="#ff0000" fill-opacity="0.5"/></svg>)";
  // A side in points is pixels * 72 / dpi: 1500 pixels at 150 dpi give 720. The JFIF cases have 8
  // pixels a side, so 72 dpi gives 8, and 28 dots per centimetre are 71.12 dpi, giving 8.0990. A
  // density without a unit, or of 1, falls back to 150 dpi and gives 3.84. The SVG's width of
  // 100.2 is rounded up to 101 pixels, which makes 48.48 points.
  const std::vector<ImageCase> cases{
      {"PNG without pHYs at 150 dpi", "a.png", rgb_png(1500, 1500), "720.0000", "720.0000",
       "/Width 1500 /Height 1500 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode", false},
      {"PNG pHYs without a unit", "a.png", rgb_png(15, 15, chunk("pHYs", be32(11811) + be32(11811) + '\0')), "7.2000",
       "7.2000", "/FlateDecode", false},
      {"JFIF 72 dpi", "a.jpg", zyvocr::testing::readFile(fixture("rgb-72dpi.jpg")), "8.0000", "8.0000",
       "/Width 8 /Height 8 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode", false},
      {"JFIF unit 0", "a.jpg", jpeg_with_jfif(0, 300), "3.8400", "3.8400", "/DCTDecode", false},
      {"JFIF density 1", "a.jpg", jpeg_with_jfif(1, 1), "3.8400", "3.8400", "/DCTDecode", false},
      {"JFIF dots per centimetre", "a.jpg", jpeg_with_jfif(2, 28), "8.0990", "8.0990", "/DCTDecode", false},
      // Adobe's CMYK is stored inverted: without the decode array it would show as a negative.
      {"CMYK JPEG", "a.jpg", zyvocr::testing::readFile(fixture("cmyk.jpg")), "3.8400", "3.8400",
       "/ColorSpace /DeviceCMYK /BitsPerComponent 8 /Decode [1 0 1 0 1 0 1 0] /Filter /DCTDecode", false},
      {"JPEG of two components", "a.jpg", zyvocr::testing::readFile(fixture("two-components.jpg")), "3.8400", "3.8400",
       "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode", false},
      {"RGBA PNG", "a.png", png(4, 2, 6, "", [](auto, auto) { return std::string("\x10\x20\x30\xff"); }), "1.9200",
       "0.9600", "/FlateDecode /Length", true},
      {"SVG", "a.SVG", svg, "48.4800", "24.0000", "/Width 101 /Height 50 /ColorSpace /DeviceRGB", true},
  };
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = image_pdf_bytes(prepare_image(c.file, c.bytes));
    // The image object comes straight after the header, which is why image_stream looks for object
    // 2 by default.
    EXPECT_EQ(pdf.rfind("%PDF-1.4\n2 0 obj\n", 0), 0u);
    EXPECT_NE(pdf.find(c.image), std::string::npos);
    EXPECT_EQ(pdf.find("/SMask 3 0 R") != std::string::npos, c.alpha);
    // A soft mask takes object number 3 and moves the later objects up by one. /Size also counts
    // entry 0, so it is one more than the highest number.
    EXPECT_NE(pdf.find(c.alpha ? "/Size 7 /Root 6 0 R" : "/Size 6 /Root 5 0 R"), std::string::npos);
    expect_sound_pdf(pdf, c.width, c.height);
    // A JPEG that is passed through must be stored byte for byte. The one with two components is
    // decoded and stored as Flate, so this check does not apply to it.
    if (pdf.find("/DCTDecode") != std::string::npos) {
      EXPECT_EQ(image_stream(pdf), c.bytes);
    }
  }
}

// The page of a Letter scan at 300 dpi keeps the JPEG as it is; the whole file is pinned.
TEST(ImageToPdf, LetterJpegMatchesGolden) {
  const std::string jpeg = zyvocr::testing::readFile(fixture("letter-300dpi.jpg"));
  const std::string pdf = image_pdf_bytes(prepare_image("scan.jpg", jpeg));
  // Compared byte for byte, so the writer's output must be the same on every run, and a deliberate
  // change to its layout needs a new golden file.
  EXPECT_EQ(pdf, zyvocr::testing::readFile(fixture("letter-300dpi.pdf")));
  EXPECT_EQ(image_stream(pdf), jpeg);
  expect_sound_pdf(pdf, "612.0000", "792.0000");
}

// Pixels as stored: grey becomes RGB, un-premultiplied SVG colour, a JPEG's first of two
// components as grey, and no EXIF turn.
TEST(ImageToPdf, PixelsAsStored) {
  // The three pixels are 0, 100 and 200. Each must come back three times: "d" is 100 and c8 is
  // 200.
  const std::string grey = png(3, 1, 0, "", [](std::uint32_t x, auto) { return std::string(1, char(x * 100)); });
  std::string pdf = image_pdf_bytes(prepare_image("g.png", grey));
  EXPECT_EQ(inflate_all(image_stream(pdf), 9), std::string("\0\0\0ddd\xc8\xc8\xc8", 9));

  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4">)"
                          R"(<rect width="4" height="4" fill="#ff8000" fill-opacity="0.5"/></svg>)";
  pdf = image_pdf_bytes(prepare_image("s.svg", svg));
  // 4 x 4 pixels take 48 bytes of colour; the mask, object 3, has one byte for each of the 16
  // pixels.
  const std::string rgb = inflate_all(image_stream(pdf), 48);
  const std::string alpha = inflate_all(image_stream(pdf, 3), 16);
  // Pixel 5 lies in row 1, column 1, away from the edges. Half of 255 is 127.5 and is stored as
  // 128.
  EXPECT_EQ(static_cast<unsigned char>(alpha[5]), 128);
  // The colour of pixel 5 starts at byte 5 * 3 = 15. Its green went in as 80 hex and comes back as
  // 7f, because the division drops the fraction.
  EXPECT_EQ(rgb.substr(15, 3), std::string("\xff\x7f\x00", 3)) << "premultiplication undone with integer division";

  pdf = image_pdf_bytes(prepare_image("t.jpg", zyvocr::testing::readFile(fixture("two-components.jpg"))));
  // 8 x 8 pixels of three bytes each.
  const std::string two = inflate_all(image_stream(pdf), 192);
  // JPEG is lossy, hence the tolerance; the three channels must still be exactly equal, as they
  // are copies of one grey value.
  EXPECT_NEAR(static_cast<unsigned char>(two[0]), 200, 3);
  EXPECT_EQ(two[0], two[1]);
  EXPECT_EQ(two[0], two[2]);

  // EXIF orientation 6 (turn right) is not applied: a 3 x 2 image stays 3 x 2.
  const std::string exif = "MM" + std::string("\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 24);
  pdf = image_pdf_bytes(prepare_image("e.png", rgb_png(3, 2, chunk("eXIf", exif))));
  // Had the turn been applied, the sides would be swapped to 2 by 3.
  EXPECT_NE(pdf.find("/Width 3 /Height 2 "), std::string::npos);
}

// Which decoded images get a soft mask: those whose format holds alpha, even fully opaque.
TEST(ImageToPdf, WhichImagesHaveAlpha) {
  // Gives the same samples for every pixel. They are captured by value because the callable
  // outlives this call's argument.
  const auto pixel = [](std::string samples) { return [samples](auto, auto) { return samples; }; };
  // Two palette entries of three bytes; the palette cases use index 1, the second one.
  const std::string palette = chunk("PLTE", std::string("\xff\0\0\0\xff\0", 6));
  // For the generated PNGs the colour type decides, with tRNS adding alpha to a palette image. The
  // WebP and TIFF fixtures come in pairs, so both answers are checked for those formats.
  const std::vector<std::pair<std::string, std::pair<std::string, bool>>> cases{
      {"RGB PNG", {rgb_png(2, 2), false}},
      {"grey PNG", {png(2, 2, 0, "", pixel("\x80")), false}},
      {"opaque RGBA PNG", {png(2, 2, 6, "", pixel("\1\2\3\xff")), true}},
      {"grey-alpha PNG", {png(2, 2, 4, "", pixel("\x80\xff")), true}},
      {"palette PNG", {png(2, 2, 3, palette, pixel(std::string(1, '\1'))), false}},
      {"palette PNG with tRNS", {png(2, 2, 3, palette + chunk("tRNS", "\xff\x80"), pixel(std::string(1, '\1'))), true}},
      {"GIF", {zyvocr::testing::readFile(fixture("red.gif")), true}},
      {"24-bit BMP", {zyvocr::testing::readFile(fixture("red-24bit.bmp")), false}},
      {"opaque WebP", {zyvocr::testing::readFile(fixture("opaque.webp")), false}},
      {"translucent WebP", {zyvocr::testing::readFile(fixture("translucent.webp")), true}},
      {"opaque TIFF", {zyvocr::testing::readFile(fixture("opaque.tif")), false}},
      {"translucent TIFF", {zyvocr::testing::readFile(fixture("translucent.tif")), true}},
  };
  for (const auto& [name, data] : cases) {
    SCOPED_TRACE(name);
    ImagePayload payload;
    // Caught in the loop, so one image that cannot be decoded is reported by name and the others
    // still run.
    try {
      // All cases share one file name, so the format can be told only from the bytes.
      payload = prepare_image("x.img", data.first);
    } catch (const error::QuorrelError& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    const auto* raw = std::get_if<RawPixels>(&payload);
    // None of these images is a JPEG to be passed through, so each must arrive as decoded pixels;
    // the checks below would dereference null otherwise.
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->alpha.has_value(), data.second);
    // Colour is always three bytes a pixel, since alpha is kept in its own plane. Widening first
    // keeps the product out of 32-bit arithmetic.
    EXPECT_EQ(raw->rgb.size(), std::size_t{raw->width} * raw->height * 3);
  }
}

// Lists every entry whatever its name, so the tests that use it must put their own files outside
// the TMPDIR folder.
std::vector<std::string> quorrel_folders(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

// The whole branch through convert_to_pdf: the PDF is named after the image, and bad input fails
// with its error and leaves no folder. Hostile sizes are refused before anything is allocated
// (the sanitizer build runs this with a 64 MB allocation limit).
TEST(ImageToPdf, ConvertAndHostileSizes) {
  zyvocr::testing::ScratchDir tmp;
  // Inputs live apart from TMPDIR, which therefore has to be empty after each conversion.
  zyvocr::testing::ScratchDir in;
  zyvocr::testing::ScopedEnv env({{"TMPDIR", tmp.path().string()}});
  std::filesystem::copy_file(fixture("rgb-72dpi.jpg"), in / "holiday.jpeg");
  {
    // The PDF lies in a folder owned by `result`, so it must be read inside this block; leaving
    // the block removes the folder.
    const ConversionResult result = convert_to_pdf((in / "holiday.jpeg").string(), std::nullopt);
    EXPECT_EQ(std::filesystem::path(result.pdf_path).filename(), "holiday.pdf");
    EXPECT_EQ(std::filesystem::path(result.pdf_path).parent_path(), result.temp_dir->path());
    EXPECT_EQ(result.extension, "jpeg");
    EXPECT_EQ(zyvocr::testing::readFile(result.pdf_path).rfind("%PDF-1.4\n", 0), 0u);
  }
  EXPECT_EQ(quorrel_folders(tmp.path()), std::vector<std::string>{});

  const std::string png_ok = rgb_png(40, 40);
  // The header is well formed and has a valid CRC but announces 10,000,000,000 pixels, with only
  // 1000 bytes of row data behind it. The refusal has to come from the stated size.
  const std::string huge_header = std::string("\x89PNG\r\n\x1a\n", 8) +
                                  chunk("IHDR", be32(100000) + be32(100000) + std::string("\x08\x02\0\0\0", 5)) +
                                  chunk("IDAT", zlib(std::string(1000, '\0'))) + chunk("IEND", "");
  // The third member is only the start of the message, so the wording of a decoder or the SVG
  // parser is not pinned. Cutting 30 bytes from the PNG takes off the 12 of IEND and the last 18
  // of the IDAT chunk. The wide SVG is valid XML and fails only once its raster size is known.
  const std::vector<std::tuple<std::string, std::string, std::string>> bad{
      {"truncated.png", png_ok.substr(0, png_ok.size() - 30), "image error: "},
      {"huge.png", huge_header, "image error: image of 100000 x 100000 pixels exceeds the limit"},
      {"wide.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="1000000000" height="50"/>)",
       "IO error: could not read pixmap"},
      {"broken.svg", "<svg", "conversion error: "},
      {"text.png", "not an image at all", "image error: "},
  };
  for (const auto& [name, bytes, message] : bad) {
    SCOPED_TRACE(name);
    zyvocr::testing::writeFile(in / name, bytes);
    try {
      convert_to_pdf((in / name).string(), std::nullopt);
      ADD_FAILURE() << "converted";
    } catch (const error::QuorrelError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(message, 0), 0u) << e.what();
    }
    EXPECT_EQ(quorrel_folders(tmp.path()), std::vector<std::string>{});
  }
  try {
    // Called directly, without the check resolve_pdf_input makes first, so convert_to_pdf has to
    // report the missing file by itself.
    convert_to_pdf((in / "missing.png").string(), std::nullopt);
    ADD_FAILURE() << "converted";
  } catch (const error::QuorrelError& e) {
    EXPECT_STREQ(e.what(), "IO error: No such file or directory (os error 2)");
  }
}

// A parse takes an image as a path or as bytes: one page the image's physical size, and the
// folders of the conversion gone once the parse is over.
TEST(ImageToPdf, ParsedLikeAPdf) {
  zyvocr::testing::ScratchDir tmp;
  zyvocr::testing::ScopedEnv env({{"TMPDIR", tmp.path().string()}});
  config::QuorrelConfig config;
  // Only the page size and the cleanup matter here, so the image is not put through recognition.
  config.ocr_enabled = false;
  config.quiet = true;
  const parser::Quorrel quorrel(config);
  const std::string jpeg = zyvocr::testing::readFile(fixture("rgb-72dpi.jpg"));
  // The same JPEG goes in both ways. The path is converted where it lies, while the bytes are
  // first written to a staging folder, so the second round has one more folder to remove.
  for (const types::PdfInput& input :
       {types::PdfInput{types::PdfPath{fixture("rgb-72dpi.jpg").string()}}, types::PdfInput{types::PdfBytes{jpeg}}}) {
    const parser::ParseResult result = quorrel.parse(input);
    EXPECT_EQ(result.total_pages, 1u);
    ASSERT_EQ(result.pages.size(), 1u);
    // 8 pixels at 72 dpi make 8 points.
    EXPECT_FLOAT_EQ(result.pages[0].width, 8.0f);
    EXPECT_FLOAT_EQ(result.pages[0].height, 8.0f);
    // `result` is still alive here, so the folders must go with the parse call and not with what
    // it returns.
    EXPECT_EQ(quorrel_folders(tmp.path()), std::vector<std::string>{});
  }
}

TEST(ImageToPdf, ReadImageDpiAndPlanes) {
  // A missing resolution is reported as nullopt, not as the 150 dpi that the page size falls back
  // to.
  EXPECT_EQ(read_image_dpi(rgb_png(2, 2)), std::nullopt);
  // pHYs after IDAT is not looked at; a pHYs of 1 dot per inch or less states nothing.
  std::string late_phys = rgb_png(2, 2);  // ends with the 12 bytes of IEND
  late_phys.insert(late_phys.size() - 12, chunk("pHYs", be32(3937) + be32(3937) + '\1'));
  EXPECT_EQ(read_image_dpi(late_phys), std::nullopt);
  // 39 dots per metre are 39 * 0.0254 = 0.99 dpi, just under the limit of 1.
  EXPECT_EQ(read_image_dpi(rgb_png(2, 2, chunk("pHYs", be32(39) + be32(39) + '\1'))), std::nullopt);
  // The two axes differ, about 100 and 200 dpi, so swapping them would be noticed.
  const auto dpi = read_image_dpi(rgb_png(2, 2, chunk("pHYs", be32(3937) + be32(7874) + '\1')));
  ASSERT_TRUE(dpi);
  EXPECT_FLOAT_EQ(dpi->x, 3937 * 0.0254f);
  EXPECT_FLOAT_EQ(dpi->y, 7874 * 0.0254f);
  EXPECT_EQ(read_image_dpi("GIF89a"), std::nullopt);
  // Ten bytes are two whole RGBA pixels and two bytes over; the incomplete pixel "ij" is dropped
  // from both planes.
  const auto [rgb, alpha] = separate_rgb_and_alpha_from_rgba("abcdefghij");
  EXPECT_EQ(rgb, "abcefg");
  EXPECT_EQ(alpha, "dh");
  // uncompress expects the zlib header and checksum, so this also shows that deflate writes them,
  // as the PDF's Flate filter needs.
  EXPECT_EQ(inflate_all(deflate("hello hello hello"), 17), "hello hello hello");
}

}  // namespace
}  // namespace quorrel::conversion
