// PDFium for the rest of the system: the run-time binding (sys/dynamic.h) and the safe wrapper
// over it. Take a Library (the process-wide lock) for each unit of PDF work; open documents
// through it; pages, their objects, text pages, fonts and bitmaps come from those documents.
#pragma once

#include "pdfium/annotations.h"
#include "pdfium/bitmap.h"
#include "pdfium/document.h"
#include "pdfium/error.h"
#include "pdfium/font.h"
#include "pdfium/library.h"
#include "pdfium/page.h"
#include "pdfium/page_limits.h"
#include "pdfium/page_object.h"
#include "pdfium/struct_tree.h"
#include "pdfium/text_page.h"
#include "pdfium/user_unit.h"
