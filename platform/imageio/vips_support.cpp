#include "platform/imageio/vips_support.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "base/library/runtime_library.h"

namespace zyvocr::platform::imageio::detail {

namespace {

// The library of the ABI our headers describe (current minus age is the soname's number).
std::string libraryName() { return "libvips.so." + std::to_string(VIPS_LIBRARY_CURRENT - VIPS_LIBRARY_AGE); }

// Resolves every entry point; the GLib ones come from libvips' own dependencies. Nothing when
// the library is missing or lacks a name. The library stays loaded for the rest of the process.
std::optional<VipsApi> load() {
  const auto library = base::library::RuntimeLibrary::open(libraryName());
  if (!library) return std::nullopt;
  VipsApi api;
  bool complete = true;
#define ZYV_VIPS_RESOLVE(name) complete = library->resolve(api.name, #name) && complete;
  ZYV_VIPS_ENTRY_POINTS(ZYV_VIPS_RESOLVE)
#undef ZYV_VIPS_RESOLVE
  if (!complete) return std::nullopt;
  // Decoder warnings go to the diagnostics log, never onto standard error; failures are reported
  // by our own messages.
  routeLibraryMessages(api);
  if (api.vips_init("zyvocr") != 0) {
    api.vips_error_clear();
    return std::nullopt;
  }
  api.vips_cache_set_max(0);
  api.vips_cache_set_max_mem(0);
  api.vips_cache_set_max_files(0);
  return api;
}

}  // namespace

const VipsApi* vips() {
  static std::once_flag once;
  static std::optional<VipsApi> api;
  std::call_once(once, [] { api = load(); });
  return api ? &*api : nullptr;
}

void VipsUnref::operator()(VipsImage* image) const {
  // An image exists only once the library has been loaded.
  if (image != nullptr) vips()->g_object_unref(image);
}

std::optional<Bitmap> bitmapFromVips(const VipsApi& api, VipsImage* input) {
  using VipsPtr = std::unique_ptr<VipsImage, VipsUnref>;
  VipsPtr image(input);
  (api.g_object_ref)(input);  // GLib defines a macro of the same name
  VipsImage* out = nullptr;
  // Bring every colour model to 8-bit sRGB (grey, 16-bit, CMYK, Lab ...).
  if (image->Type != VIPS_INTERPRETATION_sRGB || image->BandFmt != VIPS_FORMAT_UCHAR) {
    if (api.vips_colourspace(image.get(), &out, VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
      api.vips_error_clear();
      return std::nullopt;
    }
    image.reset(out);
  }
  if (image->BandFmt != VIPS_FORMAT_UCHAR) {
    if (api.vips_cast(image.get(), &out, VIPS_FORMAT_UCHAR, nullptr) != 0) {
      api.vips_error_clear();
      return std::nullopt;
    }
    image.reset(out);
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
