// PDF layer: documents and pages over PDFium, the page drawing transform, and documents opened
// for editing (boxes, rotation, annotations, pages) over qpdf.
#pragma once

#include "platform/pdfkit/document.h"
#include "platform/pdfkit/drawing_transform.h"
#include "platform/pdfkit/editable_document.h"
