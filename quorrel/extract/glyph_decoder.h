// GlyphDecoder: readable text for characters whose Unicode value cannot be trusted (fonts without a
// usable ToUnicode map, subset fonts with damaged names, fonts found to produce garbage, characters
// PDFium flags). It tries the glyph's name, then the embedded font's cmap read backwards, then the
// glyph-shape resolver when there is one. One decoder serves one page; every cache lives in it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "pdfium/sys/types.h"
#include "pdfium/text_page.h"
#include "quorrel/extract/glyph_font_access.h"
#include "quorrel/font_cmap/font_cmap.h"
#include "quorrel/glyph_resolver/glyph_resolver.h"

namespace quorrel::extract {

using GarbageFonts = std::unordered_set<FPDF_FONT>;

class GlyphDecoder {
 public:
  // `debug` is the QUORREL_DEBUG_GLYPH switch as the caller read it. The resolver and the font
  // access are borrowed and outlive the decoder.
  GlyphDecoder(GarbageFonts garbage, const glyph_resolver::GlyphResolver* resolver, bool debug,
               const GlyphFontAccess& fonts);
  // Over the wrapper's fonts.
  GlyphDecoder(GarbageFonts garbage, const glyph_resolver::GlyphResolver* resolver, bool debug);
  GlyphDecoder(const GlyphDecoder&) = delete;
  GlyphDecoder& operator=(const GlyphDecoder&) = delete;

  // The text for the character, never empty, or nothing when PDFium's value `unicode` stands. The
  // text lives until the next call.
  std::optional<std::string_view> decode(const pdfium::CharRef& ref, std::uint32_t unicode);
  std::optional<std::string_view> decode(const GlyphChar& character, std::uint32_t unicode);

 private:
  struct FontEntry {
    // Built once: outer empty until first needed; inner empty when the font has no usable cmap.
    std::optional<std::optional<font_cmap::ReverseCmap>> reverse_cmap;
    std::unordered_map<std::uint32_t, std::optional<std::string>> chars;
    bool untrusted = false;
    bool name_buggy = false;
    bool to_unicode = false;
  };

  FontEntry& entry(FPDF_FONT font);
  std::optional<std::string> resolve(FPDF_FONT font, FontEntry& entry, std::uint32_t code, std::uint32_t unicode);
  std::optional<std::string> from_reverse_cmap(FPDF_FONT font, FontEntry& entry, std::uint32_t code,
                                               std::uint32_t unicode);

  PdfiumGlyphFontAccess own_fonts_;
  const GlyphFontAccess& font_access_;
  std::unordered_map<FPDF_FONT, FontEntry> fonts_;
  GarbageFonts garbage_;
  FPDF_PAGEOBJECT memo_object_ = nullptr;
  FPDF_FONT memo_font_ = nullptr;
  FontEntry* memo_entry_ = nullptr;  // memo_font_'s entry (entries stay put in the map)
  const glyph_resolver::GlyphResolver* resolver_;
  bool debug_;
};

namespace detail {
// U+0000, U+FFFE, U+FFFF, C0 controls other than tab, line feed and carriage return, private use.
bool is_suspicious(std::uint32_t unicode);
// Any character below U+0020 or in U+007F..U+009F.
bool is_unprintable(std::string_view text);
}  // namespace detail

}  // namespace quorrel::extract
