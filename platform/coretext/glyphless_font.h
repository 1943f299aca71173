// The one font a document's text is drawn in. Text drawn invisibly needs no outlines: what readers
// use for search, selection and copy is each code's width and its Unicode text. So every distinct
// (text, width) pair of the document gets its own two-byte code in a Type0 font with the
// Identity-H encoding, whose CIDFontType2 descendant embeds a small generated TrueType program
// with one plain box glyph that every code shows (never painted), /W holds the widths measured in the real fonts, and
// /ToUnicode maps each code back to its text.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/quartz/pdf_context/pdf_context.h"

namespace zyvocr::platform::coretext {

// A TrueType program of advances.size() glyphs (glyph 0 is .notdef), 1000 units per em, each with
// its advance; glyph 1 is a box from the descent to the ascent, every other glyph is empty. Ascent
// and descent are in the same units (descent positive).
std::string glyphlessTrueType(std::span<const std::uint16_t> advances, int ascent, int descent);

class GlyphlessTextFont : public quartz::DocumentResource {
 public:
  // Codes one font holds at most (glyph 0 stays .notdef); more open another font of the same kind.
  static constexpr std::size_t kCodesPerFont = 65'534;

  // The document's font, made on first use.
  static GlyphlessTextFont& of(quartz::PdfContext& context);
  // A second font of the document whose descriptor keeps exactly this ascent and descent (whole
  // thousandths, descent positive), made on first use: text moved over from other documents'
  // fonts of these metrics keeps the glyph boxes it had.
  static GlyphlessTextFont& withMetrics(quartz::PdfContext& context, int ascent, int descent);

  struct Code {
    quartz::Reference font;
    std::uint16_t code = 0;
  };
  // The code for a piece of text `width` thousandths of an em wide; ascent and descent (in
  // thousandths, descent positive) of the real font feed the font descriptor.
  Code code(const std::u32string& text, double width, double ascent, double descent);

  void finish(quartz::PdfObjectWriter& writer) override;

 private:
  explicit GlyphlessTextFont(quartz::PdfObjectWriter& writer) : writer_(writer) {}
  struct Slot {
    quartz::Reference font;
    std::vector<std::pair<std::u32string, double>> codes;  // code n is codes[n - 1]
  };
  quartz::PdfObjectWriter& writer_;
  std::vector<Slot> slots_;
  std::map<std::pair<std::u32string, double>, Code> known_;
  double ascent_ = 0;
  double descent_ = 0;
};

}  // namespace zyvocr::platform::coretext
