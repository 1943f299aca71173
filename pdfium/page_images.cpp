// Page image objects: their boxes, metadata and stream bytes, and renderings of one of them.
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/numeric/numeric.h"
#include "base/unicode/convert.h"
#include "pdfium/bitmap.h"
#include "pdfium/error.h"
#include "pdfium/page.h"
#include "pdfium/probe.h"
#include "pdfium/sys/dynamic.h"

namespace quorrel::pdfium {

using pdfium_sys::dynamic::pdfium;

namespace {

constexpr int kImageObject = 3;  // FPDF_PAGEOBJ_IMAGE
// A filter name is short ("DCTDecode"); a longer answer is not a name.
constexpr unsigned long kMaxFilterNameBytes = 256;
constexpr float kDegreesPerRadian = 57.29578f;

// The image's filter names, each one that reads as UTF-8 text.
std::vector<std::string> filter_names(FPDF_PAGEOBJECT object) {
  const auto& api = pdfium();
  std::vector<std::string> names;
  const int count = api.FPDFImageObj_GetImageFilterCount(object);
  for (int index = 0; index < count; ++index) {
    const unsigned long size = api.FPDFImageObj_GetImageFilter(object, index, nullptr, 0);
    if (size < 1 || size > kMaxFilterNameBytes) continue;
    std::string name(size, '\0');
    api.FPDFImageObj_GetImageFilter(object, index, name.data(), size);
    name.resize(std::strlen(name.c_str()));
    if (zyvocr::base::unicode::isValidUTF8(name)) names.push_back(std::move(name));
  }
  return names;
}

bool is_complete_jpeg(const ByteBuffer& bytes) {
  const std::size_t n = bytes.size();
  return n >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF && bytes[n - 2] == 0xFF &&
         bytes[n - 1] == 0xD9;
}

// The placement's rotation in degrees, 0 <= r < 360; 0 when the matrix cannot be read.
float placement_rotation(const PageObject& object) {
  const auto matrix = object.matrix();
  if (!matrix) return 0;
  const float degrees =
      zyvocr::base::numeric::euclideanRemainder(std::atan2(matrix->b, matrix->a) * kDegreesPerRadian, 360.0f);
  // A tiny negative angle raised by 360 rounds to 360 itself.
  return degrees >= 360.0f ? 0.0f : degrees;
}

// The pixel size, metadata, rotation and bytes of a listed image; false when neither pixel-size
// read works.
bool read_image_data(const PageObject& object, FPDF_PAGE page, ImageObjectInfo& info) {
  const auto& api = pdfium();
  FPDF_IMAGEOBJ_METADATA metadata{};
  const bool haveMetadata = api.FPDFImageObj_GetImageMetadata(object.handle(), page, &metadata) != 0;
  if (haveMetadata) {
    info.pixel_width = metadata.width;
    info.pixel_height = metadata.height;
    info.bits_per_pixel = metadata.bits_per_pixel;
    info.colorspace = metadata.colorspace;
  }
  unsigned int width = 0, height = 0;
  const bool haveSize = api.FPDFImageObj_GetImagePixelSize(object.handle(), &width, &height) != 0;
  if (haveSize) {
    info.pixel_width = width;
    info.pixel_height = height;
  }
  info.rotation = placement_rotation(object);
  info.data = image_object_data(object, false);
  for (const std::string& name : filter_names(object.handle())) {
    if (name != "DCTDecode") continue;
    // PDFium stops before the image codecs: a DCT image's decoded bytes are its JPEG file.
    auto jpeg = image_object_data(object, true);
    if (jpeg && is_complete_jpeg(*jpeg)) info.jpeg_data = std::move(jpeg);
    break;
  }
  return haveMetadata || haveSize;
}

}  // namespace

std::optional<ByteBuffer> image_object_data(const PageObject& object, bool decoded) {
  const auto& read = decoded ? pdfium().FPDFImageObj_GetImageDataDecoded : pdfium().FPDFImageObj_GetImageDataRaw;
  const unsigned long size = read(object.handle(), nullptr, 0);
  if (size == 0) return std::nullopt;
  // PDFium copies only into a buffer of exactly the data's size.
  ByteBuffer bytes(size, 0);
  const unsigned long copied = read(object.handle(), bytes.data(), size);
  if (copied == 0 || copied > size) return std::nullopt;
  bytes.resize(copied);
  return bytes;
}

ImageObjects Page::image_objects(bool includeData, float minSize, float maxPageFraction) const {
  const auto& api = pdfium();
  const float pageWidth = width();
  const float pageHeight = height();
  const Edges viewBox = view_box_or_size();
  // An object's bounds are in page space, before the page's turn; PDFium's width and height are
  // after it, so a quarter-turned page compares the bounds with its sides swapped.
  float spaceWidth = pageWidth;
  float spaceHeight = pageHeight;
  if (rotation() % 2 == 1) std::swap(spaceWidth, spaceHeight);
  ImageObjects result;
  std::uint64_t ordinal = 0;
  const std::uint32_t count = object_count();
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto object = this->object(i);
    if (!object || api.FPDFPageObj_GetType(object->handle()) != kImageObject) continue;
    const std::uint64_t index = ordinal++;
    float left = 0, bottom = 0, right = 0, top = 0;
    if (api.FPDFPageObj_GetBounds(object->handle(), &left, &bottom, &right, &top) == 0) {
      ++result.unreadable;
      continue;
    }
    const float boxWidth = right - left;
    const float boxHeight = top - bottom;
    if (boxWidth < minSize || boxHeight < minSize) continue;
    if (boxWidth > spaceWidth * maxPageFraction && boxHeight > spaceHeight * maxPageFraction) continue;

    ImageObjectInfo info;
    info.index = index;
    const Point a = page_to_viewport(viewBox, left, bottom);
    const Point b = page_to_viewport(viewBox, right, top);
    info.x = std::fmin(a.x, b.x);
    info.y = std::fmin(a.y, b.y);
    info.width = std::fmax(a.x, b.x) - info.x;
    info.height = std::fmax(a.y, b.y) - info.y;
    if (includeData && !read_image_data(*object, handle_.get(), info)) ++result.unreadable;
    result.images.push_back(std::move(info));
  }
  return result;
}

std::vector<ImageBox> Page::image_bounds(float minSize, float maxPageFraction) const {
  std::vector<ImageBox> boxes;
  for (const ImageObjectInfo& image : image_objects(false, minSize, maxPageFraction).images) {
    boxes.push_back({image.x, image.y, image.width, image.height});
  }
  return boxes;
}

Bitmap Page::render_image_object(std::uint64_t index) const {
  const auto& api = pdfium();
  std::uint64_t ordinal = 0;
  const std::uint32_t count = object_count();
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto object = this->object(i);
    if (!object || api.FPDFPageObj_GetType(object->handle()) != kImageObject) continue;
    if (ordinal++ != index) continue;
    const auto place = probe::page_place(handle_.get());
    FPDF_BITMAP bitmap =
        api.FPDFImageObj_GetRenderedBitmap(place ? place->first : nullptr, handle_.get(), object->handle());
    if (bitmap == nullptr) break;
    return Bitmap::adopt(bitmap);
  }
  throw PdfiumError(PdfiumError::Kind::OperationFailed);
}

}  // namespace quorrel::pdfium
