// The C types of PDFium's public interface, declared here for a library opened at run time:
// opaque handles, the plain structs passed by pointer, and the constants our callers use.
// Sizes follow the x86_64 System V ABI (unsigned long is 8 bytes, FPDF_BOOL is int).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct fpdf_document_t__;
struct fpdf_page_t__;
struct fpdf_bitmap_t__;
struct fpdf_textpage_t__;
struct fpdf_pageobject_t__;

using FPDF_DOCUMENT = fpdf_document_t__*;
using FPDF_PAGE = fpdf_page_t__*;
using FPDF_BITMAP = fpdf_bitmap_t__*;
using FPDF_TEXTPAGE = fpdf_textpage_t__*;
using FPDF_PAGEOBJECT = fpdf_pageobject_t__*;  // borrowed: the page owns its objects

using FPDF_BOOL = int;
using FPDF_DWORD = unsigned long;
using FPDF_STRING = const char*;
using FPDF_BYTESTRING = const char*;
using FPDF_WCHAR = unsigned short;

struct FS_MATRIX {
  float a, b, c, d, e, f;
};
struct FS_RECTF {
  float left, top, right, bottom;
};
struct FS_SIZEF {
  float width, height;
};

}  // extern "C"

static_assert(sizeof(FS_MATRIX) == 24);
static_assert(sizeof(FS_RECTF) == 16);
static_assert(sizeof(FS_SIZEF) == 8);
static_assert(sizeof(FPDF_WCHAR) == sizeof(char16_t));
static_assert(sizeof(FPDF_DWORD) == 8, "PDFium's unsigned long is 8 bytes on this ABI");

namespace quorrel::pdfium_sys {

// Load errors reported by FPDF_GetLastError.
inline constexpr unsigned long FPDF_ERR_SUCCESS = 0;
inline constexpr unsigned long FPDF_ERR_UNKNOWN = 1;
inline constexpr unsigned long FPDF_ERR_FILE = 2;
inline constexpr unsigned long FPDF_ERR_FORMAT = 3;
inline constexpr unsigned long FPDF_ERR_PASSWORD = 4;
inline constexpr unsigned long FPDF_ERR_SECURITY = 5;
inline constexpr unsigned long FPDF_ERR_PAGE = 6;

// Render flags.
inline constexpr int FPDF_ANNOT = 0x01;
inline constexpr int FPDF_LCD_TEXT = 0x02;
inline constexpr int FPDF_REVERSE_BYTE_ORDER = 0x10;
inline constexpr int FPDF_PRINTING = 0x800;

// Bitmap formats.
inline constexpr int FPDFBitmap_Gray = 1;
inline constexpr int FPDFBitmap_BGR = 2;
inline constexpr int FPDFBitmap_BGRx = 3;
inline constexpr int FPDFBitmap_BGRA = 4;

}  // namespace quorrel::pdfium_sys
