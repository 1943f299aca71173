// PDF layer: documents and pages over PDFium, and the page drawing transform.
#pragma once

#include "platform/pdfkit/document.h"
#include "platform/pdfkit/drawing_transform.h"
