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

}  // namespace quorrel::pdfium
