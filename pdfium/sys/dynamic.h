// Run-time binding of PDFium: the library is found and opened once, its entry points are resolved
// by name into one table of typed function pointers, and that table lives until the process ends.
//
// Every caller reaches PDFium through pdfium(), after load_default() has succeeded, and only while
// holding the process-wide PDFium lock (quorrel::pdfium::Library): PDFium is not thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "pdfium/sys/types.h"

namespace quorrel::pdfium_sys::dynamic {

inline constexpr const char* kLibraryFileName = "libpdfium.so";

// X(name, required, return type, parameter list) for each entry point, in resolution order.
// Required entry points always hold an address; optional ones are empty when the library lacks
// the name. Grow the table here; nothing else needs to change.
#define QUORREL_PDFIUM_ENTRY_POINTS(X)                                                                  \
  /* Library and documents */                                                                           \
  X(FPDF_InitLibrary, true, void, ())                                                                   \
  X(FPDF_GetLastError, true, unsigned long, ())                                                         \
  X(FPDF_LoadDocument, true, FPDF_DOCUMENT, (FPDF_STRING file_path, FPDF_BYTESTRING password))          \
  X(FPDF_LoadMemDocument, true, FPDF_DOCUMENT, (const void* data_buf, int size, FPDF_BYTESTRING password)) \
  X(FPDF_CloseDocument, true, void, (FPDF_DOCUMENT document))                                           \
  X(FPDF_GetPageCount, true, int, (FPDF_DOCUMENT document))                                             \
  X(FPDF_GetPageSizeByIndexF, true, FPDF_BOOL, (FPDF_DOCUMENT document, int page_index, FS_SIZEF* size)) \
  /* Pages */                                                                                           \
  X(FPDF_LoadPage, true, FPDF_PAGE, (FPDF_DOCUMENT document, int page_index))                           \
  X(FPDF_ClosePage, true, void, (FPDF_PAGE page))                                                       \
  X(FPDF_GetPageWidthF, true, float, (FPDF_PAGE page))                                                  \
  X(FPDF_GetPageHeightF, true, float, (FPDF_PAGE page))                                                 \
  X(FPDF_GetPageBoundingBox, true, FPDF_BOOL, (FPDF_PAGE page, FS_RECTF * rect))                        \
  X(FPDFPage_GetRotation, true, int, (FPDF_PAGE page))                                                  \
  /* Text pages */                                                                                      \
  X(FPDFText_LoadPage, true, FPDF_TEXTPAGE, (FPDF_PAGE page))                                           \
  X(FPDFText_ClosePage, true, void, (FPDF_TEXTPAGE text_page))                                          \
  X(FPDFText_CountChars, true, int, (FPDF_TEXTPAGE text_page))                                          \
  X(FPDFText_GetUnicode, true, unsigned int, (FPDF_TEXTPAGE text_page, int index))                      \
  X(FPDFText_GetText, true, int, (FPDF_TEXTPAGE text_page, int start_index, int count, FPDF_WCHAR* result)) \
  X(FPDFText_GetBoundedText, true, int,                                                                  \
    (FPDF_TEXTPAGE text_page, double left, double top, double right, double bottom, unsigned short* buffer, int buflen)) \
  /* Bitmaps and rendering */                                                                           \
  X(FPDFBitmap_CreateEx, true, FPDF_BITMAP, (int width, int height, int format, void* first_scan, int stride)) \
  X(FPDFBitmap_Destroy, true, void, (FPDF_BITMAP bitmap))                                               \
  X(FPDFBitmap_GetWidth, true, int, (FPDF_BITMAP bitmap))                                               \
  X(FPDFBitmap_GetHeight, true, int, (FPDF_BITMAP bitmap))                                              \
  X(FPDFBitmap_GetStride, true, int, (FPDF_BITMAP bitmap))                                              \
  X(FPDFBitmap_GetFormat, true, int, (FPDF_BITMAP bitmap))                                              \
  X(FPDFBitmap_GetBuffer, true, void*, (FPDF_BITMAP bitmap))                                            \
  X(FPDFBitmap_FillRect, true, FPDF_BOOL, (FPDF_BITMAP bitmap, int left, int top, int width, int height, FPDF_DWORD color)) \
  X(FPDF_RenderPageBitmap, true, void,                                                                  \
    (FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y, int size_x, int size_y, int rotate, int flags)) \
  /* Page boxes and matrix rendering */                                                                 \
  X(FPDFPage_GetMediaBox, true, FPDF_BOOL, (FPDF_PAGE page, float* left, float* bottom, float* right, float* top)) \
  X(FPDFPage_GetCropBox, true, FPDF_BOOL, (FPDF_PAGE page, float* left, float* bottom, float* right, float* top)) \
  X(FPDF_RenderPageBitmapWithMatrix, true, void,                                                        \
    (FPDF_BITMAP bitmap, FPDF_PAGE page, const FS_MATRIX* matrix, const FS_RECTF* clipping, int flags)) \
  /* Page objects */                                                                                    \
  X(FPDFPage_CountObjects, true, int, (FPDF_PAGE page))                                                 \
  X(FPDFPage_GetObject, true, FPDF_PAGEOBJECT, (FPDF_PAGE page, int index))                             \
  X(FPDFPageObj_GetType, true, int, (FPDF_PAGEOBJECT page_object))                                      \
  X(FPDFPageObj_GetBounds, true, FPDF_BOOL,                                                             \
    (FPDF_PAGEOBJECT page_object, float* left, float* bottom, float* right, float* top))                \
  X(FPDFImageObj_GetImagePixelSize, true, FPDF_BOOL,                                                    \
    (FPDF_PAGEOBJECT image_object, unsigned int* width, unsigned int* height))

extern "C" {
#define QUORREL_PDFIUM_PFN(name, required, ret, params) using PFN_##name = ret(*) params;
QUORREL_PDFIUM_ENTRY_POINTS(QUORREL_PDFIUM_PFN)
#undef QUORREL_PDFIUM_PFN
}

// The resolved table. It owns the library handle: releasing a table closes the library, but the
// one stored by load_default() is never released.
class PdfiumBindings {
 public:
#define QUORREL_PDFIUM_FIELD(name, required, ret, params) \
  std::conditional_t<required, PFN_##name, std::optional<PFN_##name>> name{};
  QUORREL_PDFIUM_ENTRY_POINTS(QUORREL_PDFIUM_FIELD)
#undef QUORREL_PDFIUM_FIELD

  // Takes ownership of a dlopen handle and resolves every entry point. Throws LoadError naming
  // the first required entry point that is missing (the handle is then closed).
  static PdfiumBindings load(void* handle);

  PdfiumBindings(PdfiumBindings&& other) noexcept;
  PdfiumBindings& operator=(PdfiumBindings&&) = delete;
  PdfiumBindings(const PdfiumBindings&) = delete;
  ~PdfiumBindings();

 private:
  PdfiumBindings() = default;
  void* handle_ = nullptr;
};

// A failed resolution or search; what() is the full error text.
class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Finds, opens and resolves PDFium once per process. Candidates, in order: the folder named by
// PDFIUM_LIB_PATH, the folder fixed at build time, the folder of this program's own image, the
// folder of the running executable, and the bare file name (the loader's own search).
// Returns nothing on success (also when already loaded), else the error text. Thread-safe.
std::optional<std::string> load_default();

// The search itself over the given candidate files, in order: the first that opens and resolves is
// stored as the process's table. Returns nothing on success (also when already loaded), else the
// error text naming the last failure. load_default() runs it over candidate_paths().
std::optional<std::string> load_first(const std::vector<std::string>& candidates);

// The loaded table. Calling it before a successful load_default() ends the process.
const PdfiumBindings& pdfium();

// The folder of the image (executable or shared object) holding this code, when known.
std::optional<std::filesystem::path> self_dir();

// The candidate paths of the search, for diagnostics and tests.
std::vector<std::string> candidate_paths();

}  // namespace quorrel::pdfium_sys::dynamic
