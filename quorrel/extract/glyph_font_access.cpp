/*
 * Answers the decoder's font questions by passing each to the wrapper's font object for that
 * handle. `font_of` has to come first: it alone fills the handle map that the other calls read.
 */
#include "quorrel/extract/glyph_font_access.h"

namespace quorrel::extract {

std::optional<FPDF_FONT> PdfiumGlyphFontAccess::font_of(FPDF_PAGEOBJECT text_object) const {
  std::optional<pdfium::Font> found = pdfium::Font::from_text_object(text_object);
  if (!found) {
    return std::nullopt;
  }
  // The map keeps the font object that later questions need, since they bring only the handle.
  // `try_emplace` leaves an entry already there untouched, so a font met again through another
  // text object keeps its first one.
  const FPDF_FONT handle = found->handle();
  fonts_.try_emplace(handle, *found);
  return handle;
}

// Here and below, a handle that `font_of` has not returned makes the map's `at` throw
// std::out_of_range.
bool PdfiumGlyphFontAccess::has_to_unicode(FPDF_FONT handle) const { return font(handle).has_to_unicode(); }

std::optional<std::string> PdfiumGlyphFontAccess::encoding(FPDF_FONT handle) const { return font(handle).encoding(); }

bool PdfiumGlyphFontAccess::is_embedded(FPDF_FONT handle) const { return font(handle).is_embedded(); }

std::optional<std::string> PdfiumGlyphFontAccess::base_name(FPDF_FONT handle) const { return font(handle).base_name(); }

std::uint8_t PdfiumGlyphFontAccess::font_type(FPDF_FONT handle) const { return font(handle).font_type(); }

std::optional<std::string> PdfiumGlyphFontAccess::char_glyph_name(FPDF_FONT handle, std::uint32_t code) const {
  return font(handle).char_glyph_name(code);
}

std::optional<std::uint32_t> PdfiumGlyphFontAccess::char_glyph_index(FPDF_FONT handle, std::uint32_t code) const {
  return font(handle).char_glyph_index(code);
}

std::optional<std::vector<std::uint8_t>> PdfiumGlyphFontAccess::font_data(FPDF_FONT handle) const {
  return font(handle).font_data();
}

std::optional<std::vector<pdfium::GlyphSegment>> PdfiumGlyphFontAccess::glyph_path_segments(FPDF_FONT handle,
                                                                                           std::uint32_t code,
                                                                                           float font_size) const {
  return font(handle).glyph_path_segments(code, font_size);
}

}  // namespace quorrel::extract
