// The one place libvips is loaded and started, and where its images become our bitmaps.
//
// libvips and what it pulls in (well over a hundred libraries) is opened at run time, at the first
// image decode or resample, so commands that never touch an image file do not pay for loading it.
#pragma once

#include <vips/vips.h>

#include <memory>
#include <optional>

#include "base/library/entry_points.h"
#include "platform/imageio/bitmap.h"

namespace zyvocr::platform::imageio::detail {

// The libvips and GLib entry points the image layer calls, resolved once from the library whose
// headers we were built with. The types come from those headers.
struct VipsApi {
#define ZYV_VIPS_ENTRY_POINTS(X)                                                                          \
  X(vips_init) X(vips_error_clear) X(vips_error_buffer) X(vips_cache_set_max) X(vips_cache_set_max_mem) X(vips_cache_set_max_files) \
  X(vips_image_new_from_buffer) X(vips_image_new_from_memory) X(vips_image_write_to_memory)                \
  X(vips_image_get_typeof) X(vips_image_get_int) X(vips_image_hasalpha) X(vips_extract_band) X(vips_thumbnail_buffer) X(vips_thumbnail_image)         \
  X(vips_colourspace) X(vips_cast) X(vips_resize) X(vips_gravity)                                         \
  X(g_object_ref) X(g_object_unref) X(g_free) X(g_log_set_default_handler) X(g_log_set_writer_func)          \
  X(g_log_default_handler) X(g_log_writer_default)
  ZYV_ENTRY_POINT_TABLE(ZYV_VIPS_ENTRY_POINTS)
};

// Loads and starts libvips once per process (operation cache off: every file is read once).
// Nothing when the library cannot be loaded or started; callers then report their own failure.
const VipsApi* vips();

// Routes GLib's log (libvips' and GLib's own messages) to the library message sink; done once,
// before libvips starts, so warnings of its start-up are caught too (library_messages.h).
void routeLibraryMessages(const VipsApi& api);

// Releases a libvips image (a GObject) through the loaded library.
struct VipsUnref {
  void operator()(VipsImage* image) const;
};
using VipsPtr = std::unique_ptr<VipsImage, VipsUnref>;

// Brings `image` to 8-bit sRGB (grey, 16-bit, CMYK, Lab ...), replacing it by the converted image;
// with `keepGrey`, 8-bit grey (one band, two with alpha) stays grey. False when libvips fails; its
// error buffer then says why.
bool convertTo8BitSRGB(const VipsApi& api, VipsPtr& image, bool keepGrey);

// Turns a decoded image (any band count and format libvips produces) into premultiplied RGBA.
// Consumes nothing; nothing when conversion fails or the size is not allowed.
std::optional<Bitmap> bitmapFromVips(const VipsApi& api, VipsImage* image);

}  // namespace zyvocr::platform::imageio::detail
