// The batched character query as a library offering it would answer, built from the per-character
// calls: tests install it with ScopedCharInfoBatch to run the batch path over a real PDFium.
#pragma once

#include "pdfium/sys/types.h"

namespace quorrel::pdfium::testing {

int batchFromSingleCalls(FPDF_TEXTPAGE textPage, int start, int count, FPDF_CHARINFO* infos);

}  // namespace quorrel::pdfium::testing
