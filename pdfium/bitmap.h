// A PDFium bitmap over pixels the caller owns.
#pragma once

#include <cstdint>
#include <memory>

#include "pdfium/sys/types.h"

namespace quorrel::pdfium {

namespace detail {
struct DestroyBitmap {
  void operator()(FPDF_BITMAP bitmap) const;
};
}  // namespace detail

// The buffer must outlive the bitmap; used only while a Library is held.
class Bitmap {
 public:
  // Throws PdfiumError(OperationFailed) when PDFium refuses the size or format.
  Bitmap(int width, int height, int format, void* firstScan, int stride);
  // Replaces the pixels of the rectangle with colour 0xAARRGGBB.
  void fill_rect(int left, int top, int width, int height, std::uint32_t argb);
  FPDF_BITMAP handle() const { return handle_.get(); }

 private:
  std::unique_ptr<fpdf_bitmap_t__, detail::DestroyBitmap> handle_;
};

}  // namespace quorrel::pdfium
