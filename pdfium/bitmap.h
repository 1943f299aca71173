// A PDFium bitmap in 4-byte BGRA pixels, over a buffer PDFium allocates or one the caller owns,
// and copies of its pixels as RGB, RGBA or grey.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pdfium/sys/types.h"

namespace quorrel::pdfium {

namespace detail {
struct DestroyBitmap {
  void operator()(FPDF_BITMAP bitmap) const;
};
}  // namespace detail

// Used only while a Library is held; a caller's buffer must outlive the bitmap.
class Bitmap {
 public:
  // `firstScan` null: PDFium allocates the pixels (stride 0 lets it choose the row length).
  // Throws PdfiumError(OperationFailed) when PDFium refuses the size or format.
  Bitmap(int width, int height, int format, void* firstScan, int stride);
  // Takes over a bitmap PDFium made in BGRA format (not null).
  static Bitmap adopt(FPDF_BITMAP handle) { return Bitmap(handle); }
  // Replaces the pixels of the rectangle with colour 0xAARRGGBB.
  void fill_rect(int left, int top, int width, int height, std::uint32_t argb);

  int width() const;
  int height() const;
  // Copies of the pixels, rows top to bottom without gaps, pixels left to right (BGRA format
  // assumed): R, G, B; R, G, B, A; and grey as (77·R + 150·G + 29·B) >> 8.
  std::vector<std::uint8_t> to_rgb() const;
  std::vector<std::uint8_t> to_rgba() const;
  std::vector<std::uint8_t> to_luma() const;

  FPDF_BITMAP handle() const { return handle_.get(); }

 private:
  explicit Bitmap(FPDF_BITMAP handle) : handle_(handle) {}
  template <class Emit>
  std::vector<std::uint8_t> convert(std::size_t channels, Emit emit) const;
  std::unique_ptr<fpdf_bitmap_t__, detail::DestroyBitmap> handle_;
};

}  // namespace quorrel::pdfium
