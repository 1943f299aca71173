// glyph_resolver: the interface that recognises a glyph by the shape of its outline. Glyph decoding
// asks it when neither the glyph's name nor the font's own cmap gives text. One resolver serves a
// whole parser and is called from several threads at once, so implementations are thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "pdfium/font.h"

namespace quorrel::glyph_resolver {

// A glyph outline at font size 10, as the font gives it for a character code.
using GlyphOutline = std::span<const quorrel::pdfium::GlyphSegment>;

class GlyphResolver {
 public:
  virtual ~GlyphResolver() = default;
  // The printable text the outline stands for (a ligature as its letters).
  virtual std::optional<std::string> resolve(GlyphOutline outline) const = 0;
  // The code point the outline stands for, unchecked.
  virtual std::optional<std::uint32_t> resolve_codepoint(GlyphOutline outline) const = 0;
};

}  // namespace quorrel::glyph_resolver
