#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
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

// The distinct colours of an opaque picture, up to a palette's 256, each with its index in order
// of first appearance. Open addressing over twice the palette's size keeps every lookup short.
class ColourTable {
 public:
  static constexpr std::size_t kMaximum = 256;

  // The colour's index, adding it when it is new; none once a 257th colour would be needed.
  std::optional<std::uint8_t> indexOf(std::uint32_t rgb) {
    std::size_t slot = (rgb * 2654435761u) >> 23;  // 9 bits: 512 slots
    while (true) {
      if (keys_[slot] == kEmpty) {
        if (colours_.size() == kMaximum) return std::nullopt;
        keys_[slot] = rgb;
        indexes_[slot] = static_cast<std::uint8_t>(colours_.size());
        colours_.push_back(rgb);
        return indexes_[slot];
      }
      if (keys_[slot] == rgb) return indexes_[slot];
      slot = (slot + 1) & (kSlots - 1);
    }
  }
  // The index of a colour the table holds.
  std::uint8_t find(std::uint32_t rgb) const {
    std::size_t slot = (rgb * 2654435761u) >> 23;
    while (keys_[slot] != rgb && keys_[slot] != kEmpty) slot = (slot + 1) & (kSlots - 1);
    return indexes_[slot];
  }
  const std::vector<std::uint32_t>& colours() const { return colours_; }

 private:
  static constexpr std::size_t kSlots = 2 * kMaximum;
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;  // no 24-bit colour
  std::array<std::uint32_t, kSlots> keys_ = filledKeys();
  std::array<std::uint8_t, kSlots> indexes_{};
  std::vector<std::uint32_t> colours_;
  static std::array<std::uint32_t, kSlots> filledKeys() {
    std::array<std::uint32_t, kSlots> keys;
    keys.fill(kEmpty);
    return keys;
  }
};

std::uint32_t rgbOf(const std::uint8_t* pixel) {
  return static_cast<std::uint32_t>(pixel[0]) << 16 | static_cast<std::uint32_t>(pixel[1]) << 8 | pixel[2];
}

// How the pixels go into the file: the smallest lossless layout, one row filter for the whole
// picture chosen from a sample of rows, and the compression that suits them.
struct Plan {
  int colourType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  int filter = PNG_FILTER_NONE;
  int level = 4;
  int strategy = Z_DEFAULT_STRATEGY;
  std::optional<ColourTable> palette;
};

// Samples per pixel of a layout, as the rows handed to libpng hold them.
int bitDepthForPalette(std::size_t colours) { return colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8; }

// The opaque picture's colours when a palette holds them, read in one pass that stops at the
// 257th colour (a photograph or a smoothly shaded drawing stops within its first rows).
std::optional<ColourTable> paletteFor(const Bitmap& bitmap, bool grey) {
  ColourTable table;
  const auto bytes = bitmap.bytes();
  if (grey) {
    // At most 256 greys: the palette pays only when it packs the samples into fewer bits.
    std::array<bool, 256> seen{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) seen[bytes[i]] = true;
    const auto count = static_cast<std::size_t>(std::count(seen.begin(), seen.end(), true));
    if (bitDepthForPalette(count) == 8) return std::nullopt;
    for (std::size_t v = 0; v < seen.size(); ++v) {
      if (seen[v]) table.indexOf(static_cast<std::uint32_t>(v * 0x010101u));
    }
    return table;
  }
  std::optional<std::uint32_t> previous;
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    const std::uint32_t rgb = rgbOf(&bytes[i]);
    if (rgb == previous) continue;
    if (!table.indexOf(rgb)) return std::nullopt;
    previous = rgb;
  }
  return table;
}

Plan planFor(const Bitmap& bitmap) {
  // One branch-free pass: any transparency, and any pixel whose components differ.
  unsigned alpha = 255;
  unsigned colour = 0;
  const auto bytes = bitmap.bytes();
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    alpha &= bytes[i + 3];
    colour |= static_cast<unsigned>(bytes[i] ^ bytes[i + 1]) | static_cast<unsigned>(bytes[i + 1] ^ bytes[i + 2]);
  }
  Plan plan;
  plan.colourType = alpha != 255 ? PNG_COLOR_TYPE_RGBA : colour != 0 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
  if (alpha == 255) plan.palette = paletteFor(bitmap, colour == 0);
  if (plan.palette) {
    // Indexes are symbols, not quantities: differences between rows or neighbours mean nothing,
    // so rows go unfiltered. A few colours (a scan drawn in a handful of greys) pack into 1, 2
    // or 4 bits a pixel, where runs of bytes are what repeats.
    plan.colourType = PNG_COLOR_TYPE_PALETTE;
    plan.bitDepth = bitDepthForPalette(plan.palette->colours().size());
    if (plan.bitDepth < 8) {
      plan.strategy = Z_RLE;
      plan.level = 2;
    }
    return plan;
  }
  // Drawn pages (text, rules, flat fills) repeat the pixel to their left most of the time; the
  // unfiltered rows then keep repeated shapes byte-identical for the compressor, whose lazy
  // matching (from level 4) finds them at little cost. Photographs and scans change from pixel to
  // pixel; the difference to the row above compresses better, and a quick level suits it best.
  std::size_t same = 0;
  std::size_t sampled = 0;
  for (int r = 0; r < bitmap.height(); r += 8) {
    const std::uint8_t* row = bitmap.storageRow(r);
    for (int x = 1; x < bitmap.width(); ++x, ++sampled) {
      if (std::memcmp(row + 4 * x, row + 4 * (x - 1), 4) == 0) ++same;
    }
  }
  if (2 * same < sampled) {
    plan.filter = PNG_FILTER_UP;
    plan.level = 3;
  }
  return plan;
}

// libpng reports errors by longjmp; this function keeps no object with a destructor alive across
// the jump points other than those created before setjmp (its arguments).
// The bytes of row `r` (top row 0) in the layout the plan writes; for the plan's RGB layout of a
// bitmap, RGBX rows whose filler libpng drops.
using RowProvider = std::function<const png_byte*(int r)>;

bool writePng(png_structp png, png_infop info, int width, int height, const Plan& plan,
              std::vector<png_color>& entries, const std::optional<Density>& density, WriteState& state,
              bool rowsHaveFiller, const RowProvider& rowOf) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &state, writeData, flushData);
  // Fixed choices for each layout: quick to write, and the same bytes for the same pixels.
  png_set_compression_level(png, plan.level);
  png_set_compression_strategy(png, plan.strategy);
  png_set_compression_buffer_size(png, 64 * 1024);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, plan.filter);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               plan.bitDepth, plan.colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (plan.palette) png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
  if (density) {
    const png_uint_32 x = pixelsPerMetre(density->dpiWidth);
    const png_uint_32 y = pixelsPerMetre(density->dpiHeight);
    if (x != 0 && y != 0) png_set_pHYs(png, info, x, y, PNG_RESOLUTION_METER);
  }
  png_write_info(png, info);
  if (rowsHaveFiller) png_set_filler(png, 0, PNG_FILLER_AFTER);
  // Palette indexes are handed over a byte each; libpng packs them into the header's bit depth.
  if (plan.bitDepth < 8) png_set_packing(png);
  for (int r = 0; r < height && !state.failed; ++r) png_write_row(png, rowOf(r));
  if (state.failed) return false;
  png_write_end(png, info);
  return !state.failed;
}

// Sets libpng up, writes the rows `rowOf` gives in the plan's layout and reports how it ended.
PngEncoding encodeRows(int width, int height, const Plan& plan, const std::optional<Density>& density,
                       const ByteSink& sink, bool rowsHaveFiller, const RowProvider& rowOf) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, silentWarning);
  if (png == nullptr) return PngEncoding::encoderUnavailable;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return PngEncoding::encoderUnavailable;
  }
  WriteState state{&sink, false};
  std::vector<png_color> entries;
  if (plan.palette) {
    for (const std::uint32_t rgb : plan.palette->colours()) {
      entries.push_back({static_cast<png_byte>(rgb >> 16), static_cast<png_byte>(rgb >> 8), static_cast<png_byte>(rgb)});
    }
  }
  const bool ok = writePng(png, info, width, height, plan, entries, density, state, rowsHaveFiller, rowOf);
  png_destroy_write_struct(&png, &info);
  if (state.failed) return PngEncoding::sinkRefused;
  return ok ? PngEncoding::written : PngEncoding::failed;
}

}  // namespace

PngEncoding encodePngReporting(const Bitmap& bitmap, const std::optional<Density>& density, const ByteSink& sink) {
  std::vector<png_byte> row(static_cast<std::size_t>(bitmap.width()) * 4);
  const Plan plan = planFor(bitmap);
  // Opaque pixels are stored as they are (premultiplied equals straight at full alpha); libpng
  // drops the alpha byte of RGB rows itself.
  const RowProvider rowOf = [&](int r) -> const png_byte* {
    const std::uint8_t* src = bitmap.storageRow(r);
    png_byte* dst = row.data();
    if (plan.colourType == PNG_COLOR_TYPE_RGB) return src;
    if (plan.colourType == PNG_COLOR_TYPE_PALETTE) {
      std::uint32_t previous = rgbOf(src);
      std::uint8_t index = plan.palette->find(previous);
      for (int x = 0; x < bitmap.width(); ++x, src += 4) {
        const std::uint32_t rgb = rgbOf(src);
        if (rgb != previous) {
          index = plan.palette->find(rgb);
          previous = rgb;
        }
        dst[x] = index;
      }
    } else if (plan.colourType == PNG_COLOR_TYPE_GRAY) {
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
    return row.data();
  };
  return encodeRows(bitmap.width(), bitmap.height(), plan, density, sink, plan.colourType == PNG_COLOR_TYPE_RGB,
                    rowOf);
}

PngEncoding encodePngSamples(std::span<const std::uint8_t> samples, std::int64_t width, std::int64_t height,
                             int components, const std::optional<Density>& density, const ByteSink& sink) {
  if (components != 1 && components != 3) return PngEncoding::failed;
  if (width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return PngEncoding::failed;
  const auto rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(components);
  if (samples.size() / rowBytes < static_cast<std::size_t>(height)) return PngEncoding::failed;
  Plan plan;
  plan.colourType = components == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB;
  // As for bitmaps: drawn pages unfiltered, photographs and scans by the row above.
  std::size_t same = 0;
  std::size_t sampled = 0;
  for (std::int64_t r = 0; r < height; r += 8) {
    const std::uint8_t* row = samples.data() + static_cast<std::size_t>(r) * rowBytes;
    for (std::int64_t x = 1; x < width; ++x, ++sampled) {
      if (std::memcmp(row + components * x, row + components * (x - 1), static_cast<std::size_t>(components)) == 0) {
        ++same;
      }
    }
  }
  if (2 * same < sampled) {
    plan.filter = PNG_FILTER_UP;
    plan.level = 3;
  }
  const RowProvider rowOf = [&](int r) { return samples.data() + static_cast<std::size_t>(r) * rowBytes; };
  return encodeRows(static_cast<int>(width), static_cast<int>(height), plan, density, sink, false, rowOf);
}

std::vector<std::uint8_t> encodePngRgba8(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                         std::uint32_t height) {
  const std::uint64_t expected = std::uint64_t{width} * height * 4;
  if (expected != rgba.size()) {
    throw std::runtime_error("pixel data of " + std::to_string(rgba.size()) + " bytes does not fit " +
                             std::to_string(width) + " x " + std::to_string(height) + " RGBA pixels");
  }
  if (width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
    throw std::runtime_error("a PNG cannot be " + std::to_string(width) + " x " + std::to_string(height) +
                             " pixels");
  }
  Plan plan;
  plan.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  plan.filter = PNG_ALL_FILTERS;
  plan.level = Z_BEST_SPEED;
  std::vector<std::uint8_t> out;
  const ByteSink sink = [&out](std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
  };
  const std::size_t rowBytes = std::size_t{width} * 4;
  const RowProvider rowOf = [&](int r) { return rgba.data() + static_cast<std::size_t>(r) * rowBytes; };
  const PngEncoding result =
      encodeRows(static_cast<int>(width), static_cast<int>(height), plan, std::nullopt, sink, false, rowOf);
  if (result != PngEncoding::written) throw std::runtime_error("the PNG encoder refused the picture");
  return out;
}

bool encodePng(const Bitmap& bitmap, const std::optional<Density>& density, const ByteSink& sink) {
  return encodePngReporting(bitmap, density, sink) == PngEncoding::written;
}

}  // namespace zyvocr::platform::imageio
