// quorrel/conversion: turning a parse's input into a PDF that PDFium can open. Offers the type tests
// (path_extension, is_pdf, guess_extension_from_data, ...), convert_to_pdf, resolve_pdf_input and
// PdfInputGuard, which keeps the temporary folders of a conversion while its document is open.
// Office documents become PDFs through LibreOffice (office.h, execute_command.h); images through
// our own one-page writer (image_payload.h, image_pdf.h, svg_raster.h).
#pragma once

#include "quorrel/conversion/convert_to_pdf.h"
#include "quorrel/conversion/execute_command.h"
#include "quorrel/conversion/image_payload.h"
#include "quorrel/conversion/image_pdf.h"
#include "quorrel/conversion/input_type.h"
#include "quorrel/conversion/office.h"
#include "quorrel/conversion/pdf_input_guard.h"
#include "quorrel/conversion/resolve.h"
