#include "pdfium/page.h"

#include <cmath>

#include "pdfium/bitmap.h"
#include "pdfium/error.h"
#include "pdfium/sys/dynamic.h"
#include "pdfium/text_page.h"

namespace quorrel::pdfium {

using pdfium_sys::dynamic::pdfium;

namespace {

std::optional<PageRect> normalised(float left, float bottom, float right, float top) {
  if (!std::isfinite(left) || !std::isfinite(bottom) || !std::isfinite(right) || !std::isfinite(top)) return std::nullopt;
  return PageRect{std::fmin(left, right), std::fmin(bottom, top), std::fmax(left, right), std::fmax(bottom, top)};
}

}  // namespace

void detail::ClosePage::operator()(FPDF_PAGE page) const { pdfium().FPDF_ClosePage(page); }

std::optional<PageRect> Page::media_box() const {
  float left = 0, bottom = 0, right = 0, top = 0;
  if (pdfium().FPDFPage_GetMediaBox(handle_.get(), &left, &bottom, &right, &top) == 0) return std::nullopt;
  return normalised(left, bottom, right, top);
}

std::optional<PageRect> Page::bounding_box() const {
  FS_RECTF rect{};
  if (pdfium().FPDF_GetPageBoundingBox(handle_.get(), &rect) == 0) return std::nullopt;
  return normalised(rect.left, rect.bottom, rect.right, rect.top);
}

int Page::rotation_quarter_turns() const {
  const int turns = pdfium().FPDFPage_GetRotation(handle_.get());
  return ((turns % 4) + 4) % 4;
}

float Page::width() const { return pdfium().FPDF_GetPageWidthF(handle_.get()); }
float Page::height() const { return pdfium().FPDF_GetPageHeightF(handle_.get()); }

void Page::render(Bitmap& bitmap, const FS_MATRIX& matrix, const FS_RECTF& clip, int flags) const {
  pdfium().FPDF_RenderPageBitmapWithMatrix(bitmap.handle(), handle_.get(), &matrix, &clip, flags);
}

std::vector<Page::PlacedImage> Page::top_level_images() const {
  constexpr int kImageObject = 3;  // FPDF_PAGEOBJ_IMAGE
  std::vector<PlacedImage> images;
  const int count = pdfium().FPDFPage_CountObjects(handle_.get());
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT object = pdfium().FPDFPage_GetObject(handle_.get(), i);
    if (object == nullptr || pdfium().FPDFPageObj_GetType(object) != kImageObject) continue;
    float left = 0, bottom = 0, right = 0, top = 0;
    PlacedImage image;
    if (pdfium().FPDFPageObj_GetBounds(object, &left, &bottom, &right, &top) == 0 ||
        pdfium().FPDFImageObj_GetImagePixelSize(object, &image.pixelWidth, &image.pixelHeight) == 0) {
      continue;
    }
    const auto bounds = normalised(left, bottom, right, top);
    if (!bounds) continue;
    image.bounds = *bounds;
    images.push_back(image);
  }
  return images;
}

TextPage Page::text_page() const {
  FPDF_TEXTPAGE handle = pdfium().FPDFText_LoadPage(handle_.get());
  if (handle == nullptr) throw PdfiumError(PdfiumError::Kind::OperationFailed);
  return TextPage(handle);
}

}  // namespace quorrel::pdfium
