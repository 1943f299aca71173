// Font programs built byte by byte for tests: a TrueType table directory with a cmap of chosen
// subtables (and a maxp when a glyph count is wanted).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorrel::font_cmap::test_fonts {

using ByteVector = std::vector<std::uint8_t>;

// Big-endian, as font files are; bits above the low 16 are dropped.
inline void put16(ByteVector& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

inline void put32(ByteVector& out, std::uint32_t v) {
  put16(out, v >> 16);
  put16(out, v & 0xFFFF);
}

inline void put_tag(ByteVector& out, std::string_view tag) { out.insert(out.end(), tag.begin(), tag.end()); }

// The tag has to be four characters long, or the 16-byte directory records written by make_font
// shift.
struct Table {
  std::string tag;
  ByteVector bytes;
};

// A single font: the TrueType tag, a table directory and the tables one after the other.
inline ByteVector make_font(const std::vector<Table>& tables, std::uint32_t base = 0) {
  ByteVector out;
  put32(out, 0x00010000);
  put16(out, static_cast<std::uint32_t>(tables.size()));
  put16(out, 0);
  put16(out, 0);
  put16(out, 0);
  // Table offsets count from the start of the whole file, so `base` is where the font will sit in
  // it. One table at base 16 starts at 16 + 12 + 16 = 44.
  std::uint32_t offset = base + 12 + 16 * static_cast<std::uint32_t>(tables.size());
  for (const Table& t : tables) {
    put_tag(out, t.tag);
    // The checksum stays 0, like the search fields above; reverse_cmap reads none of them.
    put32(out, 0);
    put32(out, offset);
    put32(out, static_cast<std::uint32_t>(t.bytes.size()));
    offset += static_cast<std::uint32_t>(t.bytes.size());
  }
  for (const Table& t : tables) {
    out.insert(out.end(), t.bytes.begin(), t.bytes.end());
  }
  return out;
}

struct Subtable {
  std::uint32_t platform;
  std::uint32_t encoding;
  ByteVector bytes;
};

inline Table cmap_table(const std::vector<Subtable>& subtables) {
  ByteVector out;
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(subtables.size()));
  // Offsets here count from the start of the cmap table. Two subtables put the first at 4 + 16 =
  // 20; if it is 14 bytes long, the second is at 34.
  std::uint32_t offset = 4 + 8 * static_cast<std::uint32_t>(subtables.size());
  for (const Subtable& s : subtables) {
    put16(out, s.platform);
    put16(out, s.encoding);
    put32(out, offset);
    offset += static_cast<std::uint32_t>(s.bytes.size());
  }
  for (const Subtable& s : subtables) {
    out.insert(out.end(), s.bytes.begin(), s.bytes.end());
  }
  return {"cmap", out};
}

// Six bytes, version and glyph count, are the least that reverse_cmap accepts as a maxp.
inline Table maxp_table(std::uint32_t glyphs) {
  ByteVector out;
  put32(out, 0x00005000);
  put16(out, glyphs);
  return {"maxp", out};
}

// Consecutive codes from `first_code` take the glyphs in order: 0x41 with {1, 2, 3} maps 0x41 to
// 0x43 and is 16 bytes long. A 0 leaves its code without a glyph.
inline ByteVector format6(std::uint32_t first_code, const std::vector<std::uint32_t>& glyphs) {
  ByteVector out;
  put16(out, 6);
  put16(out, static_cast<std::uint32_t>(10 + 2 * glyphs.size()));
  put16(out, 0);
  put16(out, first_code);
  put16(out, static_cast<std::uint32_t>(glyphs.size()));
  for (const std::uint32_t g : glyphs) {
    put16(out, g);
  }
  return out;
}

}  // namespace quorrel::font_cmap::test_fonts
