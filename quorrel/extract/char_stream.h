// The character stream of a page turned into its text items: runs of characters that belong
// together on one line, in PDFium's order. Clipped, invisible, generated and math characters and
// characters without a box are left out; untrustworthy Unicode values are repaired by glyph
// decoding; missing spaces are inserted; runs split at line changes, wide gaps, dot leaders and
// backward jumps; items off the page and duplicates drawn over each other are dropped.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "pdfium/page.h"
#include "pdfium/text_page.h"
#include "quorrel/glyph_resolver/glyph_resolver.h"
#include "quorrel/types/text_item.h"

namespace quorrel::extract {

// The text items of one page. `viewBox` is the rectangle the page's viewport is made from;
// `resolver` (optional) recognises glyphs by shape; `emitWordBoxes` fills each item's words;
// `collectMetadata` fills character codes and the generated-space flag, and makes generated white
// space end a run; `mathChars` are the character indices math spans took; `textObjects`, when it
// holds one entry per character, is each character's text object as read before (so that it is
// not asked again). Reads QUORREL_DEBUG,
// QUORREL_DEBUG_GAPS and QUORREL_DEBUG_GLYPH at every call and writes their traces to standard
// error. Never fails: a page without characters gives no items.
std::vector<types::TextItem> extract_page_text_items(const pdfium::Page& page, const pdfium::TextPage& text,
                                                     const pdfium::Edges& viewBox,
                                                     const glyph_resolver::GlyphResolver* resolver,
                                                     bool emitWordBoxes, bool collectMetadata,
                                                     const std::unordered_set<std::uint32_t>& mathChars,
                                                     std::span<const std::optional<FPDF_PAGEOBJECT>> textObjects = {});

// A page-space box with corners (left, bottom) and (right, top) in viewport space, as (x0, y0, x1,
// y1) with x0 <= x1 and y0 <= y1; a coordinate that is not a number gives way to the other
// corner's.
pdfium::ViewportRect viewport_box(const pdfium::ViewportTransform& transform, float left, float bottom, float right,
                                  float top);

}  // namespace quorrel::extract
