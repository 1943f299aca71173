// A loaded page: its boxes, size and rotation, drawing, and its text layer.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "pdfium/sys/types.h"

namespace quorrel::pdfium {

class Bitmap;
class TextPage;

namespace detail {
struct ClosePage {
  void operator()(FPDF_PAGE page) const;
};
}  // namespace detail

// A rectangle in page space as four edges (left < right, bottom < top after normalising).
struct PageRect {
  float left = 0;
  float bottom = 0;
  float right = 0;
  float top = 0;
};

// Released before its document, while the same Library is held.
class Page {
 public:
  // The page dictionary's own /MediaBox as stored, when it has one.
  std::optional<PageRect> media_box() const;
  // The crop box clipped to the media box, unrotated (PDFium's view of the page).
  std::optional<PageRect> bounding_box() const;
  // /Rotate as quarter turns clockwise, 0 to 3.
  int rotation_quarter_turns() const;
  // Width and height after /Rotate, in points (the size PDFium's rendering matrix starts from).
  float width() const;
  float height() const;
  // How many points one unit of the page's coordinates is (/UserUnit); at least 1.
  float user_unit() const { return userUnit_; }

  // Draws the page through `matrix` (from PDFium's rotated, y-down page view in points to device
  // pixels), clipped to `clip` in pixels.
  void render(Bitmap& bitmap, const FS_MATRIX& matrix, const FS_RECTF& clip, int flags) const;

  // The images drawn directly by the page's content (not those inside form XObjects): each
  // one's bounds in page space and its size in pixels.
  struct PlacedImage {
    PageRect bounds;
    unsigned int pixelWidth = 0;
    unsigned int pixelHeight = 0;
  };
  std::vector<PlacedImage> top_level_images() const;

  // The page's text layer; it must be released before this page. Throws
  // PdfiumError(OperationFailed) when PDFium cannot build it.
  TextPage text_page() const;

  FPDF_PAGE handle() const { return handle_.get(); }

 private:
  friend class Document;
  Page(FPDF_PAGE handle, float userUnit) : handle_(handle), userUnit_(userUnit) {}
  std::unique_ptr<fpdf_page_t__, detail::ClosePage> handle_;
  float userUnit_ = 1;
};

}  // namespace quorrel::pdfium
