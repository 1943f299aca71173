// Stand-in "libpdfium.so" libraries for the binding's tests, generated from the table: each
// exports, as do-nothing functions, the names its variant asks for. Nothing is ever called.
//   FAKE_PDFIUM_OPTIONAL   also export the optional names
//   FAKE_PDFIUM_CHAR_CODE  also export the extension name FPDFText_GetCharCode
//   FAKE_PDFIUM_HIDE_BOUNDED_TEXT  leave out the required FPDFText_GetBoundedText
#include "pdfium/sys/dynamic.h"

#ifdef FAKE_PDFIUM_HIDE_BOUNDED_TEXT
// Renames the definition the table would make, so the library lacks that one name.
#define FPDFText_GetBoundedText FPDFText_GetBoundedText_left_out
#endif

#define FAKE_EXPORT(name) extern "C" __attribute__((visibility("default"))) void name() {}
#define FAKE_required(name) FAKE_EXPORT(name)
#ifdef FAKE_PDFIUM_OPTIONAL
#define FAKE_optional(name) FAKE_EXPORT(name)
#else
#define FAKE_optional(name)
#endif
#define FAKE_extension(name)
#define FAKE_ENTRY(name, slot, ret, params) FAKE_##slot(name)
QUORREL_PDFIUM_ALL_ENTRY_POINTS(FAKE_ENTRY)

#ifdef FAKE_PDFIUM_CHAR_CODE
FAKE_EXPORT(FPDFText_GetCharCode)
#endif
