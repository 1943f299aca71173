// qprobe's extraction command: a document's pages as the page driver returns them.
#pragma once

namespace qprobe {

// qprobe extract <file> [--pages 5,2,...] [--limit N] [--continue] [--metadata] [--words]
// [--images DIR] [--annotations] [--forms] [--structure] [--vector] [--bounds] [--links]:
// each page record (size, label, bounds, text items, graphics, structure nodes, image references
// and what the switches add), then the page errors, the flattened pages, the extracted images
// (written into DIR) and the image error count. QUORREL_FONT_DB_DIR names a glyph-shape database.
int extract(int argc, char** argv);

}  // namespace qprobe
