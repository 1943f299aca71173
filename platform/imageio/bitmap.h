// Our bitmap: device RGB, 8 bits per component, premultiplied alpha stored last (R, G, B, A).
// Coordinates at the interface have their origin at the bottom-left corner; rows are stored
// top row first, which is what the encoders and PDFium want.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>

namespace zyvocr::platform::imageio {

// Upper bound on the pixels of any one bitmap (1 GiB of RGBA); larger requests fail instead of
// exhausting memory.
inline constexpr std::int64_t kMaxBitmapPixels = std::int64_t{1} << 28;

// Whether a width x height image is beyond that bound (either side alone, or both together).
inline bool exceedsBitmapBound(std::int64_t width, std::int64_t height) {
  return width > kMaxBitmapPixels || height > kMaxBitmapPixels || width * height > kMaxBitmapPixels;
}

class Bitmap {
 public:
  // A transparent bitmap, or nothing when a side is not positive or the size exceeds the bound.
  static std::optional<Bitmap> create(std::int64_t width, std::int64_t height);

  int width() const { return width_; }
  int height() const { return height_; }
  std::size_t bytesPerRow() const { return static_cast<std::size_t>(width_) * 4; }

  // Row `row` counted from the top (storage order).
  std::uint8_t* storageRow(int row) { return data_.get() + static_cast<std::size_t>(row) * bytesPerRow(); }
  const std::uint8_t* storageRow(int row) const { return data_.get() + static_cast<std::size_t>(row) * bytesPerRow(); }
  // The pixel at (x, y) with y counted from the bottom.
  std::uint8_t* pixel(int x, int y) { return storageRow(height_ - 1 - y) + static_cast<std::size_t>(x) * 4; }
  const std::uint8_t* pixel(int x, int y) const { return storageRow(height_ - 1 - y) + static_cast<std::size_t>(x) * 4; }

  std::span<std::uint8_t> bytes() { return {data_.get(), size_}; }
  std::span<const std::uint8_t> bytes() const { return {data_.get(), size_}; }

  // True when every pixel has alpha 255.
  bool isOpaque() const;

  Bitmap(const Bitmap& other);
  Bitmap& operator=(const Bitmap& other);
  Bitmap(Bitmap&& other) noexcept;
  Bitmap& operator=(Bitmap&& other) noexcept;
  ~Bitmap() = default;

 private:
  Bitmap(int width, int height);
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  int width_;
  int height_;
  std::size_t size_;
  std::unique_ptr<std::uint8_t[], Free> data_;
};

// Premultiplies one component: c·a/255, rounded.
inline std::uint8_t premultiply(std::uint8_t c, std::uint8_t a) {
  return static_cast<std::uint8_t>((static_cast<unsigned>(c) * a + 127U) / 255U);
}
// Undoes premultiplication: c·255/a, rounded and clamped; 0 when a is 0.
inline std::uint8_t unpremultiply(std::uint8_t c, std::uint8_t a) {
  if (a == 0) return 0;
  if (a == 255) return c;
  const unsigned v = (static_cast<unsigned>(c) * 255U + a / 2U) / a;
  return static_cast<std::uint8_t>(v > 255U ? 255U : v);
}

}  // namespace zyvocr::platform::imageio
