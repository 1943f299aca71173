#include "quorrel/font_cmap/font_cmap.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include "quorrel/font_cmap/tests/test_fonts.h"

namespace quorrel::font_cmap {
namespace {

using namespace test_fonts;

struct Group {
  std::uint32_t start;
  std::uint32_t end;
  std::uint32_t glyph;
};

ByteVector format12(const std::vector<Group>& groups, std::optional<std::uint32_t> declared = std::nullopt) {
  ByteVector out;
  put16(out, 12);
  put16(out, 0);
  put32(out, 0);
  put32(out, 0);
  put32(out, declared.value_or(static_cast<std::uint32_t>(groups.size())));
  for (const Group& g : groups) {
    put32(out, g.start);
    put32(out, g.end);
    put32(out, g.glyph);
  }
  return out;
}

struct Segment {
  std::uint32_t start;
  std::uint32_t end;
  std::uint32_t delta;
  std::uint32_t range_offset;
};

ByteVector format4(const std::vector<Segment>& segments, const std::vector<std::uint32_t>& glyph_ids = {}) {
  ByteVector out;
  const auto n = static_cast<std::uint32_t>(segments.size());
  put16(out, 4);
  put16(out, 0);
  put16(out, 0);
  put16(out, 2 * n);
  put16(out, 0);
  put16(out, 0);
  put16(out, 0);
  for (const Segment& s : segments) {
    put16(out, s.end);
  }
  put16(out, 0);
  for (const Segment& s : segments) {
    put16(out, s.start);
  }
  for (const Segment& s : segments) {
    put16(out, s.delta);
  }
  for (const Segment& s : segments) {
    put16(out, s.range_offset);
  }
  for (const std::uint32_t g : glyph_ids) {
    put16(out, g);
  }
  return out;
}

std::optional<ReverseCmap> reverse(const std::vector<Subtable>& subtables, std::vector<Table> more = {}) {
  more.insert(more.begin(), cmap_table(subtables));
  return reverse_cmap(make_font(more));
}

TEST(ReverseCmap, ChoosesTheFirstSubtableOfTheHighestPriority) {
  // Glyph 1 is reached from code 0x41 in one subtable and 0x42 in the other.
  const auto a = format6(0x41, {1});
  const auto b = format6(0x42, {1});
  EXPECT_EQ(reverse({{3, 1, a}, {3, 10, b}}), (ReverseCmap{{1, 0x42}}));
  EXPECT_EQ(reverse({{0, 3, a}, {3, 1, b}}), (ReverseCmap{{1, 0x41}}));
  EXPECT_EQ(reverse({{0, 4, a}, {3, 10, b}}), (ReverseCmap{{1, 0x41}}));
  EXPECT_EQ(reverse({{1, 0, a}, {3, 0, b}}), std::nullopt);  // Macintosh Roman and symbol are not read
}

TEST(ReverseCmap, OrdinaryCodesBeatRadicalsWhichBeatPrivateUse) {
  struct Case {
    std::vector<Group> groups;
    std::uint32_t code;
  };
  const std::vector<Case> cases = {
      {{{0xE041, 0xE041, 5}, {0x41, 0x41, 5}}, 0x41},
      {{{0x41, 0x41, 5}, {0xE041, 0xE041, 5}}, 0x41},
      {{{0x2F00, 0x2F00, 5}, {0x4E00, 0x4E00, 5}}, 0x4E00},
      {{{0xE000, 0xE000, 5}, {0x2F00, 0x2F00, 5}}, 0x2F00},
      {{{0x61, 0x61, 5}, {0x41, 0x41, 5}}, 0x41},
      {{{0x41, 0x41, 5}, {0x61, 0x61, 5}}, 0x41},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reverse({{3, 10, format12(c.groups)}}), (ReverseCmap{{5, c.code}})) << c.code;
  }
}

TEST(ReverseCmap, ReadsFormats0And4And6And12) {
  ByteVector f0 = {0, 0, 0, 0, 0, 0};
  f0.resize(6 + 256);
  f0[6 + 0x20] = 3;
  f0[6 + 0x41] = 36;
  EXPECT_EQ(reverse({{3, 1, f0}}), (ReverseCmap{{3, 0x20}, {36, 0x41}}));

  // Delta segment 0x41-0x43 to glyphs 10-12, a glyph-array segment 0x61-0x62 (the second word is
  // 0, no glyph), the closing 0xFFFF segment skipped. The glyph array follows the four arrays, 4
  // bytes from the second segment's range-offset entry (its own entry and the closing one's).
  const auto f4 = format4({{0x41, 0x43, (10 - 0x41) & 0xFFFF, 0}, {0x61, 0x62, 1, 4}, {0xFFFF, 0xFFFF, 1, 0}}, {20, 0});
  EXPECT_EQ(reverse({{3, 1, f4}}), (ReverseCmap{{10, 0x41}, {11, 0x42}, {12, 0x43}, {21, 0x61}}));

  EXPECT_EQ(reverse({{0, 3, format6(0x30, {0, 7, 8})}}), (ReverseCmap{{7, 0x31}, {8, 0x32}}));

  // A group running backwards or over 65537 codes is skipped; code 0 and glyph 0 are dropped.
  EXPECT_EQ(reverse({{3, 10, format12({{0x1F600, 0x1F601, 40}, {9, 8, 50}, {0x100, 0x100 + 65537, 60}, {0, 0, 70}, {0x50, 0x50, 0}})}}),
            (ReverseCmap{{40, 0x1F600}, {41, 0x1F601}}));
}

TEST(ReverseCmap, ReadsTheFirstFontOfACollection) {
  const ByteVector font = make_font({cmap_table({{3, 1, format6(0x41, {1})}})}, 16);
  ByteVector collection;
  put_tag(collection, "ttcf");
  put32(collection, 0x00010000);
  put32(collection, 1);
  put32(collection, 16);
  collection.insert(collection.end(), font.begin(), font.end());
  EXPECT_EQ(reverse_cmap(collection), (ReverseCmap{{1, 0x41}}));
}

TEST(ReverseCmap, GivesNoMapForBrokenPrograms) {
  const auto good = make_font({cmap_table({{3, 1, format6(0x41, {1})}})});
  ASSERT_TRUE(reverse_cmap(good));

  // The glyph array of the second segment runs past the table: nothing, not the first segment.
  const auto overrun = format4({{0x41, 0x43, 0, 0}, {0x61, 0x70, 0, 4}, {0xFFFF, 0xFFFF, 1, 0}}, {20});
  EXPECT_EQ(reverse({{3, 1, overrun}}), std::nullopt);

  ByteVector truncated = good;
  truncated.resize(truncated.size() - 1);
  EXPECT_EQ(reverse_cmap(truncated), std::nullopt);

  ByteVector other_tag = good;
  other_tag[0] = 'X';
  EXPECT_EQ(reverse_cmap(other_tag), std::nullopt);

  EXPECT_EQ(reverse_cmap({}), std::nullopt);
  EXPECT_EQ(reverse_cmap(make_font({})), std::nullopt);
  EXPECT_EQ(reverse({{3, 1, format12({})}}), std::nullopt);                      // no groups
  EXPECT_EQ(reverse({{3, 1, format12({{1, 2, 3}}, 2)}}), std::nullopt);         // a group outside
  EXPECT_EQ(reverse({{3, 1, ByteVector{0, 2, 0, 0}}}), std::nullopt);           // format 2
  EXPECT_EQ(reverse({{3, 1, format6(0x41, {0, 0})}}), std::nullopt);             // only glyph 0
  EXPECT_EQ(reverse({{3, 1, ByteVector{0}}}), std::nullopt);                    // no room for a format
}

// Hostile tables would otherwise make one page allocate billions of entries or stall for minutes.
TEST(ReverseCmap, HostileTablesGiveNoMap) {
  std::vector<Group> huge(100000, Group{0x10000, 0x10000 + 65535, 1});
  EXPECT_EQ(reverse({{3, 10, format12(huge)}}), std::nullopt);

  std::vector<Segment> overlapping(40, Segment{1, 0xFFFE, 0, 0});
  overlapping.push_back({0xFFFF, 0xFFFF, 1, 0});
  EXPECT_EQ(reverse({{3, 1, format4(overlapping)}}), std::nullopt);

  // Just under the cap is still read.
  std::vector<Group> big(32, Group{0x10000, 0x10000 + 65535, 1});
  const auto map = reverse({{3, 10, format12(big)}});
  ASSERT_TRUE(map);
  EXPECT_EQ(map->size(), 65536u);
}

TEST(ReverseCmap, DropsGlyphsBeyondTheGlyphCount) {
  EXPECT_EQ(reverse({{3, 1, format6(0x41, {1, 2, 3})}}, {maxp_table(3)}), (ReverseCmap{{1, 0x41}, {2, 0x42}}));
}

// Every glyph of a real font maps back to a code that FreeType sends to that same glyph.
TEST(ReverseCmap, AgreesWithFreeTypeOnDejaVuSans) {
  const char* path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  const ByteVector bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto map = reverse_cmap(bytes);
  ASSERT_TRUE(map);

  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face), 0);
  ASSERT_EQ(FT_Select_Charmap(face, FT_ENCODING_UNICODE), 0);
  std::size_t glyphs = 0;
  FT_UInt glyph = 0;
  std::vector<bool> seen(static_cast<std::size_t>(face->num_glyphs), false);
  for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph != 0; code = FT_Get_Next_Char(face, code, &glyph)) {
    if (code != 0 && !seen[glyph]) {
      seen[glyph] = true;
      ++glyphs;
    }
  }
  EXPECT_EQ(map->size(), glyphs);
  for (const auto& [g, code] : *map) {
    EXPECT_EQ(FT_Get_Char_Index(face, code), g) << code;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}

}  // namespace
}  // namespace quorrel::font_cmap
