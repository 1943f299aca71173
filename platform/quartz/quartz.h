// platform/quartz: what this layer offers.
//   content_scanner.h        ContentScanner: a lexer over PDF content streams that calls one
//                            callback per registered operator with its operands on a stack;
//                            pageContents() joins a page's decoded content streams
//   pdf_objects.h            stream bytes of a PDF read with qpdf, decoded or as stored; ICC
//                            profile checks
//   pdf_context/pdf_context.h  PdfContext (library zyv_quartz_pdf): a PDF drawing context writing
//                            a new PDF to a file or to memory, with images and source pages
#pragma once

#include "platform/quartz/content_scanner.h"
#include "platform/quartz/pdf_objects.h"
