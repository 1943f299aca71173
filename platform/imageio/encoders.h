// PNG and JPEG encoders for our bitmaps, writing a stated density (pHYs / JFIF); the JPEG encoder
// also takes plain grey or RGB sample rows, and encoded JPEG data can be read back to its size.
// Also: JPEG data re-coded without loss into fewer bytes, and CCITT group 4 for one-bit pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/imageio/bitmap.h"

namespace zyvocr::platform::imageio {

struct Density {
  double dpiWidth = 72;
  double dpiHeight = 72;
};

// Receives consecutive pieces of the encoded file; answers false to abort.
using ByteSink = std::function<bool(std::span<const std::uint8_t>)>;

// How a PNG encoding ended.
enum class PngEncoding {
  written,             // every byte went to the sink
  encoderUnavailable,  // the encoder could not be set up; nothing was sent
  sinkRefused,         // the sink refused bytes
  failed,              // the encoder failed on its own
};

// Encodes as lossless PNG, quickly: grey when every pixel is an opaque grey, RGB when the bitmap is
// opaque, RGBA with straight alpha only when it has transparency. The same pixels always give the
// same bytes.
PngEncoding encodePngReporting(const Bitmap& bitmap, const std::optional<Density>& density, const ByteSink& sink);

// Encodes width × height samples of `components` bytes a pixel (1: grey, 3: RGB), rows top first
// without padding, as an 8-bit PNG of that same layout; bytes beyond the last row are not read.
// An empty picture, a side beyond 2^31 - 1 or too few samples fail before anything is written.
PngEncoding encodePngSamples(std::span<const std::uint8_t> samples, std::int64_t width, std::int64_t height,
                             int components, const std::optional<Density>& density, const ByteSink& sink);

// The same, answering only whether every byte was written.
bool encodePng(const Bitmap& bitmap, const std::optional<Density>& density, const ByteSink& sink);

// Encodes straight (not premultiplied) 8-bit RGBA pixels, rows of 4 × width bytes from the top,
// as an 8-bit RGBA PNG with zlib's fastest level and adaptive row filters, keeping every channel
// as given. Throws std::runtime_error when the bytes do not match the
// size, a side is 0 or beyond PNG's limits, or libpng refuses the picture.
std::vector<std::uint8_t> encodePngRgba8(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                         std::uint32_t height);

// Encodes as baseline JPEG at `quality` in 0…1; transparent areas are composited onto white.
// Nothing when encoding fails or the quality is not a number.
std::optional<std::string> encodeJpeg(const Bitmap& bitmap, double quality, const std::optional<Density>& density);

// Fills `row` (width × components bytes) with the samples of row `y`, the top row being 0.
using JpegRowSource = std::function<void(int y, std::span<std::uint8_t> row)>;

// Encodes width × height samples of `components` bytes a pixel (1: grey, 3: RGB) as baseline JPEG
// at `quality` in 0…1. Nothing when encoding fails, the quality is not a number or the components
// are neither 1 nor 3.
std::optional<std::string> encodeJpegSamples(int width, int height, int components, const JpegRowSource& rows,
                                             double quality, const std::optional<Density>& density);

// The pixel width and height that libjpeg reads from a JPEG file's header; nothing when the header
// does not read.
std::optional<std::pair<int, int>> jpegPixelSize(std::string_view data);

// What a JPEG file holds, read by decoding every row (one row in memory at a time).
struct JpegDataProperties {
  int width = 0;
  int height = 0;
  int components = 0;
  int bitsPerComponent = 0;
};
// Nothing when the data does not decode completely or libjpeg finds it damaged.
std::optional<JpegDataProperties> decodedJpegProperties(std::string_view data);

// What a JPEG file says of itself in its header.
struct JpegHeader {
  int width = 0;
  int height = 0;
  int components = 0;
  // An embedded colour profile (APP2 ICC_PROFILE): the file's colours are not plain device ones.
  bool hasColorProfile = false;
};
// Nothing when the header does not read.
std::optional<JpegHeader> jpegHeader(std::string_view data);

// The same picture with the same coded coefficients, written again with Huffman tables made for
// this picture (the standard tables suit none well) and without metadata markers except a colour
// profile: every decoder draws exactly the same pixels from it. Nothing when libjpeg cannot read the
// data, or the result is not smaller than the data.
std::optional<std::string> losslesslyOptimizedJpeg(std::string_view data);

// A one-bit picture coded as CCITT group 4 (T.6), as a PDF CCITTFaxDecode stream reads it with
// K -1, Columns = width, Rows = height and BlackIs1 false. `rows` holds (width + 7) / 8 bytes a row,
// top row first, the first pixel in the most significant bit, a set bit white (the layout of a
// one-bit DeviceGray image). Nothing when the encoder fails or the coded data does not decode back
// to exactly these rows.
std::optional<std::string> encodeCcittGroup4(int width, int height, std::span<const std::uint8_t> rows);

}  // namespace zyvocr::platform::imageio
