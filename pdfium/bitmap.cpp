/*
 * Owns one PDFium bitmap handle and copies its pixels out in tightly packed layouts. The
 * constructor or adopt supplies the handle, and DestroyBitmap releases it through the function
 * table. The three to_ methods differ only in the lambda they give convert, which reads size,
 * stride and buffer afresh on each call and walks the pixels.
 */
#include "pdfium/bitmap.h"

#include "pdfium/error.h"
#include "pdfium/sys/dynamic.h"

namespace quorrel::pdfium {

using pdfium_sys::dynamic::pdfium;

void detail::DestroyBitmap::operator()(FPDF_BITMAP bitmap) const { pdfium().FPDFBitmap_Destroy(bitmap); }

Bitmap::Bitmap(int width, int height, int format, void* firstScan, int stride)
    : handle_(pdfium().FPDFBitmap_CreateEx(width, height, format, firstScan, stride)) {
  if (!handle_) throw PdfiumError(PdfiumError::Kind::OperationFailed);
}

void Bitmap::fill_rect(int left, int top, int width, int height, std::uint32_t argb) {
  pdfium().FPDFBitmap_FillRect(handle_.get(), left, top, width, height, argb);
}

int Bitmap::width() const { return pdfium().FPDFBitmap_GetWidth(handle_.get()); }
int Bitmap::height() const { return pdfium().FPDFBitmap_GetHeight(handle_.get()); }

template <class Emit>
std::vector<std::uint8_t> Bitmap::convert(std::size_t channels, Emit emit) const {
  const auto& api = pdfium();
  const int w = width();
  const int h = height();
  const int stride = api.FPDFBitmap_GetStride(handle_.get());
  const auto* buffer = static_cast<const std::uint8_t*>(api.FPDFBitmap_GetBuffer(handle_.get()));
  // The sum is done in 64 bits because w * 4 can overflow an int: a width of 600,000,000 needs
  // 2,400,000,000 bytes. A negative stride fails here too, so the cast to size_t below cannot
  // wrap.
  if (buffer == nullptr || w <= 0 || h <= 0 || std::int64_t{stride} < std::int64_t{w} * 4) return {};
  const auto width = static_cast<std::size_t>(w);
  std::vector<std::uint8_t> out(width * static_cast<std::size_t>(h) * channels);
  std::uint8_t* to = out.data();
  for (std::size_t y = 0; y < static_cast<std::size_t>(h); ++y) {
    // Steps by stride, not width * 4, to skip row padding: width 3 with stride 16 leaves 4 bytes
    // uncopied.
    const std::uint8_t* from = buffer + y * static_cast<std::size_t>(stride);
    for (std::size_t x = 0; x < width; ++x, from += 4, to += channels) emit(from, to);
  }
  return out;
}

std::vector<std::uint8_t> Bitmap::to_rgb() const {
  return convert(3, [](const std::uint8_t* bgra, std::uint8_t* out) {
    out[0] = bgra[2];
    out[1] = bgra[1];
    out[2] = bgra[0];
  });
}

std::vector<std::uint8_t> Bitmap::to_rgba() const {
  return convert(4, [](const std::uint8_t* bgra, std::uint8_t* out) {
    out[0] = bgra[2];
    out[1] = bgra[1];
    out[2] = bgra[0];
    out[3] = bgra[3];
  });
}

// Alpha is ignored. Pure red gives 77 * 255 = 19635, and 19635 >> 8 = 76.
std::vector<std::uint8_t> Bitmap::to_luma() const {
  return convert(1, [](const std::uint8_t* bgra, std::uint8_t* out) {
    // The weights sum to 256, so white stays 255.
    out[0] = static_cast<std::uint8_t>((77U * bgra[2] + 150U * bgra[1] + 29U * bgra[0]) >> 8);
  });
}

}  // namespace quorrel::pdfium
