// Turns a finished page raster into the image drawn into the output PDF. A raster that is exactly
// grey (or exactly black and white) is first reduced to 8-bit grey (or one bit a pixel) when that
// loses nothing; the result is encoded losslessly (JPEG 2000, or for a one-bit image, which readers
// do not take reliably as JPEG 2000, CCITT group 4 or Flate, whichever is smaller) and, when lossy compression is allowed, also as JPEG at
// the given quality, and the JPEG is kept only when strictly smaller.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ZyvOCRHelper/pdf-writer/pdf_syntax.h"

namespace zyvocr::ZyvOCRPdfRasterEncoding {

// A raster in one of three layouts, rows top first and tightly packed:
//   rgb: 4 bytes a pixel, R G B A, alpha last and premultiplied (the bitmap layout of our drawing
//        contexts);
//   monochrome, 8 bits: one grey byte a pixel;
//   monochrome, 1 bit: (width + 7) / 8 bytes a row, the first pixel in the most significant bit,
//        a set bit white.
struct Raster {
  enum class ColorModel { rgb, monochrome };
  int width = 0;
  int height = 0;
  ColorModel model = ColorModel::rgb;
  int bitsPerComponent = 8;
  std::vector<std::uint8_t> samples;

  // Nothing is checked here; encode() refuses a raster whose samples do not match its layout.
  std::size_t bytesPerRow() const;
};

// The chosen encoding: the encoded file (a JP2 file or a baseline JPEG), ready to be embedded as
// one image stream, and what a PDF image dictionary needs to describe it.
struct Result {
  // flate and ccittGroup4 hold a one-bit DeviceGray image.
  enum class Format { jpeg2000, flate, ccittGroup4, jpeg };
  Format format = Format::jpeg2000;
  std::string data;
  // The length of `data` in bytes.
  std::int64_t byteCount = 0;
  // True when `format` is jpeg.
  bool isJPEG = false;
  int width = 0;
  int height = 0;
  // 1 (grey) or 3 (RGB).
  int components = 0;
  int bitsPerComponent = 8;
  // For a JPEG 2000 image of a raster that is not opaque everywhere: its alpha as Flate-compressed
  // 8-bit grey, to be written as the image's soft mask. Readers ignore alpha inside JPEG 2000 data
  // (SMaskInData) too often to rely on it. A JPEG is composited onto white and has none.
  std::optional<std::string> softMask;

  // The image XObject dictionary for `data` (without Length): JPXDecode, FlateDecode or
  // CCITTFaxDecode (one-bit DeviceGray) or DCTDecode with its colour space, and SMask naming the soft mask's stream, which
  // must be given exactly when there is a soft mask (else Failure).
  ZyvOCRPdfSyntax::Value::Dictionary imageDictionary(
      const std::optional<ZyvOCRPdfSyntax::Reference>& softMaskReference = std::nullopt) const;
  // The dictionary of the soft mask's stream (without Length).
  ZyvOCRPdfSyntax::Value::Dictionary softMaskDictionary() const;
};

// Thrown when no lossless data can be made, or it cannot be decoded back; and by imageDictionary()
// given a soft-mask reference that does not match the result.
class Failure : public std::runtime_error {
 public:
  enum class Case { encoding };
  Failure() : std::runtime_error("The page image could not be encoded.") {}
  Case kind() const noexcept { return Case::encoding; }
};

// `quality` is the JPEG compression factor, clamped to 0…1 (not a number counts as 0).
Result encode(const Raster& raster, bool allowsJPEG, double quality);

// What JPEG 2000 data (a JP2 file or a bare codestream) holds, read by decoding it whole.
struct Jpeg2000Properties {
  int width = 0;
  int height = 0;
  int components = 0;
  // Bits of every component; 0 when the components differ.
  int bitsPerComponent = 0;
};
// The largest image decodeJpeg2000Properties decodes by default: the raster bound.
inline constexpr std::int64_t maximumDecodedPixels = 16'777'216;
// Nothing when the data does not decode, or its header declares more than maxPixels pixels.
std::optional<Jpeg2000Properties> decodedJpeg2000Properties(std::string_view data,
                                                            std::int64_t maxPixels = maximumDecodedPixels);

// A one-bit raster's lossless data: its CCITT group 4 coding when the encoder manages that in fewer
// bytes than `flate` (the raster's Flate data), else `flate`. Group 4 takes a page of text in a
// fraction of Flate's bytes; the encoder checks its own output.
struct OneBitData {
  Result::Format format = Result::Format::flate;  // flate or ccittGroup4
  std::string data;
};
OneBitData smallerOneBitData(const Raster& bits, std::string flate);

// The DecodeParms of a CCITT group 4 image of width × height pixels as encodeCcittGroup4 codes it.
ZyvOCRPdfSyntax::Value ccittGroup4Parameters(int width, int height);

// JPEG data as an image stream stores it: re-coded without loss into optimal Huffman tables when
// that is smaller, then Flate on top when that packs it further (the coded data of many scanners and
// encoders still shrinks by a tenth). `filter` is the stream's Filter: DCTDecode, or the array
// [FlateDecode DCTDecode].
struct StoredJpeg {
  ZyvOCRPdfSyntax::Value filter;
  std::string data;
};
StoredJpeg storedJpeg(std::string_view jpeg);

// The grey or one-bit raster an RGB raster reduces to without loss, or nothing (exposed for tests).
std::optional<Raster> exactGrayImage(const Raster& raster);

}  // namespace zyvocr::ZyvOCRPdfRasterEncoding
