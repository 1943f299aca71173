#include "pdfium/library.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace quorrel::pdfium {

using pdfium_sys::dynamic::pdfium;

namespace {

std::mutex& pdfiumLock() {
  static std::mutex lock;
  return lock;
}

std::once_flag gInitOnce;

bool containsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

std::optional<PageRect> normalised(float left, float bottom, float right, float top) {
  if (!std::isfinite(left) || !std::isfinite(bottom) || !std::isfinite(right) || !std::isfinite(top)) return std::nullopt;
  return PageRect{std::fmin(left, right), std::fmin(bottom, top), std::fmax(left, right), std::fmax(bottom, top)};
}

}  // namespace

PdfiumError::PdfiumError(Kind kind) : std::runtime_error(std::string(displayText(kind))), kind_(kind) {}

std::string_view PdfiumError::displayText(Kind kind) {
  switch (kind) {
    case Kind::Unknown: return "unknown pdfium error";
    case Kind::FileNotFound: return "file not found";
    case Kind::InvalidFormat: return "invalid PDF format";
    case Kind::PasswordRequired: return "password required";
    case Kind::UnsupportedSecurity: return "unsupported security handler";
    case Kind::PageNotFound: return "page not found";
    case Kind::OperationFailed: return "operation failed";
    case Kind::LibraryUnavailable: return "pdfium shared library unavailable";
  }
  return "unknown pdfium error";
}

PdfiumError::Kind PdfiumError::fromLastError(unsigned long code) {
  switch (code) {
    case pdfium_sys::FPDF_ERR_FILE: return Kind::FileNotFound;
    case pdfium_sys::FPDF_ERR_FORMAT: return Kind::InvalidFormat;
    case pdfium_sys::FPDF_ERR_PASSWORD: return Kind::PasswordRequired;
    case pdfium_sys::FPDF_ERR_SECURITY: return Kind::UnsupportedSecurity;
    case pdfium_sys::FPDF_ERR_PAGE: return Kind::PageNotFound;
    default: return Kind::Unknown;
  }
}

Library Library::try_init() {
  if (pdfium_sys::dynamic::load_default().has_value()) throw PdfiumError(PdfiumError::Kind::LibraryUnavailable);
  std::unique_lock<std::mutex> guard(pdfiumLock());
  std::call_once(gInitOnce, [] { pdfium().FPDF_InitLibrary(); });
  return Library(std::move(guard));
}

Document Library::load_document(const std::string& path, const std::optional<std::string>& password) const {
  if (containsNul(path)) throw PdfiumError(PdfiumError::Kind::FileNotFound);
  if (password && containsNul(*password)) throw PdfiumError(PdfiumError::Kind::OperationFailed);
  FPDF_DOCUMENT handle = pdfium().FPDF_LoadDocument(path.c_str(), password ? password->c_str() : nullptr);
  if (handle == nullptr) throw PdfiumError(PdfiumError::fromLastError(pdfium().FPDF_GetLastError()));
  return Document(handle);
}

Document Library::load_document_from_bytes(std::string_view bytes, const std::optional<std::string>& password) const {
  if (password && containsNul(*password)) throw PdfiumError(PdfiumError::Kind::OperationFailed);
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) throw PdfiumError(PdfiumError::Kind::OperationFailed);
  FPDF_DOCUMENT handle = pdfium().FPDF_LoadMemDocument(bytes.data(), static_cast<int>(bytes.size()),
                                                       password ? password->c_str() : nullptr);
  if (handle == nullptr) throw PdfiumError(PdfiumError::fromLastError(pdfium().FPDF_GetLastError()));
  return Document(handle);
}

namespace detail {
void CloseDocument::operator()(FPDF_DOCUMENT document) const { pdfium().FPDF_CloseDocument(document); }
void ClosePage::operator()(FPDF_PAGE page) const { pdfium().FPDF_ClosePage(page); }
void CloseTextPage::operator()(FPDF_TEXTPAGE textPage) const { pdfium().FPDFText_ClosePage(textPage); }
void DestroyBitmap::operator()(FPDF_BITMAP bitmap) const { pdfium().FPDFBitmap_Destroy(bitmap); }
}  // namespace detail

int Document::page_count() const { return pdfium().FPDF_GetPageCount(handle_.get()); }

Page Document::page(int index) const {
  if (index < 0 || index >= page_count()) throw PdfiumError(PdfiumError::Kind::PageNotFound);
  FPDF_PAGE handle = pdfium().FPDF_LoadPage(handle_.get(), index);
  if (handle == nullptr) throw PdfiumError(PdfiumError::Kind::PageNotFound);
  return Page(handle);
}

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

int TextPage::char_count() const { return std::max(0, pdfium().FPDFText_CountChars(handle_.get())); }

char32_t TextPage::unicode(int index) const {
  return static_cast<char32_t>(pdfium().FPDFText_GetUnicode(handle_.get(), index));
}

std::u32string TextPage::text() const {
  // Read character by character: FPDFText_GetText leaves out code points above U+FFFF. A mapping
  // to such a code point may still come as two characters holding its UTF-16 surrogates; they are
  // joined here.
  std::u32string text;
  const int count = char_count();
  text.reserve(static_cast<std::size_t>(count));
  for (int index = 0; index < count; ++index) {
    const char32_t c = unicode(index);
    if (c == 0) continue;
    if (c >= 0xDC00 && c <= 0xDFFF && !text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
      text.back() = 0x10000 + ((text.back() - 0xD800) << 10) + (c - 0xDC00);
      continue;
    }
    text.push_back(c);
  }
  return text;
}

std::u32string TextPage::bounded_text(const PageRect& rect) const {
  const auto& api = pdfium();
  const int count = api.FPDFText_GetBoundedText(handle_.get(), rect.left, rect.top, rect.right, rect.bottom, nullptr, 0);
  if (count <= 0) return {};
  std::vector<unsigned short> units(static_cast<std::size_t>(count) + 1, 0);
  const int written =
      api.FPDFText_GetBoundedText(handle_.get(), rect.left, rect.top, rect.right, rect.bottom, units.data(), count + 1);
  units.resize(static_cast<std::size_t>(std::clamp(written, 0, count)));
  std::u32string text;
  for (const unsigned short unit : units) {
    const char32_t c = unit;
    if (c == 0) continue;
    if (c >= 0xDC00 && c <= 0xDFFF && !text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF) {
      text.back() = 0x10000 + ((text.back() - 0xD800) << 10) + (c - 0xDC00);
      continue;
    }
    text.push_back(c);
  }
  return text;
}

Bitmap::Bitmap(int width, int height, int format, void* firstScan, int stride)
    : handle_(pdfium().FPDFBitmap_CreateEx(width, height, format, firstScan, stride)) {
  if (!handle_) throw PdfiumError(PdfiumError::Kind::OperationFailed);
}

void Bitmap::fill_rect(int left, int top, int width, int height, std::uint32_t argb) {
  pdfium().FPDFBitmap_FillRect(handle_.get(), left, top, width, height, argb);
}

}  // namespace quorrel::pdfium
