// The font of a text object: names, encoding, type, metrics, glyph outlines and the embedded
// program. Borrowed from the document, never released; not used after its document is closed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pdfium/sys/types.h"

namespace quorrel::pdfium {

// One segment of a glyph outline at the requested size: PDFium's kind (0 line-to, 1 Bézier-to,
// 2 move-to) and its point.
struct GlyphSegment {
  std::int32_t kind = 0;
  float x = 0;
  float y = 0;
};

class Font {
 public:
  static std::optional<Font> from_text_object(FPDF_PAGEOBJECT textObject);

  std::optional<std::string> base_name() const;
  // The encoding's name ("WinAnsiEncoding", a CMap name...).
  std::optional<std::string> encoding() const;
  std::optional<std::string> char_glyph_name(std::uint32_t charCode) const;
  std::optional<std::uint32_t> char_glyph_index(std::uint32_t charCode) const;
  // The library's type code, 0 to 6; anything outside reads as 0.
  std::uint8_t font_type() const;
  bool is_embedded() const;
  bool has_to_unicode() const;
  std::optional<float> ascent(float fontSize) const;
  std::optional<float> descent(float fontSize) const;
  // The advance at `fontSize` of the glyph the font uses for a Unicode code point.
  std::optional<float> glyph_width(std::uint32_t codePoint, float fontSize) const;
  // The same, addressed by the font's character code.
  std::optional<float> glyph_width_from_char_code(std::uint32_t charCode, float fontSize) const;
  // The outline of a character code at `fontSize`; segments of unknown kind are left out.
  std::optional<std::vector<GlyphSegment>> glyph_path_segments(std::uint32_t charCode, float fontSize) const;
  // The embedded font program, decoded.
  std::optional<std::vector<std::uint8_t>> font_data() const;

  FPDF_FONT handle() const { return handle_; }

 private:
  explicit Font(FPDF_FONT handle) : handle_(handle) {}
  FPDF_FONT handle_;
};

// A type code as callers read it: 0 to 6 as given, anything else 0.
std::uint8_t font_type_from_code(int code);

namespace detail {
// The two-call read of a NUL-terminated byte string: `read(buffer, length)` answers the bytes it
// needs (with no buffer and length 0) or wrote, the NUL included. None when either answer is 0 or
// the second exceeds the buffer. One trailing NUL is dropped; invalid UTF-8 becomes U+FFFD.
std::optional<std::string> readByteString(const std::function<std::size_t(char*, std::size_t)>& read);
}  // namespace detail

}  // namespace quorrel::pdfium
