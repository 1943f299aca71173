#include "platform/imageio/bitmap.h"

#include <sys/mman.h>

#include <cstring>
#include <new>
#include <utility>

namespace zyvocr::platform::imageio {

namespace {

// Zeroed pixel memory. A page-sized bitmap is several megabytes, and touching it for the first time
// costs a fault per 4 KiB page, more than drawing it where faults are dear (virtual machines); it
// is asked for in huge pages instead, where the system offers them.
std::uint8_t* allocatePixels(std::size_t size) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  void* p = nullptr;
  if (size >= 2 * kHugePage) {
    const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
    p = std::aligned_alloc(kHugePage, rounded);
    if (p != nullptr) madvise(p, rounded, MADV_HUGEPAGE);  // only advice: ignored where unsupported
  } else {
    p = std::malloc(size == 0 ? 1 : size);
  }
  if (p == nullptr) throw std::bad_alloc();
  std::memset(p, 0, size);
  return static_cast<std::uint8_t*>(p);
}

}  // namespace

Bitmap::Bitmap(int width, int height)
    : width_(width),
      height_(height),
      size_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4),
      data_(allocatePixels(size_)) {}

Bitmap::Bitmap(const Bitmap& other) : Bitmap(other.width_, other.height_) {
  std::memcpy(data_.get(), other.data_.get(), size_);
}

Bitmap::Bitmap(Bitmap&& other) noexcept
    : width_(other.width_), height_(other.height_), size_(std::exchange(other.size_, 0)), data_(std::move(other.data_)) {}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  width_ = other.width_;
  height_ = other.height_;
  size_ = std::exchange(other.size_, 0);
  data_ = std::move(other.data_);
  return *this;
}

Bitmap& Bitmap::operator=(const Bitmap& other) {
  if (this != &other) *this = Bitmap(other);
  return *this;
}

std::optional<Bitmap> Bitmap::create(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  if (exceedsBitmapBound(width, height)) return std::nullopt;
  return Bitmap(static_cast<int>(width), static_cast<int>(height));
}

bool Bitmap::isOpaque() const {
  for (std::size_t i = 3; i < size_; i += 4) {
    if (data_[i] != 255) return false;
  }
  return true;
}

}  // namespace zyvocr::platform::imageio
