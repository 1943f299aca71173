// What glyph decoding asks of a character and of its font, as two small interfaces: the real ones
// read PDFium through the wrapper; tests give their own answers and count the questions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdfium/font.h"
#include "pdfium/sys/types.h"
#include "pdfium/text_page.h"

namespace quorrel::extract {

// The three facts of a character the decoder reads, each asked only when needed.
class GlyphChar {
 public:
  virtual ~GlyphChar() = default;
  virtual std::optional<FPDF_PAGEOBJECT> text_object() const = 0;
  virtual std::uint32_t char_code() const = 0;
  virtual bool has_unicode_map_error() const = 0;
};

// A character reference: its batched record when present, else the character's own calls.
class CharRefGlyphChar final : public GlyphChar {
 public:
  explicit CharRefGlyphChar(const pdfium::CharRef& ref) : ref_(ref) {}
  std::optional<FPDF_PAGEOBJECT> text_object() const override { return ref_.text_object(); }
  std::uint32_t char_code() const override { return ref_.char_code(); }
  bool has_unicode_map_error() const override { return ref_.has_unicode_map_error(); }

 private:
  const pdfium::CharRef& ref_;
};

// The font calls of glyph decoding, by font handle.
class GlyphFontAccess {
 public:
  virtual ~GlyphFontAccess() = default;
  virtual std::optional<FPDF_FONT> font_of(FPDF_PAGEOBJECT text_object) const = 0;
  virtual bool has_to_unicode(FPDF_FONT font) const = 0;
  virtual std::optional<std::string> encoding(FPDF_FONT font) const = 0;
  virtual bool is_embedded(FPDF_FONT font) const = 0;
  virtual std::optional<std::string> base_name(FPDF_FONT font) const = 0;
  virtual std::uint8_t font_type(FPDF_FONT font) const = 0;
  virtual std::optional<std::string> char_glyph_name(FPDF_FONT font, std::uint32_t code) const = 0;
  virtual std::optional<std::uint32_t> char_glyph_index(FPDF_FONT font, std::uint32_t code) const = 0;
  virtual std::optional<std::vector<std::uint8_t>> font_data(FPDF_FONT font) const = 0;
  virtual std::optional<std::vector<pdfium::GlyphSegment>> glyph_path_segments(FPDF_FONT font, std::uint32_t code,
                                                                               float font_size) const = 0;
};

// The wrapper's fonts. Calls run under the PDFium lock its caller holds; a font is asked about only
// after `font_of` found it.
class PdfiumGlyphFontAccess final : public GlyphFontAccess {
 public:
  std::optional<FPDF_FONT> font_of(FPDF_PAGEOBJECT text_object) const override;
  bool has_to_unicode(FPDF_FONT font) const override;
  std::optional<std::string> encoding(FPDF_FONT font) const override;
  bool is_embedded(FPDF_FONT font) const override;
  std::optional<std::string> base_name(FPDF_FONT font) const override;
  std::uint8_t font_type(FPDF_FONT font) const override;
  std::optional<std::string> char_glyph_name(FPDF_FONT font, std::uint32_t code) const override;
  std::optional<std::uint32_t> char_glyph_index(FPDF_FONT font, std::uint32_t code) const override;
  std::optional<std::vector<std::uint8_t>> font_data(FPDF_FONT font) const override;
  std::optional<std::vector<pdfium::GlyphSegment>> glyph_path_segments(FPDF_FONT font, std::uint32_t code,
                                                                       float font_size) const override;

 private:
  const pdfium::Font& font(FPDF_FONT handle) const { return fonts_.at(handle); }
  mutable std::unordered_map<FPDF_FONT, pdfium::Font> fonts_;
};

}  // namespace quorrel::extract
