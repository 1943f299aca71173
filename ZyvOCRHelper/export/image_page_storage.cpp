#include "ZyvOCRHelper/export/image_page_storage.h"

#include <optional>

#include "ZyvOCRHelper/pdf-writer/page_image_encoding.h"
#include "ZyvOCRHelper/pdf-writer/raster_policy.h"
#include "platform/imageio/encoders.h"
#include "platform/imageio/image_source.h"

namespace zyvocr {
namespace {

using ZyvOCRPdfSyntax::Value;
namespace encoding = ZyvOCRPdfRasterEncoding;
using platform::imageio::Bitmap;

Value::Dictionary imageDictionary(int width, int height, const char* colorSpace, int bits, const char* filter) {
  return {{"Width", Value::makeInteger(width)},
          {"Height", Value::makeInteger(height)},
          {"ColorSpace", Value::makeName(colorSpace)},
          {"BitsPerComponent", Value::makeInteger(bits)},
          {"Filter", Value::makeName(filter)}};
}

StoredPageImage jpegImage(std::string_view data, int width, int height, int components) {
  auto stored = encoding::storedJpeg(data);
  Value::Dictionary dictionary = imageDictionary(width, height, components == 1 ? "DeviceGray" : "DeviceRGB", 8, "");
  dictionary["Filter"] = std::move(stored.filter);
  return {std::move(dictionary), std::move(stored.data)};
}

// The file's own JPEG data, when the bitmap is exactly what it decodes to as stored: no turn, no
// orientation, the same size, and colours that mean the same in a PDF (grey or RGB, no profile).
std::optional<StoredPageImage> ownJpeg(const std::string& path, const Bitmap& bitmap, double rotation) {
  if (!(rotation == 0)) return std::nullopt;
  const auto source = platform::imageio::ImageSource::open(path);
  if (!source || source->type() != platform::imageio::ImageType::jpeg) return std::nullopt;
  const auto properties = source->properties();
  if (!properties || properties->orientation.value_or(1) != 1) return std::nullopt;
  const auto header = platform::imageio::jpegHeader(source->bytes());
  if (!header || header->hasColorProfile || (header->components != 1 && header->components != 3) ||
      header->width != bitmap.width() || header->height != bitmap.height()) {
    return std::nullopt;
  }
  return jpegImage(source->bytes(), header->width, header->height, header->components);
}

encoding::Raster rasterOf(const Bitmap& bitmap) {
  const auto bytes = bitmap.bytes();
  return {bitmap.width(), bitmap.height(), encoding::Raster::ColorModel::rgb, 8, {bytes.begin(), bytes.end()}};
}

// One bit a pixel: group 4 or Flate, whichever is smaller.
StoredPageImage oneBitImage(const encoding::Raster& bits) {
  auto chosen = encoding::smallerOneBitData(
      bits, ZyvOCRPdfSyntax::flateCompressed(
                {reinterpret_cast<const char*>(bits.samples.data()), bits.samples.size()}, true));
  if (chosen.format == encoding::Result::Format::ccittGroup4) {
    Value::Dictionary dictionary = imageDictionary(bits.width, bits.height, "DeviceGray", 1, "CCITTFaxDecode");
    dictionary["DecodeParms"] = encoding::ccittGroup4Parameters(bits.width, bits.height);
    return {std::move(dictionary), std::move(chosen.data)};
  }
  return {imageDictionary(bits.width, bits.height, "DeviceGray", 1, "FlateDecode"), std::move(chosen.data)};
}

std::optional<StoredPageImage> greyImage(const encoding::Raster& grey, const SettingsPayload& settings) {
  if (settings.compressImages) {
    const auto row = [&grey](int y, std::span<std::uint8_t> line) {
      const auto* start = grey.samples.data() + static_cast<std::size_t>(y) * grey.bytesPerRow();
      std::copy(start, start + grey.bytesPerRow(), line.begin());
    };
    auto jpeg = platform::imageio::encodeJpegSamples(grey.width, grey.height, 1, row, settings.compressionRatio,
                                                     std::nullopt);
    if (!jpeg) return std::nullopt;
    return jpegImage(*jpeg, grey.width, grey.height, 1);
  }
  return StoredPageImage{imageDictionary(grey.width, grey.height, "DeviceGray", 8, "FlateDecode"),
                         ZyvOCRPdfSyntax::flateCompressed(
                             {reinterpret_cast<const char*>(grey.samples.data()), grey.samples.size()}, true)};
}

}  // namespace

std::optional<StoredPageImage> storedPageImage(const std::string& path, const Image& image, double rotation,
                                               const SettingsPayload& settings) {
  const auto bitmap = directCGImage(image);
  if (!bitmap) return std::nullopt;
  std::optional<StoredPageImage> own = ownJpeg(path, *bitmap, rotation);
  // Without compression asked, a JPEG file's own data is what the user gave: nothing else is made.
  if (own && !settings.compressImages) return own;
  std::optional<StoredPageImage> made;
  // The reduction's bound (the raster policy's) is checked before the bitmap is copied for it.
  const auto pixels = static_cast<std::int64_t>(bitmap->width()) * bitmap->height();
  const auto reduced = pixels <= ZyvOCRPdfRasterPolicy::maximumPixels ? encoding::exactGrayImage(rasterOf(*bitmap))
                                                                      : std::nullopt;
  if (reduced) {
    made = reduced->bitsPerComponent == 1 ? std::optional(oneBitImage(*reduced)) : greyImage(*reduced, settings);
  }
  if (!made && settings.compressImages) {
    if (auto jpeg = compressedJPEGData(image, settings)) {
      made = jpegImage(*jpeg, bitmap->width(), bitmap->height(), 3);
    }
  }
  // A JPEG file's own data is never decoded and coded again into more bytes, nor kept beside a
  // smaller form made only to be compressed.
  if (own && (!made || own->data.size() <= made->data.size())) return own;
  return made;
}

}  // namespace zyvocr
