// Safe wrapper over the PDFium binding: the process-wide PDFium lock, documents, pages, text pages
// and bitmaps as owning handles, and one error type for the whole wrapper.
//
// Rule of use: every Document, Page, TextPage and Bitmap is created, used and released on a thread that
// holds a Library (the lock). The lock is not reentrant.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pdfium/sys/dynamic.h"

namespace quorrel::pdfium {

// What went wrong in a PDFium call; what() is the display text.
class PdfiumError : public std::runtime_error {
 public:
  enum class Kind {
    Unknown,
    FileNotFound,
    InvalidFormat,
    PasswordRequired,
    UnsupportedSecurity,
    PageNotFound,
    OperationFailed,
    LibraryUnavailable,
  };
  explicit PdfiumError(Kind kind);
  Kind kind() const { return kind_; }
  static std::string_view displayText(Kind kind);
  // FPDF_GetLastError code to kind.
  static Kind fromLastError(unsigned long code);

 private:
  Kind kind_;
};

class Document;

namespace detail {
// Releases one kind of PDFium handle; the owning classes below hold their handle in a unique_ptr
// with one of these, so moving hands the handle over and destruction releases it once.
struct CloseDocument {
  void operator()(FPDF_DOCUMENT document) const;
};
struct ClosePage {
  void operator()(FPDF_PAGE page) const;
};
struct CloseTextPage {
  void operator()(FPDF_TEXTPAGE textPage) const;
};
struct DestroyBitmap {
  void operator()(FPDF_BITMAP bitmap) const;
};
}  // namespace detail

// Holds the process-wide PDFium lock for as long as it lives; PDFium is initialised once under it.
class Library {
 public:
  // Loads PDFium if needed, then waits for the lock. Throws PdfiumError(LibraryUnavailable).
  static Library try_init();

  Library(Library&&) noexcept = default;
  Library& operator=(Library&&) = delete;
  Library(const Library&) = delete;

  // Opens a PDF file. A NUL inside the path fails with FileNotFound, inside the password with
  // OperationFailed; otherwise PDFium's load error decides the kind.
  Document load_document(const std::string& path, const std::optional<std::string>& password = std::nullopt) const;
  // Opens a PDF held in memory; the bytes must outlive the document.
  Document load_document_from_bytes(std::string_view bytes,
                                    const std::optional<std::string>& password = std::nullopt) const;

 private:
  explicit Library(std::unique_lock<std::mutex> guard) : guard_(std::move(guard)) {}
  std::unique_lock<std::mutex> guard_;
};

class Page;

class Document {
 public:
  int page_count() const;
  // 0-based. Throws PdfiumError(PageNotFound).
  Page page(int index) const;
  FPDF_DOCUMENT handle() const { return handle_.get(); }

 private:
  friend class Library;
  explicit Document(FPDF_DOCUMENT handle) : handle_(handle) {}
  std::unique_ptr<fpdf_document_t__, detail::CloseDocument> handle_;
};

// A rectangle in page space as four edges (left < right, bottom < top after normalising).
struct PageRect {
  float left = 0;
  float bottom = 0;
  float right = 0;
  float top = 0;
};

class Bitmap;
class TextPage;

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
  explicit Page(FPDF_PAGE handle) : handle_(handle) {}
  std::unique_ptr<fpdf_page_t__, detail::ClosePage> handle_;
};

// The characters PDFium reads on one page, in its reading order, including those it generates
// (spaces and line breaks between text runs).
class TextPage {
 public:
  // 0 when PDFium reports an error.
  int char_count() const;
  // The code point of one character; 0 when PDFium knows none. A character mapped above U+FFFF
  // may come as two characters holding its UTF-16 surrogates.
  char32_t unicode(int index) const;
  // Every character with a known code point, in order, surrogate pairs joined.
  std::u32string text() const;
  // The characters PDFium finds inside a rectangle of page space (edges as in PageRect), in
  // reading order, surrogate pairs joined.
  std::u32string bounded_text(const PageRect& rect) const;
  FPDF_TEXTPAGE handle() const { return handle_.get(); }

 private:
  friend class Page;
  explicit TextPage(FPDF_TEXTPAGE handle) : handle_(handle) {}
  std::unique_ptr<fpdf_textpage_t__, detail::CloseTextPage> handle_;
};

// A PDFium bitmap over caller-owned pixels (the buffer must outlive the bitmap).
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
