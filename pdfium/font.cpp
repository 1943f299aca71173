/*
 * Reads a font's properties through PDFium's C functions and turns their failure answers into
 * empty optionals. A Font is a bare handle taken from a text object, and each method asks the
 * library again, with nothing cached. The three string getters share one two-call reader, which
 * sizes the buffer first and then fills it; the font program is read in the same two steps.
 */
#include "pdfium/font.h"

#include <algorithm>

#include "base/unicode/convert.h"
#include "pdfium/sys/dynamic.h"

namespace quorrel::pdfium {

using pdfium_sys::dynamic::pdfium;

// For "Arial" the first call answers 6, the second fills 6 bytes, and dropping the NUL leaves 5. A
// string that is only a NUL gives an empty string, not none.
std::optional<std::string> detail::readByteString(const std::function<std::size_t(char*, std::size_t)>& read) {
  const std::size_t needed = read(nullptr, 0);
  if (needed == 0) return std::nullopt;
  std::string buffer(needed, '\0');
  std::size_t written = read(buffer.data(), buffer.size());
  // An answer larger than the buffer can't be a count of bytes written, and indexing with it below
  // would run past the end.
  if (written == 0 || written > buffer.size()) return std::nullopt;
  if (buffer[written - 1] == '\0') --written;
  buffer.resize(written);
  return zyvocr::base::unicode::wellFormedUTF8(std::move(buffer));
}

// The range is checked before narrowing: 257 cast straight to a byte would read as type 1. An
// out-of-range code can't be told from a real 0 afterwards.
std::uint8_t font_type_from_code(int code) { return code >= 0 && code <= 6 ? static_cast<std::uint8_t>(code) : 0; }

std::optional<Font> Font::from_text_object(FPDF_PAGEOBJECT textObject) {
  FPDF_FONT font = pdfium().FPDFTextObj_GetFont(textObject);
  if (font == nullptr) return std::nullopt;
  return Font(font);
}

std::optional<std::string> Font::base_name() const {
  return detail::readByteString(
      [this](char* buffer, std::size_t length) { return pdfium().FPDFFont_GetBaseFontName(handle_, buffer, length); });
}

std::optional<std::string> Font::encoding() const {
  return detail::readByteString(
      [this](char* buffer, std::size_t length) { return pdfium().FPDFFont_GetEncoding(handle_, buffer, length); });
}

std::optional<std::string> Font::char_glyph_name(std::uint32_t charCode) const {
  return detail::readByteString([this, charCode](char* buffer, std::size_t length) {
    return pdfium().FPDFFont_GetCharGlyphName(handle_, charCode, buffer, length);
  });
}

// Only a negative answer means no glyph; index 0 is passed on as a value.
std::optional<std::uint32_t> Font::char_glyph_index(std::uint32_t charCode) const {
  const int index = pdfium().FPDFFont_GetCharGlyphIndex(handle_, charCode);
  if (index < 0) return std::nullopt;
  return static_cast<std::uint32_t>(index);
}

std::uint8_t Font::font_type() const { return font_type_from_code(pdfium().FPDFFont_GetType(handle_)); }
bool Font::is_embedded() const { return pdfium().FPDFFont_GetIsEmbedded(handle_) != 0; }
bool Font::has_to_unicode() const { return pdfium().FPDFFont_HasToUnicode(handle_) != 0; }

// The returned flag, not the number, marks failure, so a metric of 0 is still a result. The other
// metric getters work the same way.
std::optional<float> Font::ascent(float fontSize) const {
  float ascent = 0;
  if (pdfium().FPDFFont_GetAscent(handle_, fontSize, &ascent) == 0) return std::nullopt;
  return ascent;
}

std::optional<float> Font::descent(float fontSize) const {
  float descent = 0;
  if (pdfium().FPDFFont_GetDescent(handle_, fontSize, &descent) == 0) return std::nullopt;
  return descent;
}

std::optional<float> Font::glyph_width(std::uint32_t codePoint, float fontSize) const {
  float width = 0;
  if (pdfium().FPDFFont_GetGlyphWidth(handle_, codePoint, fontSize, &width) == 0) return std::nullopt;
  return width;
}

std::optional<float> Font::glyph_width_from_char_code(std::uint32_t charCode, float fontSize) const {
  float width = 0;
  if (pdfium().FPDFFont_GetGlyphWidthFromCharCode(handle_, charCode, fontSize, &width) == 0) return std::nullopt;
  return width;
}

std::optional<std::vector<GlyphSegment>> Font::glyph_path_segments(std::uint32_t charCode, float fontSize) const {
  const auto& api = pdfium();
  // The path belongs to the font: it is never released here.
  FPDF_GLYPHPATH path = api.FPDFFont_GetGlyphPathFromCharCode(handle_, charCode, fontSize);
  if (path == nullptr) return std::nullopt;
  // A path without segments gives an empty list, while a missing path gives none.
  std::vector<GlyphSegment> segments;
  const int count = api.FPDFGlyphPath_CountGlyphSegments(path);
  for (int index = 0; index < count; ++index) {
    FPDF_PATHSEGMENT segment = api.FPDFGlyphPath_GetGlyphPathSegment(path, index);
    if (segment == nullptr) break;
    const int kind = api.FPDFPathSegment_GetType(segment);
    if (kind == -1) continue;
    float x = 0, y = 0;
    // A segment whose point can't be read stays in the list at (0, 0), so the sequence of kinds is
    // kept.
    if (api.FPDFPathSegment_GetPoint(segment, &x, &y) == 0) x = y = 0;
    segments.push_back({kind, x, y});
  }
  return segments;
}

std::optional<std::vector<std::uint8_t>> Font::font_data() const {
  const auto& api = pdfium();
  std::size_t length = 0;
  if (api.FPDFFont_GetFontData(handle_, nullptr, 0, &length) == 0 || length == 0) return std::nullopt;
  std::vector<std::uint8_t> data(length, 0);
  std::size_t copied = 0;
  if (api.FPDFFont_GetFontData(handle_, data.data(), data.size(), &copied) == 0 || copied == 0) return std::nullopt;
  // The second call's length may differ from the first; the smaller of the two is kept so the
  // result isn't padded with zero bytes.
  data.resize(std::min(copied, data.size()));
  return data;
}

}  // namespace quorrel::pdfium
