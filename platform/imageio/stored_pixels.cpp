// Decoding image 0 as stored: no orientation, straight alpha, RGB or RGBA by what the file holds.
#include <cstring>
#include <memory>
#include <string>

#include "platform/imageio/image_source.h"
#include "platform/imageio/vips_support.h"

namespace zyvocr::platform::imageio {

namespace {

using detail::VipsPtr;

[[noreturn]] void refuseSize(std::int64_t width, std::int64_t height) {
  throw DecodeError("image of " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels exceeds the limit of " + std::to_string(kMaxBitmapPixels) + " pixels");
}

// The library's last message without its trailing line break, and its buffer cleared.
[[noreturn]] void vipsFailure(const detail::VipsApi& api) {
  std::string message = api.vips_error_buffer();
  api.vips_error_clear();
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  throw DecodeError(message.empty() ? "the image could not be decoded" : message);
}

}  // namespace

StoredPixels ImageSource::decodeAsStored() const {
  if (!type_) throw DecodeError("the image format could not be determined");
  // Header sizes are checked before the decoder allocates anything.
  if (const auto props = properties(); props && exceedsBitmapBound(props->pixelWidth, props->pixelHeight)) {
    refuseSize(props->pixelWidth, props->pixelHeight);
  }
  if (*type_ == ImageType::png &&
      !pngReachesEnd({reinterpret_cast<const std::uint8_t*>(bytes_.data()), bytes_.size()})) {
    throw DecodeError("the PNG data ends before its IEND chunk");
  }
  const auto* vips = detail::vips();
  if (vips == nullptr) throw DecodeError("the image library could not be loaded");
  VipsImage* raw = vips->vips_image_new_from_buffer(bytes_.data(), bytes_.size(), "fail_on=truncated", nullptr);
  if (raw == nullptr) vipsFailure(*vips);
  VipsPtr image(raw);
  if (exceedsBitmapBound(image->Xsize, image->Ysize)) refuseSize(image->Xsize, image->Ysize);

  const bool jpeg = *type_ == ImageType::jpeg;
  VipsImage* out = nullptr;
  if (jpeg && image->Bands == 2) {
    // Two components have no colour model: the first is read as grey.
    if (vips->vips_extract_band(image.get(), &out, 0, nullptr) != 0) vipsFailure(*vips);
    image.reset(out);
  }
  // GIF frames are always RGBA, whatever their palette holds.
  const bool hasAlpha = !jpeg && (*type_ == ImageType::gif || vips->vips_image_hasalpha(image.get()) != 0);
  // 8-bit grey stays as it is (spread into RGB below); every other model becomes 8-bit sRGB.
  if (!detail::convertTo8BitSRGB(*vips, image, /*keepGrey=*/true)) vipsFailure(*vips);
  const int bands = image->Bands;
  std::size_t length = 0;
  void* memory = vips->vips_image_write_to_memory(image.get(), &length);
  if (memory == nullptr) vipsFailure(*vips);
  std::unique_ptr<void, decltype(vips->g_free)> owned(memory, vips->g_free);

  StoredPixels pixels;
  pixels.width = image->Xsize;
  pixels.height = image->Ysize;
  pixels.hasAlpha = hasAlpha;
  const std::size_t count = static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height);
  if (length < count * static_cast<std::size_t>(bands)) throw DecodeError("the image data is incomplete");
  const std::size_t step = hasAlpha ? 4 : 3;
  pixels.samples.resize(count * step);
  const auto* src = static_cast<const std::uint8_t*>(memory);
  std::uint8_t* dst = pixels.samples.data();
  // Grey (1 band, 2 with alpha) or RGB (3, 4 with alpha); a band beyond what the image has as
  // alpha is dropped.
  const int colours = bands <= 2 ? 1 : 3;
  for (std::size_t i = 0; i < count; ++i, src += bands, dst += step) {
    if (colours == 1) {
      dst[0] = dst[1] = dst[2] = src[0];
    } else {
      std::memcpy(dst, src, 3);
    }
    if (hasAlpha) dst[3] = bands > colours ? src[colours] : 255;
  }
  return pixels;
}

}  // namespace zyvocr::platform::imageio
