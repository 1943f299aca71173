#include "platform/imageio/vips_support.h"

#include <cstring>
#include <memory>
#include <string>

namespace zyvocr::platform::imageio::detail {

namespace {

// The library of the ABI our headers describe (current minus age is the soname's number).
std::string libraryName() { return "libvips.so." + std::to_string(VIPS_LIBRARY_CURRENT - VIPS_LIBRARY_AGE); }

}  // namespace

const VipsApi* vips() {
  // The GLib entry points come from libvips' own dependencies.
  static const std::string name = libraryName();
  return base::library::loadEntryPointsOnce<VipsApi>(name, [](const base::library::RuntimeLibrary&, VipsApi& api) {
    // Decoder warnings go to the diagnostics log, never onto standard error; failures are
    // reported by our own messages.
    routeLibraryMessages(api);
    if (api.vips_init("zyvocr") != 0) {
      api.vips_error_clear();
      return false;
    }
    api.vips_cache_set_max(0);
    api.vips_cache_set_max_mem(0);
    api.vips_cache_set_max_files(0);
    return true;
  });
}

void VipsUnref::operator()(VipsImage* image) const {
  // An image exists only once the library has been loaded.
  if (image != nullptr) vips()->g_object_unref(image);
}

bool convertTo8BitSRGB(const VipsApi& api, VipsPtr& image, bool keepGrey) {
  VipsImage* out = nullptr;
  const bool grey = keepGrey && image->Bands <= 2 && image->BandFmt == VIPS_FORMAT_UCHAR;
  if (!grey && (image->Type != VIPS_INTERPRETATION_sRGB || image->BandFmt != VIPS_FORMAT_UCHAR)) {
    if (api.vips_colourspace(image.get(), &out, VIPS_INTERPRETATION_sRGB, nullptr) != 0) return false;
    image.reset(out);
  }
  if (image->BandFmt != VIPS_FORMAT_UCHAR) {
    if (api.vips_cast(image.get(), &out, VIPS_FORMAT_UCHAR, nullptr) != 0) return false;
    image.reset(out);
  }
  return true;
}

std::optional<Bitmap> bitmapFromVips(const VipsApi& api, VipsImage* input) {
  VipsPtr image(input);
  (api.g_object_ref)(input);  // GLib defines a macro of the same name
  if (!convertTo8BitSRGB(api, image, /*keepGrey=*/false)) {
    api.vips_error_clear();
    return std::nullopt;
  }
  const int bands = image->Bands;
  if (bands != 3 && bands != 4) return std::nullopt;
  std::size_t length = 0;
  void* raw = api.vips_image_write_to_memory(image.get(), &length);
  if (raw == nullptr) {
    api.vips_error_clear();
    return std::nullopt;
  }
  std::unique_ptr<void, decltype(api.g_free)> memory(raw, api.g_free);
  auto bitmap = Bitmap::create(image->Xsize, image->Ysize);
  if (!bitmap) return std::nullopt;
  const std::size_t pixels = static_cast<std::size_t>(image->Xsize) * static_cast<std::size_t>(image->Ysize);
  if (length < pixels * static_cast<std::size_t>(bands)) return std::nullopt;
  const auto* src = static_cast<const std::uint8_t*>(raw);
  std::uint8_t* dst = bitmap->bytes().data();
  for (std::size_t i = 0; i < pixels; ++i, src += bands, dst += 4) {
    const std::uint8_t a = bands == 4 ? src[3] : 255;
    dst[0] = premultiply(src[0], a);
    dst[1] = premultiply(src[1], a);
    dst[2] = premultiply(src[2], a);
    dst[3] = a;
  }
  return bitmap;
}

}  // namespace zyvocr::platform::imageio::detail
