// qprobe's text command: a page's text items as extraction makes them.
#pragma once

namespace qprobe {

// qprobe items <file> <page> [--metadata] [--words]: one line per item (text, box, rotation, font,
// size and flags); --metadata adds character codes and the generated-space flag, --words each
// item's word boxes. QUORREL_FONT_DB_DIR names a glyph-shape database to decode glyphs with.
int items(int argc, char** argv);

}  // namespace qprobe
