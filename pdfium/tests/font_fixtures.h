// Test PDFs whose fonts are known exactly: DejaVu Sans embedded as a simple TrueType font (WinAnsi,
// and with /Differences), as a Type0 Identity-H font with two-byte codes and a ToUnicode map (one
// code maps to "ffi"; a Hebrew and an Arabic line), and a Type3 font with hand-written glyph
// procedures. Each line records the codes it wrote, so tests can check what PDFium reads back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quorrel::pdfium::testing {

inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A glyph of DejaVu Sans: its index and metrics in font units.
struct GlyphMetrics {
  unsigned index = 0;
  long advance = 0;
  long xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// DejaVu Sans through FreeType.
class DejaVuSans {
 public:
  DejaVuSans();
  ~DejaVuSans();
  DejaVuSans(const DejaVuSans&) = delete;
  DejaVuSans& operator=(const DejaVuSans&) = delete;
  // The glyph the font's Unicode cmap gives a code point; throws when it has none.
  GlyphMetrics glyph(char32_t c) const;
  long unitsPerEm() const;
  // An advance in PDF glyph space (thousandths of the size), rounded.
  int pdfWidth(char32_t c) const;
  const std::string& program() const { return program_; }

 private:
  struct Face;
  Face* face_;
  std::string program_;
};

// One line the fixture drew.
struct FixtureLine {
  std::string font;                  // the font's resource name
  std::vector<std::uint32_t> codes;  // the character codes written, in drawing order
  std::u32string text;               // what they stand for, in logical (reading) order
  float x = 0, y = 0, size = 0;      // where the line starts, and its font size
};

struct FontFixture {
  std::string pdf;
  std::vector<FixtureLine> lines;
  // /Widths of the WinAnsi font F1 by code.
  std::map<std::uint32_t, int> winAnsiWidths;
};

// One Letter page, each line in its own font:
//   F1 TrueType, WinAnsiEncoding, no ToUnicode: "AVA Hello"
//   F2 TrueType, WinAnsi with /Differences [65 /B /C], no ToUnicode: codes 65 66 ("BC")
//   F3 Type0 Identity-H, glyph ids as two-byte codes, ToUnicode: "office" with the ffi ligature
//      as one code mapped to "ffi"; Hebrew "שלום" and Arabic "سلام" drawn right to left
//   F4 Type3, /Differences [97 /a /b], no ToUnicode: "abba"
FontFixture fontFixture();

}  // namespace quorrel::pdfium::testing
