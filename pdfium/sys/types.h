// The C types of PDFium's public interface, declared here for a library opened at run time:
// opaque handles, the plain structs passed by pointer, and the constants our callers use.
// Sizes follow the x86_64 System V ABI (unsigned long is 8 bytes, FPDF_BOOL is int).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Handles: pointers to structs PDFium never shows; only the pointer value crosses the boundary.
struct fpdf_document_t__;
struct fpdf_page_t__;
struct fpdf_bitmap_t__;
struct fpdf_textpage_t__;
struct fpdf_pageobject_t__;
struct fpdf_font_t__;
struct fpdf_annotation_t__;
struct fpdf_form_handle_t__;
struct fpdf_structtree_t__;
struct fpdf_structelement_t__;
struct fpdf_structelement_attr_t__;
struct fpdf_structelement_attr_value_t__;
struct fpdf_clippath_t__;
struct fpdf_pathsegment_t;
struct fpdf_glyphpath_t__;
struct fpdf_bookmark_t__;
struct fpdf_action_t__;
struct fpdf_dest_t__;
struct fpdf_link_t__;
struct fpdf_signature_t__;

using FPDF_DOCUMENT = fpdf_document_t__*;
using FPDF_PAGE = fpdf_page_t__*;
using FPDF_BITMAP = fpdf_bitmap_t__*;
using FPDF_TEXTPAGE = fpdf_textpage_t__*;
using FPDF_PAGEOBJECT = fpdf_pageobject_t__*;
using FPDF_FONT = fpdf_font_t__*;
using FPDF_ANNOTATION = fpdf_annotation_t__*;
using FPDF_FORMHANDLE = fpdf_form_handle_t__*;
using FPDF_STRUCTTREE = fpdf_structtree_t__*;
using FPDF_STRUCTELEMENT = fpdf_structelement_t__*;
using FPDF_STRUCTELEMENT_ATTR = const fpdf_structelement_attr_t__*;
using FPDF_STRUCTELEMENT_ATTR_VALUE = const fpdf_structelement_attr_value_t__*;
using FPDF_CLIPPATH = fpdf_clippath_t__*;
using FPDF_PATHSEGMENT = const fpdf_pathsegment_t*;
using FPDF_GLYPHPATH = const fpdf_glyphpath_t__*;
using FPDF_BOOKMARK = fpdf_bookmark_t__*;
using FPDF_ACTION = fpdf_action_t__*;
using FPDF_DEST = fpdf_dest_t__*;
using FPDF_LINK = fpdf_link_t__*;
using FPDF_SIGNATURE = const fpdf_signature_t__*;

using FPDF_BOOL = int;
using FPDF_DWORD = unsigned long;
using FS_FLOAT = float;
using FPDF_STRING = const char*;
using FPDF_BYTESTRING = const char*;
using FPDF_WCHAR = unsigned short;
using FPDF_WIDESTRING = const unsigned short*;
using FPDF_ANNOTATION_SUBTYPE = int;
using FPDF_OBJECT_TYPE = int;
// A 4-byte signed enum upstream (its first value is -1).
using FPDF_TEXT_RENDERMODE = int;

struct FS_MATRIX {
  float a, b, c, d, e, f;
};
struct FS_RECTF {
  float left, top, right, bottom;
};
struct FS_SIZEF {
  float width, height;
};
// A file PDFium reads through its caller: m_GetBlock copies `size` bytes from `position` into
// the buffer and answers non-zero on success. PDFium copies the record; m_Param must outlive the
// document.
struct FPDF_FILEACCESS {
  unsigned long m_FileLen;
  int (*m_GetBlock)(void* param, unsigned long position, unsigned char* pBuf, unsigned long size);
  void* m_Param;
};
struct FS_POINTF {
  float x, y;
};
struct FS_QUADPOINTSF {
  float x1, y1, x2, y2, x3, y3, x4, y4;
};

struct FPDF_IMAGEOBJ_METADATA {
  unsigned int width;
  unsigned int height;
  float horizontal_dpi;
  float vertical_dpi;
  unsigned int bits_per_pixel;
  int colorspace;
  int marked_content_id;
};

struct FPDF_FILEWRITE {
  int version;
  int (*WriteBlock)(FPDF_FILEWRITE* pThis, const void* pData, unsigned long size);
};

// The form-fill information record. Every callback is optional for PDFium (it checks each for
// NULL), so a zero-filled record with only `version` set means "no callbacks, no script platform".
// PDFium keeps a pointer to it for the life of the form handle.
struct FPDF_FORMFILLINFO {
  int version;
  void* version1Callbacks[15];
  void* m_pJsPlatform;
  FPDF_BOOL xfa_disabled;
  void* version2Callbacks[17];
};

// One character's record as the batched character query fills it. Not a type of upstream PDFium:
// the batched query is an extension a library may offer.
struct FPDF_CHARINFO {
  FPDF_PAGEOBJECT text_object;
  double char_left;
  double char_right;
  double char_bottom;
  double char_top;
  FS_RECTF loose_box;
  unsigned int reserved0;
  unsigned int unicode;
  unsigned int char_code;
  int char_type;
  int render_mode;
  unsigned int reserved1;
};

}  // extern "C"

static_assert(sizeof(FS_MATRIX) == 24);
static_assert(sizeof(FS_RECTF) == 16);
static_assert(sizeof(FS_SIZEF) == 8);
static_assert(sizeof(FS_POINTF) == 8);
static_assert(sizeof(FS_QUADPOINTSF) == 32);
static_assert(sizeof(FPDF_IMAGEOBJ_METADATA) == 28 && offsetof(FPDF_IMAGEOBJ_METADATA, marked_content_id) == 24);
static_assert(sizeof(FPDF_FILEWRITE) == 16 && offsetof(FPDF_FILEWRITE, WriteBlock) == 8);
static_assert(sizeof(FPDF_FORMFILLINFO) == 280 && alignof(FPDF_FORMFILLINFO) == 8);
static_assert(offsetof(FPDF_FORMFILLINFO, m_pJsPlatform) == 128 && offsetof(FPDF_FORMFILLINFO, xfa_disabled) == 136 &&
              offsetof(FPDF_FORMFILLINFO, version2Callbacks) == 144);
static_assert(sizeof(FPDF_CHARINFO) == 80 && offsetof(FPDF_CHARINFO, loose_box) == 40 &&
              offsetof(FPDF_CHARINFO, unicode) == 60 && offsetof(FPDF_CHARINFO, render_mode) == 72);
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
