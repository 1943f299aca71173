/*
 * Examines raw RGBA pixels for a single colour or for solid shapes, ignoring alpha in both cases.
 * Each entry point first checks that the buffer holds the stated size, since the pixel reads after
 * it are not bounds-checked. The shape search walks the bitmap once and grows a rectangle from
 * each unvisited coloured pixel that passes a cheap probe. A map of visited pixels keeps
 * rectangles from overlapping, so an irregular area comes out as several pieces.
 */
#include "quorrel/screenshots/solid_rects.h"

#include <algorithm>
#include <cstdio>

namespace quorrel::screenshots {

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

// Whether the bytes hold every pixel; the size is counted in 64 bits.
bool holds_pixels(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  // Dividing the byte count by 4 drops an incomplete last pixel.
  return width != 0 && height != 0 &&
         rgba.size() / 4 >= static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
}

// A view that does not own the bytes. The sizes are widened to 64 bits so that the index
// arithmetic does not overflow; color() needs a position inside the bitmap, while has() answers
// false outside it.
class Pixels {
 public:
  Pixels(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height)
      : rgba_(rgba), width_(width), height_(height) {}

  std::uint32_t color(std::uint64_t x, std::uint64_t y) const {
    const std::uint64_t at = (y * width_ + x) * 4;
    return (std::uint32_t{rgba_[at]} << 16) | (std::uint32_t{rgba_[at + 1]} << 8) | rgba_[at + 2];
  }
  bool has(std::uint64_t x, std::uint64_t y, std::uint32_t c) const {
    return x < width_ && y < height_ && color(x, y) == c;
  }

 private:
  std::span<const std::uint8_t> rgba_;
  std::uint64_t width_;
  std::uint64_t height_;
};

std::string color_text(std::uint32_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "ff%06x", static_cast<unsigned>(c));
  return text;
}

}  // namespace

bool is_solid_fill(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  if (!holds_pixels(rgba, width, height)) return false;
  const std::uint64_t count = static_cast<std::uint64_t>(width) * height;
  for (std::uint64_t i = 1; i < count; ++i) {
    const std::uint8_t* pixel = rgba.data() + i * 4;
    if (pixel[0] != rgba[0] || pixel[1] != rgba[1] || pixel[2] != rgba[2]) return false;
  }
  return true;
}

std::vector<ScreenshotRect> find_solid_rects(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                             std::uint32_t height, float page_width, float page_height) {
  std::vector<ScreenshotRect> rects;
  if (!holds_pixels(rgba, width, height)) return rects;
  const Pixels pixels(rgba, width, height);
  const std::uint64_t w = width;
  const std::uint64_t h = height;
  // Integer division: 1000 rows give 5, 600 give 3, and 599 fall under the fixed minimum of 2.
  const std::uint64_t m = h < 600 ? 2 : h / 200;
  std::vector<std::uint8_t> visited(w * h, 0);
  const auto seen = [&](std::uint64_t x, std::uint64_t y) -> std::uint8_t& { return visited[y * w + x]; };

  for (std::uint64_t y = 0; y < h; ++y) {
    for (std::uint64_t x = 0; x < w; ++x) {
      if (seen(x, y) != 0) continue;
      seen(x, y) = 1;
      const std::uint32_t c = pixels.color(x, y);
      if (c == kWhite) continue;
      // Looks only at the pixels m - 1 to the right and m - 1 below, not at those between. Both
      // matching suggests a box, one a line, none a speck that is passed over cheaply.
      const int probes = (pixels.has(x + m - 1, y, c) ? 1 : 0) + (pixels.has(x, y + m - 1, c) ? 1 : 0);
      if (probes == 0) continue;

      // Rows downward while the start column goes on in this colour; the narrowest run is the width.
      std::uint64_t run_width = w;
      std::uint64_t rows = 0;
      for (std::uint64_t r = y; r < h; ++r) {
        // The start pixel was marked as seen above, so the first row is exempt from this test.
        if (r > y && (seen(x, r) != 0 || pixels.color(x, r) != c)) break;
        std::uint64_t end = x + 1;
        while (end < w && seen(end, r) == 0 && pixels.color(end, r) == c) ++end;
        // Wider rows lose their excess here; those pixels stay unvisited and can start a shape of
        // their own later.
        run_width = std::min(run_width, end - x);
        ++rows;
      }
      // Marked even when the shape is rejected below, so that its pixels do not start another
      // search.
      for (std::uint64_t r = y; r < y + rows; ++r) {
        std::fill_n(visited.begin() + static_cast<std::ptrdiff_t>(r * w + x), run_width, std::uint8_t{1});
      }

      // The probes may have skipped a gap, so the measured sides are tested again. With m = 5, a
      // 400 x 3 bar matches only to the right and passes as a line on its width.
      const bool box = probes == 2 && run_width >= m && rows >= m;
      const bool line = probes == 1 && (run_width >= m || rows >= m);
      if (!box && !line) continue;
      const float fw = static_cast<float>(width);
      const float fh = static_cast<float>(height);
      rects.push_back(ScreenshotRect{color_text(c), static_cast<float>(x) / fw * page_width,
                                     static_cast<float>(y) / fh * page_height,
                                     static_cast<float>(run_width) / fw * page_width,
                                     static_cast<float>(rows) / fh * page_height, line});
    }
  }
  return rects;
}

}  // namespace quorrel::screenshots
