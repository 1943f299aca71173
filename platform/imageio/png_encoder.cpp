#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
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

// How the pixels go into the file: the smallest lossless layout, and one row filter for the whole
// picture, chosen from a sample of rows.
struct Plan {
  int colourType;
  int filter;
};

Plan planFor(const Bitmap& bitmap) {
  // One branch-free pass: any transparency, and any pixel whose components differ.
  unsigned alpha = 255;
  unsigned colour = 0;
  const auto bytes = bitmap.bytes();
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    alpha &= bytes[i + 3];
    colour |= static_cast<unsigned>(bytes[i] ^ bytes[i + 1]) | static_cast<unsigned>(bytes[i + 1] ^ bytes[i + 2]);
  }
  const int colourType = alpha != 255 ? PNG_COLOR_TYPE_RGBA : colour != 0 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
  // Drawn pages (text, rules, flat fills) repeat the pixel to their left most of the time; the
  // unfiltered rows then keep repeated shapes byte-identical for the compressor. Photographs and
  // scans change from pixel to pixel, and the difference to the row above compresses better.
  std::size_t same = 0;
  std::size_t sampled = 0;
  for (int r = 0; r < bitmap.height(); r += 8) {
    const std::uint8_t* row = bitmap.storageRow(r);
    for (int x = 1; x < bitmap.width(); ++x, ++sampled) {
      if (std::memcmp(row + 4 * x, row + 4 * (x - 1), 4) == 0) ++same;
    }
  }
  return {colourType, 2 * same >= sampled ? PNG_FILTER_NONE : PNG_FILTER_UP};
}

// libpng reports errors by longjmp; this function keeps no object with a destructor alive across
// the jump points other than those created before setjmp.
bool writePng(png_structp png, png_infop info, const Bitmap& bitmap, const std::optional<Density>& density,
              WriteState& state, std::vector<png_byte>& row) {
  if (setjmp(png_jmpbuf(png))) return false;
  const Plan plan = planFor(bitmap);
  png_set_write_fn(png, &state, writeData, flushData);
  // A fast fixed level and filter: quick to write, and the same bytes for the same pixels.
  png_set_compression_level(png, 2);
  png_set_compression_buffer_size(png, 64 * 1024);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, plan.filter);
  png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.width()), static_cast<png_uint_32>(bitmap.height()), 8,
               plan.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (density) {
    const png_uint_32 x = pixelsPerMetre(density->dpiWidth);
    const png_uint_32 y = pixelsPerMetre(density->dpiHeight);
    if (x != 0 && y != 0) png_set_pHYs(png, info, x, y, PNG_RESOLUTION_METER);
  }
  png_write_info(png, info);
  // Opaque pixels are stored as they are (premultiplied equals straight at full alpha); libpng
  // drops the alpha byte of RGB rows itself.
  if (plan.colourType == PNG_COLOR_TYPE_RGB) png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int r = 0; r < bitmap.height() && !state.failed; ++r) {
    const std::uint8_t* src = bitmap.storageRow(r);
    png_byte* dst = row.data();
    if (plan.colourType == PNG_COLOR_TYPE_RGB) {
      png_write_row(png, src);
      continue;
    }
    if (plan.colourType == PNG_COLOR_TYPE_GRAY) {
      for (int x = 0; x < bitmap.width(); ++x) dst[x] = src[4 * x];
    } else {
      for (int x = 0; x < bitmap.width(); ++x, src += 4, dst += 4) {
        const std::uint8_t a = src[3];
        dst[0] = unpremultiply(src[0], a);
        dst[1] = unpremultiply(src[1], a);
        dst[2] = unpremultiply(src[2], a);
        dst[3] = a;
      }
    }
    png_write_row(png, row.data());
  }
  if (state.failed) return false;
  png_write_end(png, info);
  return !state.failed;
}

}  // namespace

PngEncoding encodePngReporting(const Bitmap& bitmap, const std::optional<Density>& density, const ByteSink& sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, silentWarning);
  if (png == nullptr) return PngEncoding::encoderUnavailable;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return PngEncoding::encoderUnavailable;
  }
  WriteState state{&sink, false};
  std::vector<png_byte> row(static_cast<std::size_t>(bitmap.width()) * 4);
  const bool ok = writePng(png, info, bitmap, density, state, row);
  png_destroy_write_struct(&png, &info);
  if (state.failed) return PngEncoding::sinkRefused;
  return ok ? PngEncoding::written : PngEncoding::failed;
}

bool encodePng(const Bitmap& bitmap, const std::optional<Density>& density, const ByteSink& sink) {
  return encodePngReporting(bitmap, density, sink) == PngEncoding::written;
}

}  // namespace zyvocr::platform::imageio
