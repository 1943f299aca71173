// platform/coretext: what this layer offers.
//   font.h            Font: a font found through fontconfig, measured with FreeType and shaped with
//                     HarfBuzz, with fontconfig's fallback for characters it lacks
//   line.h            Line: one line of text laid out in a font (bidi, shaping, fallback), its
//                     typographic bounds, and its drawing into a PdfContext
//   glyphless_font.h  the one embedded font of a document's text: a glyph-less TrueType program
//                     under a Type0/Identity-H font with real widths and a ToUnicode map
//   glyphless_font_sharing.h  the edit importing pages of other documents with their glyph-less text moved
//                     onto this document's shared glyph-less font (one font, not one a page)
#pragma once

#include "platform/coretext/font.h"
#include "platform/coretext/line.h"
