// Run-time binding of PDFium: the library is found and opened once, its entry points are resolved
// by name into one table of typed function pointers, and that table lives until the process ends.
//
// Every caller reaches PDFium through pdfium(), after load_default() has succeeded, and only while
// holding the process-wide PDFium lock (quorrel::pdfium::Library): PDFium is not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "base/library/runtime_library.h"
#include "pdfium/sys/types.h"

namespace quorrel::pdfium_sys::dynamic {

inline constexpr const char* kLibraryFileName = "libpdfium.so";

// How a slot of the table is filled.
//  required:  an upstream PDFium entry point; a library without it is refused.
//  optional:  empty when the library does not export the name.
//  extension: a name no public PDFium build exports. The library's own is used when it exports
//             one; otherwise our layer's function of the same C signature (sys/extensions.h)
//             fills the slot. Such a slot is never a reason to refuse a library, because our
//             layer always has an answer for it.
enum class Slot { required, optional, extension };

// X(name, slot, return type, parameter list) for each entry point of the table, in resolution
// order: 192 entries, 166 required, 16 optional and 10 extensions.
#define QUORREL_PDFIUM_ENTRY_POINTS(X)                                                                                 \
  /* Library and documents (10) */                                                                                    \
  X(FPDF_InitLibrary, required, void, ())                                                                             \
  X(FPDF_GetLastError, required, unsigned long, ())                                                                   \
  X(FPDF_LoadDocument, required, FPDF_DOCUMENT, (FPDF_STRING file_path, FPDF_BYTESTRING password))                    \
  X(FPDF_LoadMemDocument, required, FPDF_DOCUMENT, (const void* data_buf, int size, FPDF_BYTESTRING password))        \
  X(FPDF_LoadCustomDocument, required, FPDF_DOCUMENT, (FPDF_FILEACCESS* file_access, FPDF_BYTESTRING password))       \
  X(FPDF_CloseDocument, required, void, (FPDF_DOCUMENT document))                                                     \
  X(FPDF_GetPageCount, required, int, (FPDF_DOCUMENT document))                                                       \
  X(FPDF_GetPageSizeByIndexF, required, FPDF_BOOL, (FPDF_DOCUMENT document, int page_index, FS_SIZEF* size))          \
  X(FPDF_GetFormType, required, int, (FPDF_DOCUMENT document))                                                        \
  X(FPDFCatalog_IsTagged, required, FPDF_BOOL, (FPDF_DOCUMENT document))                                              \
  /* Forms (8) */                                                                                                     \
  X(FPDFDOC_InitFormFillEnvironment, required, FPDF_FORMHANDLE, (FPDF_DOCUMENT document, FPDF_FORMFILLINFO* formInfo))\
  X(FPDFDOC_ExitFormFillEnvironment, required, void, (FPDF_FORMHANDLE hHandle))                                       \
  X(FORM_OnAfterLoadPage, required, void, (FPDF_PAGE page, FPDF_FORMHANDLE hHandle))                                  \
  X(FORM_OnBeforeClosePage, required, void, (FPDF_PAGE page, FPDF_FORMHANDLE hHandle))                                \
  X(FORM_DoDocumentJSAction, required, void, (FPDF_FORMHANDLE hHandle))                                               \
  X(FORM_DoDocumentOpenAction, required, void, (FPDF_FORMHANDLE hHandle))                                             \
  X(FORM_DoPageAAction, required, void, (FPDF_PAGE page, FPDF_FORMHANDLE hHandle, int aaType))                        \
  X(FPDF_FFLDraw, required, void, (FPDF_FORMHANDLE hHandle, FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y, int size_x, int size_y, int rotate, int flags))\
  /* Document information (5) */                                                                                      \
  X(FPDF_GetMetaText, required, unsigned long, (FPDF_DOCUMENT document, FPDF_BYTESTRING tag, void* buffer, unsigned long buflen))\
  X(FPDF_GetPageLabel, required, unsigned long, (FPDF_DOCUMENT document, int page_index, void* buffer, unsigned long buflen))\
  X(FPDF_GetFileVersion, required, FPDF_BOOL, (FPDF_DOCUMENT doc, int* fileVersion))                                  \
  X(FPDF_GetSecurityHandlerRevision, required, int, (FPDF_DOCUMENT document))                                         \
  X(FPDF_GetDocPermissions, required, unsigned long, (FPDF_DOCUMENT document))                                        \
  /* Signatures (3) */                                                                                                \
  X(FPDF_GetSignatureCount, optional, int, (FPDF_DOCUMENT document))                                                  \
  X(FPDF_GetSignatureObject, optional, FPDF_SIGNATURE, (FPDF_DOCUMENT document, int index))                           \
  X(FPDFSignatureObj_GetByteRange, optional, unsigned long, (FPDF_SIGNATURE signature, int* buffer, unsigned long length))\
  /* XFA packets (3) */                                                                                               \
  X(FPDF_GetXFAPacketCount, required, int, (FPDF_DOCUMENT document))                                                  \
  X(FPDF_GetXFAPacketName, required, unsigned long, (FPDF_DOCUMENT document, int index, void* buffer, unsigned long buflen))\
  X(FPDF_GetXFAPacketContent, required, FPDF_BOOL, (FPDF_DOCUMENT document, int index, void* buffer, unsigned long buflen, unsigned long* out_buflen))\
  /* Pages (16) */                                                                                                    \
  X(FPDF_LoadPage, required, FPDF_PAGE, (FPDF_DOCUMENT document, int page_index))                                     \
  X(FPDF_ClosePage, required, void, (FPDF_PAGE page))                                                                 \
  X(FPDF_GetPageWidthF, required, float, (FPDF_PAGE page))                                                            \
  X(FPDF_GetPageHeightF, required, float, (FPDF_PAGE page))                                                           \
  X(FPDF_GetPageBoundingBox, required, FPDF_BOOL, (FPDF_PAGE page, FS_RECTF* rect))                                   \
  X(FPDFPage_GetRotation, required, int, (FPDF_PAGE page))                                                            \
  X(FPDFPage_SetRotation, required, void, (FPDF_PAGE page, int rotate))                                               \
  X(FPDFPage_SetCropBox, required, void, (FPDF_PAGE page, float left, float bottom, float right, float top))          \
  X(FPDFPage_GetUserUnit, optional, float, (FPDF_PAGE page))                                                          \
  X(FPDFPage_Flatten, optional, int, (FPDF_PAGE page, int nFlag))                                                     \
  X(FPDF_CreateNewDocument, optional, FPDF_DOCUMENT, ())                                                              \
  X(FPDF_ImportPagesByIndex, optional, FPDF_BOOL, (FPDF_DOCUMENT dest_doc, FPDF_DOCUMENT src_doc, const int* page_indices, unsigned long length, int index))\
  X(FPDFPage_RemoveObject, optional, FPDF_BOOL, (FPDF_PAGE page, FPDF_PAGEOBJECT page_object))                        \
  X(FPDFPageObj_Destroy, optional, void, (FPDF_PAGEOBJECT page_object))                                               \
  X(FPDFPage_GenerateContent, optional, FPDF_BOOL, (FPDF_PAGE page))                                                  \
  X(FPDF_PageToDevice, required, FPDF_BOOL, (FPDF_PAGE page, int start_x, int start_y, int size_x, int size_y, int rotate, double page_x, double page_y, int* device_x, int* device_y))\
  /* Page objects, images and clip paths (17) */                                                                      \
  X(FPDFPage_CountObjects, required, int, (FPDF_PAGE page))                                                           \
  X(FPDFPage_GetObject, required, FPDF_PAGEOBJECT, (FPDF_PAGE page, int index))                                       \
  X(FPDFPageObj_GetType, required, int, (FPDF_PAGEOBJECT page_object))                                                \
  X(FPDFPageObj_GetBounds, required, FPDF_BOOL, (FPDF_PAGEOBJECT page_object, float* left, float* bottom, float* right, float* top))\
  X(FPDFPageObj_GetMarkedContentID, required, int, (FPDF_PAGEOBJECT page_object))                                     \
  X(FPDFImageObj_GetRenderedBitmap, required, FPDF_BITMAP, (FPDF_DOCUMENT document, FPDF_PAGE page, FPDF_PAGEOBJECT image_object))\
  X(FPDFImageObj_GetBitmap, required, FPDF_BITMAP, (FPDF_PAGEOBJECT image_object))                                    \
  X(FPDFImageObj_GetImageDataDecoded, required, unsigned long, (FPDF_PAGEOBJECT image_object, void* buffer, unsigned long buflen))\
  X(FPDFImageObj_GetImageDataRaw, required, unsigned long, (FPDF_PAGEOBJECT image_object, void* buffer, unsigned long buflen))\
  X(FPDFImageObj_GetImageFilterCount, required, int, (FPDF_PAGEOBJECT image_object))                                  \
  X(FPDFImageObj_GetImageFilter, required, unsigned long, (FPDF_PAGEOBJECT image_object, int index, void* buffer, unsigned long buflen))\
  X(FPDFImageObj_GetImageMetadata, required, FPDF_BOOL, (FPDF_PAGEOBJECT image_object, FPDF_PAGE page, FPDF_IMAGEOBJ_METADATA* metadata))\
  X(FPDFImageObj_GetImagePixelSize, required, FPDF_BOOL, (FPDF_PAGEOBJECT image_object, unsigned int* width, unsigned int* height))\
  X(FPDFPageObj_GetClipPath, optional, FPDF_CLIPPATH, (FPDF_PAGEOBJECT page_object))                                  \
  X(FPDFClipPath_CountPaths, optional, int, (FPDF_CLIPPATH clip_path))                                                \
  X(FPDFClipPath_CountPathSegments, optional, int, (FPDF_CLIPPATH clip_path, int path_index))                         \
  X(FPDFClipPath_GetPathSegment, optional, FPDF_PATHSEGMENT, (FPDF_CLIPPATH clip_path, int path_index, int segment_index))\
  /* Paths, colours and form objects (12) */                                                                          \
  X(FPDFPageObj_GetMatrix, required, FPDF_BOOL, (FPDF_PAGEOBJECT page_object, FS_MATRIX* matrix))                     \
  X(FPDFPageObj_GetStrokeColor, required, FPDF_BOOL, (FPDF_PAGEOBJECT page_object, unsigned int* R, unsigned int* G, unsigned int* B, unsigned int* A))\
  X(FPDFPageObj_GetFillColor, required, FPDF_BOOL, (FPDF_PAGEOBJECT page_object, unsigned int* R, unsigned int* G, unsigned int* B, unsigned int* A))\
  X(FPDFPageObj_GetStrokeWidth, required, FPDF_BOOL, (FPDF_PAGEOBJECT page_object, float* width))                     \
  X(FPDFPath_GetDrawMode, required, FPDF_BOOL, (FPDF_PAGEOBJECT path, int* fillmode, FPDF_BOOL* stroke))              \
  X(FPDFFormObj_CountObjects, required, int, (FPDF_PAGEOBJECT form_object))                                           \
  X(FPDFFormObj_GetObject, required, FPDF_PAGEOBJECT, (FPDF_PAGEOBJECT form_object, unsigned long index))             \
  X(FPDFPath_CountSegments, required, int, (FPDF_PAGEOBJECT path))                                                    \
  X(FPDFPath_GetPathSegment, required, FPDF_PATHSEGMENT, (FPDF_PAGEOBJECT path, int index))                           \
  X(FPDFPathSegment_GetPoint, required, FPDF_BOOL, (FPDF_PATHSEGMENT segment, float* x, float* y))                    \
  X(FPDFPathSegment_GetType, required, int, (FPDF_PATHSEGMENT segment))                                               \
  X(FPDFPathSegment_GetClose, required, FPDF_BOOL, (FPDF_PATHSEGMENT segment))                                        \
  /* Text pages (25) */                                                                                               \
  X(FPDFText_LoadPage, required, FPDF_TEXTPAGE, (FPDF_PAGE page))                                                     \
  X(FPDFText_ClosePage, required, void, (FPDF_TEXTPAGE text_page))                                                    \
  X(FPDFText_CountChars, required, int, (FPDF_TEXTPAGE text_page))                                                    \
  X(FPDFText_GetUnicode, required, unsigned int, (FPDF_TEXTPAGE text_page, int index))                                \
  X(FPDFText_GetCharCode, extension, unsigned int, (FPDF_TEXTPAGE text_page, int index))                              \
  X(FPDFText_GetCharInfoBatch, optional, int, (FPDF_TEXTPAGE text_page, int start_index, int count, FPDF_CHARINFO* infos))\
  X(FPDFText_GetFontSize, required, double, (FPDF_TEXTPAGE text_page, int index))                                     \
  X(FPDFText_GetFontWeight, required, int, (FPDF_TEXTPAGE text_page, int index))                                      \
  X(FPDFText_GetFontInfo, required, unsigned long, (FPDF_TEXTPAGE text_page, int index, void* buffer, unsigned long buflen, int* flags))\
  X(FPDFText_GetCharAngle, required, float, (FPDF_TEXTPAGE text_page, int index))                                     \
  X(FPDFText_GetCharBox, required, FPDF_BOOL, (FPDF_TEXTPAGE text_page, int index, double* left, double* right, double* bottom, double* top))\
  X(FPDFText_GetLooseCharBox, required, FPDF_BOOL, (FPDF_TEXTPAGE text_page, int index, FS_RECTF* rect))              \
  X(FPDFText_GetCharOrigin, required, FPDF_BOOL, (FPDF_TEXTPAGE text_page, int index, double* x, double* y))          \
  X(FPDFText_GetMatrix, required, FPDF_BOOL, (FPDF_TEXTPAGE text_page, int index, FS_MATRIX* matrix))                 \
  X(FPDFText_IsGenerated, required, int, (FPDF_TEXTPAGE text_page, int index))                                        \
  X(FPDFText_IsHyphen, required, int, (FPDF_TEXTPAGE text_page, int index))                                           \
  X(FPDFText_HasUnicodeMapError, required, int, (FPDF_TEXTPAGE text_page, int index))                                 \
  X(FPDFText_GetTextObject, required, FPDF_PAGEOBJECT, (FPDF_TEXTPAGE text_page, int index))                          \
  X(FPDFText_GetStrokeColor, required, FPDF_BOOL, (FPDF_TEXTPAGE text_page, int index, unsigned int* R, unsigned int* G, unsigned int* B, unsigned int* A))\
  X(FPDFText_GetFillColor, required, FPDF_BOOL, (FPDF_TEXTPAGE text_page, int index, unsigned int* R, unsigned int* G, unsigned int* B, unsigned int* A))\
  X(FPDFText_CountRects, required, int, (FPDF_TEXTPAGE text_page, int start_index, int count))                        \
  X(FPDFText_GetRect, required, FPDF_BOOL, (FPDF_TEXTPAGE text_page, int rect_index, double* left, double* top, double* right, double* bottom))\
  X(FPDFText_GetBoundedText, required, int, (FPDF_TEXTPAGE text_page, double left, double top, double right, double bottom, unsigned short* buffer, int buflen))\
  X(FPDFText_GetText, required, int, (FPDF_TEXTPAGE text_page, int start_index, int count, unsigned short* result))   \
  X(FPDFTextObj_GetTextRenderMode, required, FPDF_TEXT_RENDERMODE, (FPDF_PAGEOBJECT text))                            \
  /* Bitmaps and rendering (9) */                                                                                     \
  X(FPDFBitmap_CreateEx, required, FPDF_BITMAP, (int width, int height, int format, void* first_scan, int stride))    \
  X(FPDFBitmap_Destroy, required, void, (FPDF_BITMAP bitmap))                                                         \
  X(FPDFBitmap_GetWidth, required, int, (FPDF_BITMAP bitmap))                                                         \
  X(FPDFBitmap_GetHeight, required, int, (FPDF_BITMAP bitmap))                                                        \
  X(FPDFBitmap_GetStride, required, int, (FPDF_BITMAP bitmap))                                                        \
  X(FPDFBitmap_GetFormat, required, int, (FPDF_BITMAP bitmap))                                                        \
  X(FPDFBitmap_GetBuffer, required, void*, (FPDF_BITMAP bitmap))                                                      \
  X(FPDFBitmap_FillRect, required, FPDF_BOOL, (FPDF_BITMAP bitmap, int left, int top, int width, int height, FPDF_DWORD color))\
  X(FPDF_RenderPageBitmap, required, void, (FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y, int size_x, int size_y, int rotate, int flags))\
  /* Fonts (16) */                                                                                                    \
  X(FPDFTextObj_GetFont, required, FPDF_FONT, (FPDF_PAGEOBJECT text))                                                 \
  X(FPDFFont_GetBaseFontName, required, size_t, (FPDF_FONT font, char* buffer, size_t length))                        \
  X(FPDFFont_GetType, extension, int, (FPDF_FONT font))                                                               \
  X(FPDFFont_GetIsEmbedded, required, int, (FPDF_FONT font))                                                          \
  X(FPDFFont_GetAscent, required, FPDF_BOOL, (FPDF_FONT font, float font_size, float* ascent))                        \
  X(FPDFFont_GetDescent, required, FPDF_BOOL, (FPDF_FONT font, float font_size, float* descent))                      \
  X(FPDFFont_GetGlyphWidth, required, FPDF_BOOL, (FPDF_FONT font, uint32_t glyph, float font_size, float* width))     \
  X(FPDFFont_GetGlyphWidthFromCharCode, extension, FPDF_BOOL, (FPDF_FONT font, uint32_t char_code, float font_size, float* width))\
  X(FPDFFont_GetGlyphPathFromCharCode, extension, FPDF_GLYPHPATH, (FPDF_FONT font, uint32_t char_code, float font_size))\
  X(FPDFGlyphPath_CountGlyphSegments, required, int, (FPDF_GLYPHPATH glyphpath))                                      \
  X(FPDFGlyphPath_GetGlyphPathSegment, required, FPDF_PATHSEGMENT, (FPDF_GLYPHPATH glyphpath, int index))             \
  X(FPDFFont_HasToUnicode, extension, FPDF_BOOL, (FPDF_FONT font))                                                    \
  X(FPDFFont_GetCharGlyphName, extension, size_t, (FPDF_FONT font, uint32_t char_code, char* buffer, size_t length))  \
  X(FPDFFont_GetEncoding, extension, size_t, (FPDF_FONT font, char* buffer, size_t length))                           \
  X(FPDFFont_GetCharGlyphIndex, extension, int, (FPDF_FONT font, uint32_t char_code))                                 \
  X(FPDFFont_GetFontData, required, FPDF_BOOL, (FPDF_FONT font, uint8_t* buffer, size_t buflen, size_t* out_buflen))  \
  /* Bookmarks, actions and links (12) */                                                                             \
  X(FPDFBookmark_GetFirstChild, required, FPDF_BOOKMARK, (FPDF_DOCUMENT document, FPDF_BOOKMARK bookmark))            \
  X(FPDFBookmark_GetNextSibling, required, FPDF_BOOKMARK, (FPDF_DOCUMENT document, FPDF_BOOKMARK bookmark))           \
  X(FPDFBookmark_GetTitle, required, unsigned long, (FPDF_BOOKMARK bookmark, void* buffer, unsigned long buflen))     \
  X(FPDFBookmark_GetDest, required, FPDF_DEST, (FPDF_DOCUMENT document, FPDF_BOOKMARK bookmark))                      \
  X(FPDFBookmark_GetAction, required, FPDF_ACTION, (FPDF_BOOKMARK bookmark))                                          \
  X(FPDFAction_GetDest, required, FPDF_DEST, (FPDF_DOCUMENT document, FPDF_ACTION action))                            \
  X(FPDFAction_GetURIPath, required, unsigned long, (FPDF_DOCUMENT document, FPDF_ACTION action, void* buffer, unsigned long buflen))\
  X(FPDFLink_Enumerate, required, FPDF_BOOL, (FPDF_PAGE page, int* start_pos, FPDF_LINK* link_annot))                 \
  X(FPDFLink_GetAction, required, FPDF_ACTION, (FPDF_LINK link))                                                      \
  X(FPDFLink_GetAnnotRect, required, FPDF_BOOL, (FPDF_LINK link_annot, FS_RECTF* rect))                               \
  X(FPDFLink_CountQuadPoints, required, int, (FPDF_LINK link_annot))                                                  \
  X(FPDFLink_GetQuadPoints, required, FPDF_BOOL, (FPDF_LINK link_annot, int quad_index, FS_QUADPOINTSF* quad_points)) \
  /* Annotations (17) */                                                                                              \
  X(FPDFPage_GetAnnotCount, required, int, (FPDF_PAGE page))                                                          \
  X(FPDFPage_GetAnnot, required, FPDF_ANNOTATION, (FPDF_PAGE page, int index))                                        \
  X(FPDFPage_CloseAnnot, required, void, (FPDF_ANNOTATION annot))                                                     \
  X(FPDFAnnot_GetSubtype, required, FPDF_ANNOTATION_SUBTYPE, (FPDF_ANNOTATION annot))                                 \
  X(FPDFAnnot_GetStringValue, required, unsigned long, (FPDF_ANNOTATION annot, FPDF_BYTESTRING key, FPDF_WCHAR* buffer, unsigned long buflen))\
  X(FPDFAnnot_HasKey, required, FPDF_BOOL, (FPDF_ANNOTATION annot, FPDF_BYTESTRING key))                              \
  X(FPDFAnnot_GetRect, required, FPDF_BOOL, (FPDF_ANNOTATION annot, FS_RECTF* rect))                                  \
  X(FPDFAnnot_HasAttachmentPoints, required, FPDF_BOOL, (FPDF_ANNOTATION annot))                                      \
  X(FPDFAnnot_CountAttachmentPoints, required, size_t, (FPDF_ANNOTATION annot))                                       \
  X(FPDFAnnot_GetAttachmentPoints, required, FPDF_BOOL, (FPDF_ANNOTATION annot, size_t quad_index, FS_QUADPOINTSF* quad_points))\
  X(FPDFAnnot_GetLink, required, FPDF_LINK, (FPDF_ANNOTATION annot))                                                  \
  X(FPDFAnnot_GetLinkedAnnot, required, FPDF_ANNOTATION, (FPDF_ANNOTATION annot, FPDF_BYTESTRING key))                \
  X(FPDFAnnot_GetObjNum, extension, int, (FPDF_ANNOTATION annot))                                                     \
  X(FPDFAnnot_GetFlags, required, int, (FPDF_ANNOTATION annot))                                                       \
  X(FPDFAnnot_SetFlags, optional, FPDF_BOOL, (FPDF_ANNOTATION annot, int flags))                                      \
  X(FPDFAnnot_GetObjectCount, required, int, (FPDF_ANNOTATION annot))                                                 \
  X(FPDFAnnot_GetObject, required, FPDF_PAGEOBJECT, (FPDF_ANNOTATION annot, int index))                               \
  /* Form fields of widget annotations (12) */                                                                        \
  X(FPDFAnnot_GetFormFieldFlags, required, int, (FPDF_FORMHANDLE handle, FPDF_ANNOTATION annot))                      \
  X(FPDFAnnot_GetFormFieldName, required, unsigned long, (FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot, FPDF_WCHAR* buffer, unsigned long buflen))\
  X(FPDFAnnot_GetFormFieldAlternateName, required, unsigned long, (FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot, FPDF_WCHAR* buffer, unsigned long buflen))\
  X(FPDFAnnot_GetFormFieldType, required, int, (FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot))                      \
  X(FPDFAnnot_GetFormFieldValue, required, unsigned long, (FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot, FPDF_WCHAR* buffer, unsigned long buflen))\
  X(FPDFAnnot_GetFormFieldExportValue, required, unsigned long, (FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot, FPDF_WCHAR* buffer, unsigned long buflen))\
  X(FPDFAnnot_GetOptionCount, required, int, (FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot))                        \
  X(FPDFAnnot_GetOptionLabel, required, unsigned long, (FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot, int index, FPDF_WCHAR* buffer, unsigned long buflen))\
  X(FPDFAnnot_IsOptionSelected, required, FPDF_BOOL, (FPDF_FORMHANDLE handle, FPDF_ANNOTATION annot, int index))      \
  X(FPDFAnnot_IsChecked, required, FPDF_BOOL, (FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot))                       \
  X(FPDFAnnot_GetFormControlCount, required, int, (FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot))                   \
  X(FPDFAnnot_GetFormControlIndex, required, int, (FPDF_FORMHANDLE hHandle, FPDF_ANNOTATION annot))                   \
  /* Destinations (2) */                                                                                              \
  X(FPDFDest_GetDestPageIndex, required, int, (FPDF_DOCUMENT document, FPDF_DEST dest))                               \
  X(FPDFDest_GetLocationInPage, required, FPDF_BOOL, (FPDF_DEST dest, FPDF_BOOL* hasXVal, FPDF_BOOL* hasYVal, FPDF_BOOL* hasZoomVal, FS_FLOAT* x, FS_FLOAT* y, FS_FLOAT* zoom))\
  /* Structure trees (25) */                                                                                          \
  X(FPDF_StructTree_GetForPage, required, FPDF_STRUCTTREE, (FPDF_PAGE page))                                          \
  X(FPDF_StructTree_Close, required, void, (FPDF_STRUCTTREE struct_tree))                                             \
  X(FPDF_StructTree_CountChildren, required, int, (FPDF_STRUCTTREE struct_tree))                                      \
  X(FPDF_StructTree_GetChildAtIndex, required, FPDF_STRUCTELEMENT, (FPDF_STRUCTTREE struct_tree, int index))          \
  X(FPDF_StructElement_GetType, required, unsigned long, (FPDF_STRUCTELEMENT struct_element, void* buffer, unsigned long buflen))\
  X(FPDF_StructElement_GetAltText, required, unsigned long, (FPDF_STRUCTELEMENT struct_element, void* buffer, unsigned long buflen))\
  X(FPDF_StructElement_GetActualText, required, unsigned long, (FPDF_STRUCTELEMENT struct_element, void* buffer, unsigned long buflen))\
  X(FPDF_StructElement_GetID, required, unsigned long, (FPDF_STRUCTELEMENT struct_element, void* buffer, unsigned long buflen))\
  X(FPDF_StructElement_GetTitle, required, unsigned long, (FPDF_STRUCTELEMENT struct_element, void* buffer, unsigned long buflen))\
  X(FPDF_StructElement_CountChildren, required, int, (FPDF_STRUCTELEMENT struct_element))                             \
  X(FPDF_StructElement_GetChildAtIndex, required, FPDF_STRUCTELEMENT, (FPDF_STRUCTELEMENT struct_element, int index)) \
  X(FPDF_StructElement_GetChildMarkedContentID, required, int, (FPDF_STRUCTELEMENT struct_element, int index))        \
  X(FPDF_StructElement_GetMarkedContentID, required, int, (FPDF_STRUCTELEMENT struct_element))                        \
  X(FPDF_StructElement_GetMarkedContentIdCount, required, int, (FPDF_STRUCTELEMENT struct_element))                   \
  X(FPDF_StructElement_GetMarkedContentIdAtIndex, required, int, (FPDF_STRUCTELEMENT struct_element, int index))      \
  X(FPDF_StructElement_GetChildObjNum, extension, int, (FPDF_STRUCTELEMENT struct_element, int index))                \
  X(FPDF_StructElement_GetAttributeCount, required, int, (FPDF_STRUCTELEMENT struct_element))                         \
  X(FPDF_StructElement_GetAttributeAtIndex, required, FPDF_STRUCTELEMENT_ATTR, (FPDF_STRUCTELEMENT struct_element, int index))\
  X(FPDF_StructElement_Attr_GetCount, required, int, (FPDF_STRUCTELEMENT_ATTR struct_attribute))                      \
  X(FPDF_StructElement_Attr_GetName, required, FPDF_BOOL, (FPDF_STRUCTELEMENT_ATTR struct_attribute, int index, void* buffer, unsigned long buflen, unsigned long* out_buflen))\
  X(FPDF_StructElement_Attr_GetValue, required, FPDF_STRUCTELEMENT_ATTR_VALUE, (FPDF_STRUCTELEMENT_ATTR struct_attribute, FPDF_BYTESTRING name))\
  X(FPDF_StructElement_Attr_GetType, required, FPDF_OBJECT_TYPE, (FPDF_STRUCTELEMENT_ATTR_VALUE value))               \
  X(FPDF_StructElement_Attr_GetBooleanValue, required, FPDF_BOOL, (FPDF_STRUCTELEMENT_ATTR_VALUE value, FPDF_BOOL* out_value))\
  X(FPDF_StructElement_Attr_GetNumberValue, required, FPDF_BOOL, (FPDF_STRUCTELEMENT_ATTR_VALUE value, float* out_value))\
  X(FPDF_StructElement_Attr_GetStringValue, required, FPDF_BOOL, (FPDF_STRUCTELEMENT_ATTR_VALUE value, void* buffer, unsigned long buflen, unsigned long* out_buflen))\

// Upstream entry points our layer calls outside the table above (rendering, boxes, large documents,
// saving, glyph outlines by code point); all required.
#define QUORREL_PDFIUM_UPSTREAM_EXTRAS(X)                                                                              \
  X(FPDF_LoadMemDocument64, required, FPDF_DOCUMENT, (const void* data_buf, size_t size, FPDF_BYTESTRING password))   \
  X(FPDFPage_GetMediaBox, required, FPDF_BOOL, (FPDF_PAGE page, float* left, float* bottom, float* right, float* top))\
  X(FPDFPage_GetCropBox, required, FPDF_BOOL, (FPDF_PAGE page, float* left, float* bottom, float* right, float* top)) \
  X(FPDF_RenderPageBitmapWithMatrix, required, void, (FPDF_BITMAP bitmap, FPDF_PAGE page, const FS_MATRIX* matrix, const FS_RECTF* clipping, int flags))\
  X(FPDF_SaveAsCopy, required, FPDF_BOOL, (FPDF_DOCUMENT document, FPDF_FILEWRITE* pFileWrite, FPDF_DWORD flags))     \
  X(FPDFFont_GetGlyphPath, required, FPDF_GLYPHPATH, (FPDF_FONT font, uint32_t glyph, float font_size))               \

// The main table comes first and the extras after it, and every use of this macro keeps that
// order: the pointer types, the fields, the resolution and the move constructor. Only summary()
// uses the main list alone, which is why its totals leave the six extras out. The last entry of
// both lists ends in a line continuation, so the blank line after each list is what ends the
// macro. Removing that blank line would pull the following line into the list.
#define QUORREL_PDFIUM_ALL_ENTRY_POINTS(X) QUORREL_PDFIUM_ENTRY_POINTS(X) QUORREL_PDFIUM_UPSTREAM_EXTRAS(X)

extern "C" {
// Turns each list entry into a named function pointer type. The entry for FPDF_GetPageCount, for
// example, becomes using PFN_FPDF_GetPageCount = int(*) (FPDF_DOCUMENT document). The slot
// argument is not used here, so an optional entry gets the same plain pointer type as a required
// one; whether it may be empty is decided later by SlotField. The types are written from the list
// and not taken from the library, so a wrong parameter list would still resolve by name and then
// be called with the wrong arguments.
#define QUORREL_PDFIUM_PFN(name, slot, ret, params) using PFN_##name = ret(*) params;
// The expansion sits inside the extern "C" block because language linkage is part of a function
// type in C++, and these pointers lead to C functions. It must also come before PdfiumBindings,
// whose fields and upstream pointers are declared with these names. The extras get their types
// here too. The helper macro is removed straight afterwards, while the two lists stay defined,
// since dynamic.cpp expands them again.
QUORREL_PDFIUM_ALL_ENTRY_POINTS(QUORREL_PDFIUM_PFN)
#undef QUORREL_PDFIUM_PFN
}

// Chooses the field type for an entry from its slot kind. This general form serves required and
// extension entries, which become plain function pointers: load() either fills them or throws, so
// callers of a loaded table can call them without a test. FPDF_GetPageCount, being required, is
// thus an int (*)(FPDF_DOCUMENT) and is called as pdfium().FPDF_GetPageCount(document).
template <Slot slot, class Fn>
struct SlotField {
  using type = Fn;
};
// Optional entries are wrapped, so a name the library lacks is an empty optional and the type
// itself reminds callers to test it. FPDFPage_Flatten, for instance, must be checked and then
// dereferenced before the call, as in (*table.FPDFPage_Flatten)(page, flag). Changing an entry
// from required to optional in the list therefore changes its field type too, and code that calls
// it directly stops compiling until it handles the empty case.
template <class Fn>
struct SlotField<Slot::optional, Fn> {
  using type = std::optional<Fn>;
};

// What a loaded table holds, for diagnostics.
struct TableSummary {
  // This is the text given to load(), which load_first() takes unchanged from its candidate list.
  // When the bare file name was the one that opened, it holds just that name and not the place
  // where the loader found the file. It is empty when load() was called without a path.
  std::string path;              // the file the table was resolved from
  // Adds up from the other counts: requiredBound, both extension counts and optionalTotal. With
  // the present list that is 166 + 10 + 16 = 192, whichever library was loaded, because load()
  // refuses one that lacks a required entry.
  int entries = 0;               // entries of the table (the upstream extras not counted)
  // Counts non-null pointers, not pointers that lead into the library. Entries such as
  // FPDFPage_GetAnnot or FPDF_StructTree_Close still count here after load() has swapped them for
  // functions of our layer. The upstream extras are required as well but are not included in the
  // number.
  int requiredBound = 0;         // upstream required entries, all bound in a loaded table
  int extensionsOurs = 0;        // extension slots served by our layer
  // Taken from the names load() recorded while resolving. Together with extensionsOurs it makes up
  // the ten extension slots, so a library that exports three of them gives 3 here and 7 there. A
  // value above zero also tells that some of the swaps in load() may not have happened, since
  // three of these names decide them.
  int extensionsFromLibrary = 0; // extension slots the library exported itself
  // Leaves out a slot our layer filled because the library lacked the name. FPDFPage_Flatten is
  // counted here even when load() has put our function in front of it, since that swap takes place
  // only if the library exported the original.
  int optionalBound = 0;                   // optional slots the library exported
  // FPDFPage_GetUserUnit is the one name load() can put here at present, and only when the library
  // does not export it. Such a slot is filled and can be called, so its name does not also appear
  // in emptyOptional.
  std::vector<std::string> optionalOurs;   // optional slots our layer serves, in table order
  // Equals optionalBound plus the sizes of optionalOurs and emptyOptional, as each optional entry
  // falls into exactly one of the three. A library that lacks FPDFPage_GetUserUnit and the three
  // signature entries, for example, gives 12 + 1 + 3 = 16.
  int optionalTotal = 0;
  // These are the slots that callers find empty after a successful load. A name listed here did
  // not stop the library from being accepted, so what depends on it has to be tested for at the
  // point of use. FPDFPage_GetUserUnit never appears, because load() fills that slot itself when
  // the library does not.
  std::vector<std::string> emptyOptional;  // optional names the library lacks, in table order
};

// The resolved table. It owns the library handle: releasing a table closes the library, but the
// one stored by load_default() is never released.
class PdfiumBindings {
 public:
// Declares one field per entry, named exactly like the C function, so a call through the table
// reads like a call to PDFium itself. The slot word from the list is placed after Slot:: to select
// the type, which means it must be spelled like an enumerator. The braces start each field as a
// null pointer or an empty optional, and load() relies on that for optional names it does not
// find.
#define QUORREL_PDFIUM_FIELD(name, slot, ret, params) typename SlotField<Slot::slot, PFN_##name>::type name{};
  // The fields follow the order of the list, with the upstream pointers and the private members
  // after them. Members are initialized in order of declaration, and the move constructor lists
  // them in this same order, so the two should be kept in step. An entry added to the list gets
  // its type, field, lookup and move without further code, but a new extension entry also needs a
  // function of that name and signature in our layer.
  QUORREL_PDFIUM_ALL_ENTRY_POINTS(QUORREL_PDFIUM_FIELD)
#undef QUORREL_PDFIUM_FIELD

  // The library's own annotation getters when our layer stands in for them (see extensions.h).
  PFN_FPDFPage_GetAnnot upstreamGetAnnot = nullptr;
  // Set together with upstreamGetAnnot, or not at all. Both stay null when the library exports
  // FPDFAnnot_GetObjNum itself, and the table's FPDFPage_CloseAnnot is then the library's own.
  // When it is set, the table slot holds our function, so our function has to reach the library
  // through this pointer: going through the slot would only call itself again.
  PFN_FPDFPage_CloseAnnot upstreamCloseAnnot = nullptr;
  // Likewise its structure tree getters.
  PFN_FPDF_StructTree_GetForPage upstreamStructTreeGetForPage = nullptr;
  // The four structure tree pointers are filled as a group, and only when
  // FPDF_StructElement_GetChildObjNum is served by our layer. Trees are then both opened and
  // closed through our functions. If the library exports that name, all four remain null and the
  // table's slots lead straight into the library.
  PFN_FPDF_StructTree_Close upstreamStructTreeClose = nullptr;
  // Holds the library's getter for the roots of a tree, while the slot of the same entry holds
  // ours. Code that goes through the table thus passes our layer whenever it steps from a tree to
  // an element.
  PFN_FPDF_StructTree_GetChildAtIndex upstreamStructTreeGetChildAtIndex = nullptr;
  // The counterpart for stepping from one element to its child. It is swapped along with the
  // getter for roots, so elements at any depth are handed out by our layer and not just the
  // topmost ones. The entries that read an element's type, texts and attributes are not swapped
  // and lead directly to the library.
  PFN_FPDF_StructElement_GetChildAtIndex upstreamStructElementGetChildAtIndex = nullptr;
  // The library's own page flattening when our layer serves character codes: a flattened page is a
  // change of the document that the probe must follow.
  PFN_FPDFPage_Flatten upstreamFlatten = nullptr;

  // Takes ownership of an opened library and resolves every entry point. Throws LoadError with the
  // lookup's error for the first required upstream entry point that is missing (the library is
  // then closed). `path` is kept for diagnostics.
  static PdfiumBindings load(zyvocr::base::library::RuntimeLibrary library, std::string path = {});

  // Goes through the main list again on each call and sorts every entry by its slot kind. It reads
  // the pointers and the recorded names but calls no PDFium function. The counts come from the
  // names as well as the pointers, because a filled slot does not show whether the library or our
  // layer filled it. The result is an independent copy that stays valid whatever happens to the
  // table.
  TableSummary summary() const;

  // Used when load_first() moves the table that load() returns into heap storage. The function
  // pointers are copied and the library handle is taken away from the source, so exactly one table
  // closes the library. The source keeps its old pointers, which remain usable only for as long as
  // the new owner lives, so it should not be called through after the move.
  PdfiumBindings(PdfiumBindings&& other) noexcept;
  // Assigning over a loaded table would have to deal with the library the target already holds,
  // while callers may still be using pointers into it. A table is instead built once by load(),
  // moved to its final place and left unchanged from then on.
  PdfiumBindings& operator=(PdfiumBindings&&) = delete;
  // A copy would hold the same library handle, and the second destructor to run would close it
  // again. Copy assignment needs no line of its own: declaring the move assignment above already
  // makes the compiler delete it.
  PdfiumBindings(const PdfiumBindings&) = delete;
  // Closes the library if this table still owns it, after which none of the pointers that lead
  // into it may be called. This happens when load() fails on a missing name and when a thread
  // loses the race in load_first(). A table that was moved from has no library left and closes
  // nothing. The table stored for the process has been released from its unique_ptr, so this does
  // not run for it.
  ~PdfiumBindings();

 private:
  // Private, so code outside the class cannot make a table of null pointers. Any table it receives
  // has come through load(), which means that its required and extension slots are filled. This is
  // also why load_first() gives std::make_unique a finished table to move from instead of building
  // one in place.
  PdfiumBindings() = default;
  // Holds a value exactly while this table is responsible for closing the library. load() sets it
  // before the first lookup, so an exception during resolution still closes the library, and the
  // move constructor empties it in the source. The handle has to be closed by an explicit call,
  // which the destructor makes.
  std::optional<zyvocr::base::library::RuntimeLibrary> library_;
  // Kept only so that summary() can report it. Nothing is opened or looked up through it, because
  // load() receives a library that is already open.
  std::string path_;
  // The extension names found in the library, appended in list order during resolution. Extension
  // names not in it are served by our layer. summary() compares these strings with the names in
  // the list, so they must be spelled exactly as the entries are; the macro that records them
  // ensures this by using the entry's own name.
  std::vector<std::string> extensionsFromLibrary_;
  // The optional names that load() filled from our layer after the library turned out not to
  // export them. Unlike the list above, it is written by hand next to each such fallback. A new
  // fallback that does not add its name here would be counted by summary() as bound by the
  // library.
  std::vector<std::string> optionalOurs_;
};

// A failed resolution or search; what() is the full error text.
class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Finds, opens and resolves PDFium once per process. Candidates, in order: the folder named by
// PDFIUM_LIB_PATH, the folder of this program's own image, the folder fixed at build time, the
// folder of the running executable, and the bare file name (the loader's own search).
// Returns nothing on success (also when already loaded), else the error text, which names every
// candidate. Thread-safe.
std::optional<std::string> load_default();

// The search itself over the given candidate files, in order: the first that opens and resolves is
// stored as the process's table. Returns nothing on success (also when already loaded), else the
// error text naming the last failure. load_default() runs it over candidate_paths().
std::optional<std::string> load_first(const std::vector<std::string>& candidates);

// The loaded table. Calling it before a successful load_default() ends the process.
const PdfiumBindings& pdfium();

// True once a table is stored (for diagnostics; callers hold a Library instead).
bool loaded();

// The folder of the image (executable or shared object) holding this code, when known.
std::optional<std::filesystem::path> self_dir();

// The candidate paths of the search, for diagnostics and tests.
std::vector<std::string> candidate_paths();

namespace testing {
// While one exists, candidate_paths() (and so load_default()) uses the given list instead.
class ScopedCandidates {
 public:
  // Puts the list into one variable shared by the whole process, under a lock, so it applies to
  // every thread that asks for candidates afterwards. It does not undo a load: once a table is
  // stored, load_default() returns success without looking at any list, so a test of the search
  // must run before the first successful load. An empty list is a valid override and differs from
  // none. The search then fails with "no candidate" as its last error and "no place" as the places
  // looked in.
  explicit ScopedCandidates(std::vector<std::string> candidates);
  // Removes the override altogether, so candidate_paths() builds its normal list again. It does
  // not bring back a list set by an earlier object that still exists, so two of these should not
  // overlap. A table loaded while the override was in force stays loaded.
  ~ScopedCandidates();
  // The object stands for the single override of the process and stores nothing itself. If it
  // could be copied, the first copy to be destroyed would clear the list while the other was still
  // in scope.
  ScopedCandidates(const ScopedCandidates&) = delete;
  // With both copy operations deleted the class has no move operations either, so the override
  // lasts exactly as long as the scope in which the object was created.
  ScopedCandidates& operator=(const ScopedCandidates&) = delete;
};
}  // namespace testing

}  // namespace quorrel::pdfium_sys::dynamic
