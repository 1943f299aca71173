/*
 * Parses SVG bytes with librsvg, takes a pixel size from the document, draws it into a cairo
 * surface and splits that surface into an RGB plane and an alpha plane. The size is settled before
 * the surface is made, and the drawing context is gone before the pixels are read. The library
 * objects sit in unique_ptrs with matching deleters, so a throw at a later step still releases
 * them.
 */
#include "quorrel/conversion/svg_raster.h"

#include <cmath>
#include <cstring>
#include <memory>

#include <cairo.h>
#include <librsvg/rsvg.h>

#include "base/numeric/numeric.h"
#include "platform/imageio/bitmap.h"
#include "quorrel/error/error.h"

namespace quorrel::conversion {

namespace {

using error::QuorrelError;

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDestroy {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};

[[noreturn]] void no_pixmap() { throw QuorrelError(QuorrelError::Kind::Io, "could not read pixmap"); }

// The document's size in user units: its width and height (absolute units at 96 per inch), else
// its viewBox, else 100 by 100.
std::pair<double, double> document_size(RsvgHandle* handle) {
  gdouble width = 0;
  gdouble height = 0;
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) return {width, height};
  gboolean has_width = FALSE;
  gboolean has_height = FALSE;
  gboolean has_viewbox = FALSE;
  RsvgLength w{};
  RsvgLength h{};
  RsvgRectangle viewbox{};
  rsvg_handle_get_intrinsic_dimensions(handle, &has_width, &w, &has_height, &h, &has_viewbox, &viewbox);
  // A document with viewBox "0 0 24 24" and no width or height is drawn 24 by 24.
  if (has_viewbox) return {viewbox.width, viewbox.height};
  return {100.0, 100.0};
}

std::uint32_t raster_side(double side) {
  // Rounds up so that a fractional edge keeps its pixel: 100.2 gives 101. Going through float
  // first drops noise in the double, so 50.000000001 gives 50 and not 51.
  const auto whole = zyvocr::base::numeric::saturatingCast<std::uint32_t>(std::ceil(static_cast<float>(side)));
  return whole == 0 ? 1 : whole;
}

}  // namespace

RawPixels render_svg(std::string_view bytes) {
  GError* error = nullptr;
  // From data and without a base file: references to other files or URLs cannot be resolved.
  std::unique_ptr<RsvgHandle, GObjectUnref> handle(
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes.data()), bytes.size(), &error));
  if (!handle) {
    // Copied before the GError that owns the text is freed.
    const std::string message = error != nullptr ? error->message : "invalid SVG document";
    if (error != nullptr) g_error_free(error);
    throw QuorrelError(QuorrelError::Kind::Conversion, message);
  }
  // Must come before document_size, which depends on it for absolute units: a width of 1in becomes
  // 96 pixels.
  rsvg_handle_set_dpi(handle.get(), 96.0);
  const auto [doc_width, doc_height] = document_size(handle.get());
  const std::uint32_t width = raster_side(doc_width);
  const std::uint32_t height = raster_side(doc_height);
  const std::int64_t pixels = static_cast<std::int64_t>(width) * height;
  if (zyvocr::platform::imageio::exceedsBitmapBound(width, height)) no_pixmap();
  std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height)));
  // cairo reports a failed creation through the surface's status, not through a null pointer.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) no_pixmap();
  {
    std::unique_ptr<cairo_t, ContextDestroy> context(cairo_create(surface.get()));
    // The unrounded size keeps the scale at 1; a width of 100.2 covers only part of the last of
    // 101 columns.
    const RsvgRectangle viewport{0, 0, doc_width, doc_height};
    GError* render_error = nullptr;
    // A document that fails to draw part of itself still yields what was drawn.
    if (!rsvg_handle_render_document(handle.get(), context.get(), &viewport, &render_error) && render_error) {
      g_error_free(render_error);
    }
  }
  // cairo requires a flush before its pixel memory is read directly.
  cairo_surface_flush(surface.get());

  // cairo keeps premultiplied ARGB in native 32-bit words; premultiplication is undone with
  // integer division for partly transparent pixels.
  RawPixels raw;
  raw.width = width;
  raw.height = height;
  raw.rgb.resize(static_cast<std::size_t>(pixels) * 3);
  std::string alpha(static_cast<std::size_t>(pixels), '\0');
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  std::size_t out = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    // Rows are stepped by the stride, which may be larger than width * 4.
    const unsigned char* row = data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
    for (std::uint32_t x = 0; x < width; ++x, ++out) {
      std::uint32_t word = 0;
      std::memcpy(&word, row + static_cast<std::size_t>(x) * 4, 4);
      const std::uint32_t a = word >> 24;
      const std::uint32_t channel[3] = {(word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF};
      for (std::size_t i = 0; i < 3; ++i) {
        // Alpha 0 would divide by zero and 255 changes nothing, so both are copied. With alpha
        // 128, a stored 64 gives 64 * 255 / 128 = 127.
        const std::uint32_t c = a >= 1 && a <= 254 ? channel[i] * 255 / a : channel[i];
        raw.rgb[out * 3 + i] = static_cast<char>(c);
      }
      alpha[out] = static_cast<char>(a);
    }
  }
  raw.alpha = std::move(alpha);
  return raw;
}

}  // namespace quorrel::conversion
