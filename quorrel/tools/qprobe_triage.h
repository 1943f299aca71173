// qprobe's OCR triage command: which pages of a PDF need OCR, and why.
#pragma once

#include <string>

#include "quorrel/ocr_merge/page_complexity.h"

namespace qprobe {

// A page's OCR reasons as "[Scanned, EmbeddedImages]"; "[]" when it needs no OCR.
std::string reasons(const quorrel::ocr_merge::PageComplexityStats& stats);

// qprobe triage <file>: one line per page with its reasons ("[]" when it needs no OCR) and the
// statistics behind them. QUORREL_FONT_DB_DIR names a glyph-shape database to decode glyphs with.
int triage(int argc, char** argv);

}  // namespace qprobe
