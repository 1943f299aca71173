// qprobe's OCR triage command: which pages of a PDF need OCR, and why.
#pragma once

namespace qprobe {

// qprobe triage <file>: one line per page with its reasons ("[]" when it needs no OCR) and the
// statistics behind them. QUORREL_FONT_DB_DIR names a glyph-shape database to decode glyphs with.
int triage(int argc, char** argv);

}  // namespace qprobe
