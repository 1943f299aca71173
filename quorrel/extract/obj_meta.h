// What a text item records of the text object that draws its first character: font, names, size,
// weight, flags, ascent and descent, the text matrix's vertical scale, colours, marked-content id,
// the width of a space, and two flags for unreliable fonts. One cache per page answers it cheaply:
// the last text object without a PDFium call, font facts once per font, ascent and descent once
// per font and size, colour texts once per colour.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "pdfium/font.h"
#include "pdfium/page_object.h"
#include "pdfium/text_page.h"
#include "quorrel/projection/font_style.h"

namespace quorrel::extract {

// The metadata of one text object; shared by the cache and its users, never changed once made.
struct ObjTextMeta {
  std::optional<pdfium::Font> font;
  // The font's base name, else the name the character's font info gives.
  std::optional<std::string> font_name;
  // Eight lower-case hex digits: alpha, red, green, blue.
  std::optional<std::string> fill_color;
  std::optional<std::string> stroke_color;
  std::optional<std::int32_t> font_flags;   // PDF font-descriptor flags
  std::optional<std::int32_t> font_weight;  // when positive
  // At `drawn_size`; only with a font and a positive size.
  std::optional<float> font_ascent;
  std::optional<float> font_descent;
  // The smaller singular value of the text matrix's linear part.
  std::optional<float> scale;
  std::optional<std::int32_t> mcid;
  // Advance of the space at font size 1; only with a font.
  std::optional<float> space_width;
  // The size the font is selected at, as PDFium reports it (a `1 Tf` with a scaling matrix says 1).
  float font_size = 0;
  // The size as drawn: `font_size` times `scale` when the matrix is known, else `font_size`. Widths,
  // gaps and the item's size are measured at it, in the page's units.
  float drawn_size = 0;
  bool named_embedded = false;  // the font is embedded and has a base name
  bool generic_name = false;    // ... and that name is a generic TrueType subset name
  // Bold, italic and monospaced as the font's name, flags and weight show them.
  projection::FontStyle style;
};

// True for the base names that subsetting tools give embedded TrueType fonts without keeping the
// real name: "TT..." (TT1A2B), a subset tag followed by "TT" (ABCDEF+TTF9), or, for a font of type
// code 1, seven or more bytes with "_" as the seventh (Ab1234_Font).
bool is_generic_subset_name(std::string_view baseName, std::uint8_t fontType);

// The vertical scale of a text matrix: the smaller singular value of its linear part (2 for
// (2, 0, 0, 3), 1 for a quarter turn), 1 when rounding makes the root's argument negative.
float text_matrix_scale(const pdfium::Matrix& matrix);

// One per page; released with the page, while the PDFium lock is held.
class ObjMetaCache {
 public:
  // The metadata for the text object `textObject` that drew `character` (none for a character
  // without one). Never fails: a missing answer leaves its field absent or false. The reference
  // stays valid until the next call; copy the pointer to keep the record longer.
  const std::shared_ptr<const ObjTextMeta>& meta_for(const pdfium::TextChar& character,
                                              std::optional<FPDF_PAGEOBJECT> textObject);

 private:
  // Filled from the first character that shows the font on the page, never revised.
  struct FontEntry {
    std::optional<std::string> base_name;
    std::optional<std::string> info_name;
    std::optional<std::int32_t> flags;
    std::optional<std::int32_t> weight;
    std::optional<float> space_width;
    bool named_embedded = false;
    bool generic_name = false;
    projection::FontStyle style;
  };
  struct Metrics {
    std::optional<float> ascent;
    std::optional<float> descent;
  };

  const FontEntry& font_entry(const pdfium::Font& font, const pdfium::TextChar& character);
  const std::string& color_text(std::uint32_t packed);

  FPDF_PAGEOBJECT last_object_ = nullptr;
  std::shared_ptr<const ObjTextMeta> last_meta_;
  std::map<FPDF_FONT, FontEntry> fonts_;
  std::map<std::pair<FPDF_FONT, std::uint32_t>, Metrics> sizes_;
  std::map<std::uint32_t, std::string> colors_;
};

}  // namespace quorrel::extract
