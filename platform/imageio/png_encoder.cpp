#include <png.h>

#include <cmath>
#include <csetjmp>
#include <vector>

#include "platform/imageio/encoders.h"

namespace zyvocr::platform::imageio {

namespace {

struct WriteState {
  const ByteSink* sink;
  bool failed;
};

void writeData(png_structp png, png_bytep data, png_size_t length) {
  auto* state = static_cast<WriteState*>(png_get_io_ptr(png));
  if (state->failed) return;
  if (!(*state->sink)({data, length})) state->failed = true;
}

void flushData(png_structp) {}

void silentWarning(png_structp, png_const_charp) {}

png_uint_32 pixelsPerMetre(double dpi) {
  const double ppm = std::round(dpi / 0.0254);
  if (!(ppm >= 1) || ppm > 2147483647.0) return 0;
  return static_cast<png_uint_32>(ppm);
}

// libpng reports errors by longjmp; this function keeps no object with a destructor alive across
// the jump points other than those created before setjmp.
bool writePng(png_structp png, png_infop info, const Bitmap& bitmap, const std::optional<Density>& density,
              WriteState& state, std::vector<png_byte>& row) {
  if (setjmp(png_jmpbuf(png))) return false;
  const bool opaque = bitmap.isOpaque();
  png_set_write_fn(png, &state, writeData, flushData);
  // A fixed level and filter keep the output deterministic and fast.
  png_set_compression_level(png, 6);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB | PNG_FILTER_UP);
  png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.width()), static_cast<png_uint_32>(bitmap.height()), 8,
               opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (density) {
    const png_uint_32 x = pixelsPerMetre(density->dpiWidth);
    const png_uint_32 y = pixelsPerMetre(density->dpiHeight);
    if (x != 0 && y != 0) png_set_pHYs(png, info, x, y, PNG_RESOLUTION_METER);
  }
  png_write_info(png, info);
  const int channels = opaque ? 3 : 4;
  for (int r = 0; r < bitmap.height() && !state.failed; ++r) {
    const std::uint8_t* src = bitmap.storageRow(r);
    png_byte* dst = row.data();
    for (int x = 0; x < bitmap.width(); ++x, src += 4, dst += channels) {
      const std::uint8_t a = src[3];
      dst[0] = unpremultiply(src[0], a);
      dst[1] = unpremultiply(src[1], a);
      dst[2] = unpremultiply(src[2], a);
      if (channels == 4) dst[3] = a;
    }
    png_write_row(png, row.data());
  }
  if (state.failed) return false;
  png_write_end(png, info);
  return !state.failed;
}

}  // namespace

bool encodePng(const Bitmap& bitmap, const std::optional<Density>& density, const ByteSink& sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, silentWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  WriteState state{&sink, false};
  std::vector<png_byte> row(static_cast<std::size_t>(bitmap.width()) * 4);
  const bool ok = writePng(png, info, bitmap, density, state, row);
  png_destroy_write_struct(&png, &info);
  return ok;
}

}  // namespace zyvocr::platform::imageio
