#include "platform/imageio/vips_support.h"

#include <vips/vips.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace zyvocr::platform::imageio::detail {

namespace {
struct VipsUnref {
  void operator()(VipsImage* image) const {
    if (image != nullptr) g_object_unref(image);
  }
};
using VipsPtr = std::unique_ptr<VipsImage, VipsUnref>;
}  // namespace

void ensureVipsStarted() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (VIPS_INIT("zyvocr") != 0) clearVipsError();
    // Decoder warnings would flood standard error; failures are reported by our own messages.
    g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO),
                      [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
    vips_cache_set_max(0);
    vips_cache_set_max_mem(0);
    vips_cache_set_max_files(0);
  });
}

void clearVipsError() { vips_error_clear(); }

std::optional<Bitmap> bitmapFromVips(VipsImage* input) {
  VipsPtr image(input);
  g_object_ref(input);
  VipsImage* out = nullptr;
  // Bring every colour model to 8-bit sRGB (grey, 16-bit, CMYK, Lab ...).
  if (image->Type != VIPS_INTERPRETATION_sRGB || image->BandFmt != VIPS_FORMAT_UCHAR) {
    if (vips_colourspace(image.get(), &out, VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
      clearVipsError();
      return std::nullopt;
    }
    image.reset(out);
  }
  if (image->BandFmt != VIPS_FORMAT_UCHAR) {
    if (vips_cast(image.get(), &out, VIPS_FORMAT_UCHAR, nullptr) != 0) {
      clearVipsError();
      return std::nullopt;
    }
    image.reset(out);
  }
  const int bands = image->Bands;
  if (bands != 3 && bands != 4) return std::nullopt;
  std::size_t length = 0;
  void* raw = vips_image_write_to_memory(image.get(), &length);
  if (raw == nullptr) {
    clearVipsError();
    return std::nullopt;
  }
  std::unique_ptr<void, decltype(&g_free)> memory(raw, &g_free);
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
