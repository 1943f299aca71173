// An embedded font program read with FreeType: the glyph a code of the font selects, by the rules
// PDF readers use to draw it, and the names of the program's glyphs. FreeType is opened at run
// time at the first program read, so processes that never ask pay nothing for it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorrel::pdfium::font_program {

class Program {
 public:
  // None when FreeType is not available or cannot read the bytes.
  static std::unique_ptr<Program> open(std::vector<std::uint8_t> bytes);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // The glyph of a simple TrueType font's code. A symbolic font (or one without a cmap for
  // Unicode) looks the code up in its (3,0) cmap, also at 0xF000, 0xF100 and 0xF200 above it,
  // then in its (1,0) cmap; a non-symbolic one tries the Unicode of the code's glyph name in its
  // (3,1) cmap, then the name in its own glyph names, before those. None when nothing gives a glyph.
  std::optional<unsigned> truetype_glyph(std::uint32_t code, bool symbolic, const std::optional<std::string>& glyphName) const;
  // The glyph a name selects among the program's glyph names (Type 1 and CFF programs, TrueType
  // programs with a 'post' table).
  std::optional<unsigned> glyph_named(const std::string& name) const;
  // The glyph the program's own encoding gives a code (Type 1 and CFF built-in encodings).
  std::optional<unsigned> builtin_glyph(std::uint32_t code) const;
  // The program's name for a glyph.
  std::optional<std::string> glyph_name(unsigned glyph) const;
  // The glyph of a CID in a CID-keyed program; none when the program is not CID-keyed.
  std::optional<unsigned> glyph_of_cid(std::uint32_t cid) const;
  unsigned glyph_count() const;

 private:
  struct Face;
  explicit Program(std::unique_ptr<Face> face);
  std::unique_ptr<Face> face_;
};

}  // namespace quorrel::pdfium::font_program
