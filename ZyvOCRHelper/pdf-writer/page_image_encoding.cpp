/*
 * Turns a page raster into compressed image data and the PDF dictionary that describes it.
 * `encode` first looks for an exact grey or one-bit reduction, then builds a lossless form: Flate
 * or CCITT Group 4 for one-bit rasters, JPEG 2000 for the rest, with transparency split off into a
 * soft mask. The Flate or JPEG 2000 data is read back before it is accepted. JPEG replaces the
 * lossless form only when allowed and smaller than image and mask together. The dictionary methods
 * then follow the format recorded in the result, so data, format and mask must change together.
 */
#include "ZyvOCRHelper/pdf-writer/page_image_encoding.h"

#include <openjpeg.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

#include "ZyvOCRHelper/pdf-writer/raster_policy.h"
#include "platform/imageio/encoders.h"

namespace zyvocr::ZyvOCRPdfRasterEncoding {
namespace {

using ColorModel = Raster::ColorModel;

// The pixel loops below index the samples without bounds checks and rely on this test. RGB means 8
// bits a component, monochrome 8 or 1, and the buffer must hold exactly height times bytesPerRow
// bytes, without extra padding.
bool hasValidLayout(const Raster& raster) {
  if (raster.width <= 0 || raster.height <= 0) return false;
  if (raster.model == ColorModel::rgb && raster.bitsPerComponent != 8) return false;
  if (raster.model == ColorModel::monochrome && raster.bitsPerComponent != 8 && raster.bitsPerComponent != 1) {
    return false;
  }
  const auto rows = static_cast<std::uint64_t>(raster.height);
  const auto rowBytes = static_cast<std::uint64_t>(raster.bytesPerRow());
  // The division shows that the product fits in 64 bits before it is computed, and the zero test
  // in front keeps the division valid.
  return rowBytes != 0 && rows <= UINT64_MAX / rowBytes && raster.samples.size() == rows * rowBytes;
}

// Grey value (0 to 255) of pixel x in one row of a monochrome raster.
std::uint8_t greyAt(const Raster& raster, const std::uint8_t* row, std::size_t x) {
  if (raster.bitsPerComponent == 8) return row[x];
  // Bits run from the most significant down, and a set bit is white. Pixel 10 is in byte 1 under
  // the mask 0x80 >> 2 = 0x20.
  return (row[x / 8] & (0x80U >> (x % 8))) != 0 ? 255 : 0;
}

// The raster as RGBA bytes (premultiplied, alpha last), or nothing above the pixel bound.
std::optional<std::vector<std::uint8_t>> rgbaPixels(const Raster& raster) {
  const std::uint64_t pixels = static_cast<std::uint64_t>(raster.width) * static_cast<std::uint64_t>(raster.height);
  // Checked before the buffer of four bytes a pixel is allocated.
  if (pixels > static_cast<std::uint64_t>(ZyvOCRPdfRasterPolicy::maximumPixels)) return std::nullopt;
  // An RGB raster already has this layout, four bytes a pixel with alpha last, so its samples are
  // returned unchanged.
  if (raster.model == ColorModel::rgb) return raster.samples;
  std::vector<std::uint8_t> rgba(pixels * 4);
  const std::size_t rowBytes = raster.bytesPerRow();
  const auto width = static_cast<std::size_t>(raster.width);
  for (std::size_t y = 0; y < static_cast<std::size_t>(raster.height); ++y) {
    const std::uint8_t* row = raster.samples.data() + y * rowBytes;
    for (std::size_t x = 0; x < width; ++x) {
      std::uint8_t* pixel = rgba.data() + (y * width + x) * 4;
      pixel[0] = pixel[1] = pixel[2] = greyAt(raster, row, x);
      pixel[3] = 255;
    }
  }
  return rgba;
}

// ---- JPEG 2000 through openjpeg, in memory ----

struct MemoryStream {
  std::string bytes;
  // Shared by reading and writing. It may lie past the end of `bytes` after a skip or seek.
  std::size_t position = 0;
};

// Overwrites at the current position and grows the buffer only when needed, so the encoder can
// seek back and fill in a length. With 110 bytes held, writing 20 at position 100 replaces 10 and
// extends the buffer to 120.
OPJ_SIZE_T writeBytes(void* buffer, OPJ_SIZE_T size, void* user) {
  auto& stream = *static_cast<MemoryStream*>(user);
  if (stream.position + size > stream.bytes.size()) stream.bytes.resize(stream.position + size);
  std::memcpy(stream.bytes.data() + stream.position, buffer, size);
  stream.position += size;
  return size;
}

OPJ_SIZE_T readBytes(void* buffer, OPJ_SIZE_T size, void* user) {
  auto& stream = *static_cast<MemoryStream*>(user);
  // openjpeg takes -1 as the end of the data. A count of 0 would not tell it to stop.
  if (stream.position >= stream.bytes.size()) return static_cast<OPJ_SIZE_T>(-1);
  const std::size_t count = std::min(size, stream.bytes.size() - stream.position);
  std::memcpy(buffer, stream.bytes.data() + stream.position, count);
  stream.position += count;
  return count;
}

OPJ_OFF_T skipBytes(OPJ_OFF_T count, void* user) {
  auto& stream = *static_cast<MemoryStream*>(user);
  // Computed as a signed number so that a backward skip past the start is noticed. Going past the
  // end is accepted: a later read reports the end, and a later write fills the gap with zeros.
  const auto target = static_cast<std::int64_t>(stream.position) + count;
  if (target < 0) return -1;
  stream.position = static_cast<std::size_t>(target);
  return count;
}

OPJ_BOOL seekBytes(OPJ_OFF_T offset, void* user) {
  if (offset < 0) return OPJ_FALSE;
  static_cast<MemoryStream*>(user)->position = static_cast<std::size_t>(offset);
  return OPJ_TRUE;
}

struct ImageDeleter {
  void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
struct CodecDeleter {
  void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamDeleter {
  void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
using ImagePointer = std::unique_ptr<opj_image_t, ImageDeleter>;
using CodecPointer = std::unique_ptr<opj_codec_t, CodecDeleter>;
using StreamPointer = std::unique_ptr<opj_stream_t, StreamDeleter>;

// Connects an openjpeg stream to `memory` for one direction. The stream keeps a pointer to it, so
// `memory` must stay in place and outlive the stream.
StreamPointer memoryStream(MemoryStream& memory, bool input) {
  StreamPointer stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, input ? OPJ_TRUE : OPJ_FALSE));
  if (!stream) return nullptr;
  // With no free function given, openjpeg leaves the buffer to its owner.
  opj_stream_set_user_data(stream.get(), &memory, nullptr);
  opj_stream_set_user_data_length(stream.get(), memory.bytes.size());
  opj_stream_set_write_function(stream.get(), writeBytes);
  opj_stream_set_read_function(stream.get(), readBytes);
  opj_stream_set_skip_function(stream.get(), skipBytes);
  opj_stream_set_seek_function(stream.get(), seekBytes);
  return stream;
}

// The component planes of the raster: grey, or straight (not premultiplied) RGB followed by the
// alpha plane when any pixel is not opaque. The alpha plane is written as a soft mask of its own,
// never into the JPEG 2000 data.
std::vector<std::vector<OPJ_INT32>> planes(const Raster& raster) {
  const auto width = static_cast<std::size_t>(raster.width);
  const auto height = static_cast<std::size_t>(raster.height);
  const std::size_t pixels = width * height;
  const std::size_t rowBytes = raster.bytesPerRow();
  if (raster.model == ColorModel::monochrome) {
    std::vector<OPJ_INT32> grey(pixels);
    for (std::size_t y = 0; y < height; ++y) {
      const std::uint8_t* row = raster.samples.data() + y * rowBytes;
      for (std::size_t x = 0; x < width; ++x) {
        const std::uint8_t value = greyAt(raster, row, x);
        // One-bit samples become 0 or 1, not 0 or 255, because the encoder is told a precision of
        // one bit for them.
        grey[y * width + x] = raster.bitsPerComponent == 1 ? (value != 0 ? 1 : 0) : value;
      }
    }
    return {std::move(grey)};
  }
  bool opaque = true;
  // Stops at the first pixel that is not opaque. A fully opaque raster gets three planes, which is
  // how the caller knows that no mask is needed.
  for (std::size_t index = 0; index < pixels && opaque; ++index) opaque = raster.samples[index * 4 + 3] == 255;
  std::vector<std::vector<OPJ_INT32>> result(opaque ? 3 : 4, std::vector<OPJ_INT32>(pixels));
  for (std::size_t index = 0; index < pixels; ++index) {
    const std::uint8_t* pixel = raster.samples.data() + index * 4;
    const unsigned alpha = pixel[3];
    for (std::size_t component = 0; component < 3; ++component) {
      unsigned value = pixel[component];
      // Undoes the premultiplication with rounding: colour 64 at alpha 128 gives (64 * 255 + 64) /
      // 128 = 128. Alpha 0 has no colour to recover and would divide by zero, so it gives 0. The
      // cap handles a colour value larger than its alpha.
      if (alpha != 255) value = alpha == 0 ? 0 : std::min(255U, (value * 255U + alpha / 2) / alpha);
      result[component][index] = static_cast<OPJ_INT32>(value);
    }
    if (!opaque) result[3][index] = static_cast<OPJ_INT32>(alpha);
  }
  return result;
}

// Swallows openjpeg's messages. Failures are noticed through the return values of its calls.
void quiet(const char*, void*) {}

// The raster's colour as JP2 data; `alpha` receives the alpha bytes when any pixel is not opaque.
std::optional<std::string> encodeJPEG2000(const Raster& raster, int& components,
                                          std::optional<std::string>& alpha) {
  auto data = planes(raster);
  // Four planes mean that some pixel is not opaque. The last one leaves as bytes in `alpha`, so
  // the image is built from the three colour planes and `components` becomes 3.
  if (data.size() == 4) {
    alpha.emplace(data[3].size(), '\0');
    std::transform(data[3].begin(), data[3].end(), alpha->begin(), [](OPJ_INT32 value) { return static_cast<char>(value); });
    data.pop_back();
  }
  const int precision = raster.model == ColorModel::monochrome ? raster.bitsPerComponent : 8;
  std::vector<opj_image_cmptparm_t> parameters(data.size());
  for (auto& parameter : parameters) {
    std::memset(&parameter, 0, sizeof parameter);
    // A step of 1 in both directions: no plane is subsampled, so each holds width times height
    // samples, just as `planes` produced them.
    parameter.dx = parameter.dy = 1;
    parameter.w = static_cast<OPJ_UINT32>(raster.width);
    parameter.h = static_cast<OPJ_UINT32>(raster.height);
    parameter.prec = static_cast<OPJ_UINT32>(precision);
    parameter.sgnd = 0;
  }
  ImagePointer image(opj_image_create(static_cast<OPJ_UINT32>(parameters.size()), parameters.data(),
                                      data.size() == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
  if (!image) return std::nullopt;
  image->x0 = image->y0 = 0;
  image->x1 = static_cast<OPJ_UINT32>(raster.width);
  image->y1 = static_cast<OPJ_UINT32>(raster.height);
  for (std::size_t component = 0; component < data.size(); ++component) {
    std::copy(data[component].begin(), data[component].end(), image->comps[component].data);
  }

  opj_cparameters_t settings;
  opj_set_default_encoder_parameters(&settings);
  // One quality layer at rate 0 with the reversible 5/3 wavelet: lossless.
  settings.tcp_numlayers = 1;
  settings.tcp_rates[0] = 0;
  settings.cp_disto_alloc = 1;
  settings.irreversible = 0;
  // The colour transform mixes the first three components, so it is switched on for RGB and must
  // stay off for a single grey plane.
  settings.tcp_mct = data.size() >= 3 ? 1 : 0;
  // Small images need fewer resolution levels than the default 6.
  const int shortest = std::min(raster.width, raster.height);
  while (settings.numresolution > 1 && (shortest >> (settings.numresolution - 1)) < 1) --settings.numresolution;

  CodecPointer codec(opj_create_compress(OPJ_CODEC_JP2));
  if (!codec) return std::nullopt;
  opj_set_info_handler(codec.get(), quiet, nullptr);
  opj_set_warning_handler(codec.get(), quiet, nullptr);
  opj_set_error_handler(codec.get(), quiet, nullptr);
  if (!opj_setup_encoder(codec.get(), &settings, image.get())) return std::nullopt;
  // Declared before the stream so that it is destroyed after it on the early returns too.
  MemoryStream memory;
  StreamPointer stream = memoryStream(memory, false);
  if (!stream) return std::nullopt;
  if (!opj_start_compress(codec.get(), image.get(), stream.get()) || !opj_encode(codec.get(), stream.get()) ||
      !opj_end_compress(codec.get(), stream.get())) {
    return std::nullopt;
  }
  stream.reset();
  components = static_cast<int>(data.size());
  return memory.bytes;
}

// True when the JP2 data decodes to an image of the raster's size with the expected components.
bool decodesBack(const std::string& data, const Raster& raster, int components) {
  // Compares size and component count, not sample values, unlike `flateDecodesBack`. The decoder
  // does have to get through the whole image, so data it cannot decode is refused.
  const auto decoded = decodedJpeg2000Properties(data, maximumDecodedPixels);
  return decoded && decoded->components == components && decoded->width == raster.width &&
         decoded->height == raster.height;
}

// ---- one-bit images through Flate ----

// JPEG 2000 at one bit a sample is read wrongly by common PDF readers (poppler draws white as mid
// grey), so a bi-level page is stored as a Flate-compressed one-bit image, which every reader
// supports and which stays lossless and small.
std::optional<std::string> encodeFlate(std::span<const std::uint8_t> samples) {
  // Turns a compression error into an empty result, which `encode` reports as its own Failure. It
  // serves one-bit pages and the 8-bit alpha plane alike.
  try {
    return ZyvOCRPdfSyntax::flateCompressed({reinterpret_cast<const char*>(samples.data()), samples.size()}, true);
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

// A full round trip: the data must unpack to exactly the original samples. Longer output does not
// fit the buffer and makes uncompress fail, while shorter output shows in `size`.
bool flateDecodesBack(const std::string& data, const Raster& raster) {
  std::vector<std::uint8_t> decoded(raster.samples.size());
  uLongf size = static_cast<uLongf>(decoded.size());
  return uncompress(decoded.data(), &size, reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size())) ==
             Z_OK &&
         size == decoded.size() && decoded == raster.samples;
}

// ---- JPEG ----

// Baseline JPEG of the raster at `quality` in 0…1: grey for a monochrome raster, RGB (composited
// onto white) otherwise.
std::optional<std::string> encodeJPEG(const Raster& raster, double quality) {
  const bool grey = raster.model == ColorModel::monochrome;
  const auto width = static_cast<std::size_t>(raster.width);
  const std::size_t rowBytes = raster.bytesPerRow();
  // Fills one row at a time on request, so no second full-size pixel buffer is built here. One-bit
  // pixels are widened to 0 or 255, since JPEG samples have 8 bits.
  const auto fill = [&](int y, std::span<std::uint8_t> line) {
    const std::uint8_t* row = raster.samples.data() + static_cast<std::size_t>(y) * rowBytes;
    for (std::size_t x = 0; x < width; ++x) {
      if (grey) {
        line[x] = greyAt(raster, row, x);
      } else {
        // Premultiplied over white: c + (255 - a).
        for (std::size_t component = 0; component < 3; ++component) {
          // Colour 64 at alpha 128 becomes 64 + 127 = 191, and a fully transparent pixel with
          // colour 0 becomes 255, white. The cap keeps a colour larger than its alpha from
          // wrapping round to a dark value.
          line[x * 3 + component] = static_cast<std::uint8_t>(std::min(255, row[x * 4 + component] + 255 - row[x * 4 + 3]));
        }
      }
    }
  };
  return platform::imageio::encodeJpegSamples(raster.width, raster.height, grey ? 1 : 3, fill, quality, std::nullopt);
}

// True when the JPEG data's header reads back with the raster's size.
bool jpegReadable(const std::string& data, const Raster& raster) {
  const auto size = platform::imageio::jpegPixelSize(data);
  return size && size->first == raster.width && size->second == raster.height;
}

}  // namespace

// RGB takes four bytes a pixel because alpha is stored too. One-bit rows are rounded up to whole
// bytes: width 10 gives (10 + 7) / 8 = 2. A negative width counts as 0.
std::size_t Raster::bytesPerRow() const {
  const auto w = static_cast<std::size_t>(std::max(width, 0));
  if (model == ColorModel::rgb) return w * 4;
  return bitsPerComponent == 1 ? (w + 7) / 8 : w;
}

// Returns a monochrome raster only if nothing is lost by it. One coloured or not fully opaque
// pixel is enough for an empty result, and the caller then keeps the RGB raster.
std::optional<Raster> exactGrayImage(const Raster& raster) {
  if (raster.model != ColorModel::rgb || !hasValidLayout(raster)) return std::nullopt;
  const auto rgba = rgbaPixels(raster);
  if (!rgba) return std::nullopt;
  const auto width = static_cast<std::size_t>(raster.width);
  const auto height = static_cast<std::size_t>(raster.height);
  std::vector<std::uint8_t> grey(width * height);
  bool bilevel = true;
  for (std::size_t index = 0; index < grey.size(); ++index) {
    const std::uint8_t* pixel = rgba->data() + index * 4;
    if (pixel[0] != pixel[1] || pixel[1] != pixel[2] || pixel[3] != 255) return std::nullopt;
    grey[index] = pixel[0];
    // Stays true only while each pixel so far is pure black or pure white. A single grey value
    // such as 254 leads to the 8-bit form.
    bilevel = bilevel && (pixel[0] == 0 || pixel[0] == 255);
  }
  Raster result;
  result.width = raster.width;
  result.height = raster.height;
  result.model = ColorModel::monochrome;
  if (bilevel) {
    result.bitsPerComponent = 1;
    const std::size_t rowBytes = (width + 7) / 8;
    // Starting from zero makes all pixels black and the unused bits at each row's end 0, so only
    // white pixels need setting.
    result.samples.assign(rowBytes * height, 0);
    for (std::size_t y = 0; y < height; ++y) {
      for (std::size_t x = 0; x < width; ++x) {
        if (grey[y * width + x] == 255) result.samples[y * rowBytes + x / 8] |= static_cast<std::uint8_t>(0x80U >> (x % 8));
      }
    }
  } else {
    result.bitsPerComponent = 8;
    result.samples = std::move(grey);
  }
  // The reduction must draw back to exactly the raster it came from.
  const auto redrawn = rgbaPixels(result);
  if (!redrawn || *redrawn != *rgba) return std::nullopt;
  return result;
}

// Throws Failure for a malformed raster or when the lossless form cannot be made or read back.
// JPEG is only an extra attempt: if it fails, the lossless result is returned.
Result encode(const Raster& raster, bool allowsJPEG, double quality) {
  if (!hasValidLayout(raster)) throw Failure();
  std::optional<Raster> reduced;
  if (raster.model != ColorModel::monochrome) reduced = exactGrayImage(raster);
  // All later steps use this raster, and the recorded depth and component count follow from it. An
  // RGB page holding only black and white is thus stored with one bit a pixel.
  const Raster& candidate = reduced ? *reduced : raster;

  // Keeps the value 1 on the one-bit path; `encodeJPEG2000` sets it otherwise.
  int components = 1;
  const bool bilevel = candidate.model == ColorModel::monochrome && candidate.bitsPerComponent == 1;
  std::optional<std::string> alpha;
  // For a one-bit raster this variable holds Flate data, despite its name.
  auto jpeg2000 = bilevel ? encodeFlate(candidate.samples) : encodeJPEG2000(candidate, components, alpha);
  if (!jpeg2000 || !(bilevel ? flateDecodesBack(*jpeg2000, candidate) : decodesBack(*jpeg2000, candidate, components))) {
    throw Failure();
  }
  Result result;
  result.format = bilevel ? Result::Format::flate : Result::Format::jpeg2000;
  if (bilevel) {
    // Runs after the Flate data has been checked, since that data may be moved into the choice.
    // Format and data are taken together because the dictionary's filter depends on the format.
    auto chosen = smallerOneBitData(candidate, std::move(*jpeg2000));
    jpeg2000 = std::move(chosen.data);
    result.format = chosen.format;
  }
  result.width = candidate.width;
  result.height = candidate.height;
  result.components = components;
  result.bitsPerComponent = candidate.model == ColorModel::monochrome ? candidate.bitsPerComponent : 8;
  result.byteCount = static_cast<std::int64_t>(jpeg2000->size());
  result.data = std::move(*jpeg2000);
  if (alpha) {
    // The alpha bytes are one a pixel, row after row without padding, which is the layout an 8-bit
    // grey image needs.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(alpha->data());
    result.softMask = encodeFlate(std::span<const std::uint8_t>(bytes, alpha->size()));
    if (!result.softMask) throw Failure();
  }
  // What the lossless form costs in the file, its soft mask included.
  const auto losslessBytes = result.byteCount + static_cast<std::int64_t>(result.softMask ? result.softMask->size() : 0);

  if (allowsJPEG) {
    // NaN is handled separately because clamp would pass it through. It counts as the lowest
    // quality.
    const double factor = std::isnan(quality) ? 0.0 : std::clamp(quality, 0.0, 1.0);
    auto jpeg = encodeJPEG(candidate, factor);
    // The comparison includes the mask, which JPEG makes unnecessary: 90,000 bytes of image plus
    // 20,000 of mask lose to a JPEG of 100,000. On a tie the lossless form stays.
    if (jpeg && static_cast<std::int64_t>(jpeg->size()) < losslessBytes && jpegReadable(*jpeg, candidate)) {
      // The JPEG's colours are already blended onto white, so keeping the mask would apply the
      // transparency a second time.
      result.softMask.reset();
      result.byteCount = static_cast<std::int64_t>(jpeg->size());
      result.data = std::move(*jpeg);
      result.isJPEG = true;
      result.format = Result::Format::jpeg;
      result.components = candidate.model == ColorModel::monochrome ? 1 : 3;
      // Also applies to a one-bit raster, whose pixels were widened to 8 bits for the JPEG.
      result.bitsPerComponent = 8;
    }
  }
  return result;
}

// Describes the data in `softMask`: 8-bit grey, Flate-compressed and of the same size as the
// image, because alpha has one sample a pixel. Length is not among the entries.
ZyvOCRPdfSyntax::Value::Dictionary Result::softMaskDictionary() const {
  using ZyvOCRPdfSyntax::Value;
  return {
      {"Type", Value::makeName("XObject")},
      {"Subtype", Value::makeName("Image")},
      {"Width", Value::makeInteger(width)},
      {"Height", Value::makeInteger(height)},
      {"ColorSpace", Value::makeName("DeviceGray")},
      {"BitsPerComponent", Value::makeInteger(8)},
      {"Filter", Value::makeName("FlateDecode")},
  };
}

ZyvOCRPdfSyntax::Value::Dictionary Result::imageDictionary(
    const std::optional<ZyvOCRPdfSyntax::Reference>& softMaskReference) const {
  // A mask without a reference would lose the transparency, and a reference without a mask would
  // point at something this result did not produce. Both are refused.
  if (softMask.has_value() != softMaskReference.has_value()) throw Failure();
  using ZyvOCRPdfSyntax::Value;
  Value::Dictionary dictionary{
      {"Type", Value::makeName("XObject")},
      {"Subtype", Value::makeName("Image")},
      {"Width", Value::makeInteger(width)},
      {"Height", Value::makeInteger(height)},
  };
  if (format == Format::jpeg) {
    dictionary["Filter"] = Value::makeName("DCTDecode");
    // The component count decides the colour space, so it must describe the JPEG and not the
    // raster first passed to `encode`.
    dictionary["ColorSpace"] = Value::makeName(components == 1 ? "DeviceGray" : "DeviceRGB");
    dictionary["BitsPerComponent"] = Value::makeInteger(8);
  } else if (format == Format::flate) {
    dictionary["Filter"] = Value::makeName("FlateDecode");
    // In DeviceGray at one bit a sample 0 is black and 1 white, the same meaning `greyAt` gives
    // the bits, so no Decode array is needed.
    dictionary["ColorSpace"] = Value::makeName("DeviceGray");
    dictionary["BitsPerComponent"] = Value::makeInteger(1);
  } else if (format == Format::ccittGroup4) {
    dictionary["Filter"] = Value::makeName("CCITTFaxDecode");
    dictionary["DecodeParms"] = ccittGroup4Parameters(width, height);
    dictionary["ColorSpace"] = Value::makeName("DeviceGray");
    dictionary["BitsPerComponent"] = Value::makeInteger(1);
  } else {
    // The JP2 file carries its own colour space and depth.
    dictionary["Filter"] = Value::makeName("JPXDecode");
  }
  if (softMaskReference) dictionary["SMask"] = Value::makeReference(*softMaskReference);
  return dictionary;
}

// Expects one-bit samples and their Flate form. CCITT Group 4 must be strictly smaller to win; if
// its encoder gives nothing or the sizes are equal, the Flate data is kept.
OneBitData smallerOneBitData(const Raster& bits, std::string flate) {
  auto group4 = platform::imageio::encodeCcittGroup4(bits.width, bits.height, bits.samples);
  if (group4 && group4->size() < flate.size()) return {Result::Format::ccittGroup4, std::move(*group4)};
  return {Result::Format::flate, std::move(flate)};
}

// A negative K selects Group 4. BlackIs1 false makes the decoder output 0 for black, matching the
// raster's bits, and Columns must equal the image width or the rows would be split in the wrong
// places.
ZyvOCRPdfSyntax::Value ccittGroup4Parameters(int width, int height) {
  using ZyvOCRPdfSyntax::Value;
  return Value::makeDictionary({{"K", Value::makeInteger(-1)},
                                {"Columns", Value::makeInteger(width)},
                                {"Rows", Value::makeInteger(height)},
                                {"BlackIs1", Value::makeBoolean(false)}});
}

// Returns the bytes to store with the matching Filter value. If the lossless optimisation yields
// nothing, the JPEG goes on unchanged.
StoredJpeg storedJpeg(std::string_view jpeg) {
  using ZyvOCRPdfSyntax::Value;
  std::string coded = platform::imageio::losslesslyOptimizedJpeg(jpeg).value_or(std::string(jpeg));
  std::string packed = ZyvOCRPdfSyntax::flateCompressed(coded, true);
  if (packed.size() < coded.size()) {
    // Filters are listed in the order a reader applies them: Flate is undone first, and the result
    // is the JPEG.
    return {Value::makeArray({Value::makeName("FlateDecode"), Value::makeName("DCTDecode")}), std::move(packed)};
  }
  return {Value::makeName("DCTDecode"), std::move(coded)};
}

// Decodes the complete image, not just its header, so a result also shows that openjpeg could get
// through the data. Any failure, or more than `maxPixels` pixels, gives an empty result.
std::optional<Jpeg2000Properties> decodedJpeg2000Properties(std::string_view data, std::int64_t maxPixels) {
  MemoryStream memory{std::string(data), 0};
  StreamPointer stream = memoryStream(memory, true);
  // A JP2 file starts with a 12-byte signature box whose type is in bytes 4 to 7. Anything else is
  // tried as a bare JPEG 2000 codestream.
  const bool jp2 = data.size() >= 12 && data.substr(4, 4) == "jP  ";
  CodecPointer codec(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  if (!stream || !codec) return std::nullopt;
  opj_set_info_handler(codec.get(), quiet, nullptr);
  opj_set_warning_handler(codec.get(), quiet, nullptr);
  opj_set_error_handler(codec.get(), quiet, nullptr);
  opj_dparameters_t settings;
  opj_set_default_decoder_parameters(&settings);
  if (!opj_setup_decoder(codec.get(), &settings)) return std::nullopt;
  opj_image_t* raw = nullptr;
  if (!opj_read_header(stream.get(), codec.get(), &raw)) return std::nullopt;
  ImagePointer image(raw);
  // The header gives corner positions, not sizes: x0 = 10 and x1 = 110 mean a width of 100.
  // Widening to 64 bits first lets reversed corners show up as a negative number instead of a huge
  // unsigned one.
  const std::int64_t width = static_cast<std::int64_t>(image->x1) - image->x0;
  const std::int64_t height = static_cast<std::int64_t>(image->y1) - image->y0;
  // The whole image is decoded into memory: its size is checked before, from the header.
  if (width <= 0 || height <= 0 || width > maxPixels / height || image->numcomps == 0) return std::nullopt;
  if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get())) {
    return std::nullopt;
  }
  OPJ_UINT32 precision = image->comps[0].prec;
  for (OPJ_UINT32 i = 1; i < image->numcomps; ++i) {
    // Precision 0 reports that the components differ in depth: 8, 8, 1 gives 0. Once set it stays
    // 0 for the remaining components.
    if (image->comps[i].prec != precision) precision = 0;
  }
  return Jpeg2000Properties{static_cast<int>(width), static_cast<int>(height), static_cast<int>(image->numcomps),
                            static_cast<int>(precision)};
}

}  // namespace zyvocr::ZyvOCRPdfRasterEncoding
