// Rebuilding ToUnicode maps from a font's own cmap: wrong entries must be replaced by what the font
// really draws, right entries never touched, and any font or map that cannot be read strictly must
// make the repair give up instead of guessing. Hostile fonts must be refused within the limits.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "ZyvOCRHelper/pdf-writer/tounicode_cmap.h"
#include "ZyvOCRHelper/pdf-writer/truetype_cmap.h"

namespace {

namespace map = zyvocr::ZyvOCRTrueTypeUnicodeMap;

// The tests build tiny fonts byte by byte, high byte first: subtables go into a cmap table, and
// that goes into a font beside a table holding the glyph count. The candidate collector turns such
// a font into the set of characters each glyph draws, and the choice rule settles on one of them
// for a given current entry. The repair tests pair a font with a generated ToUnicode map and parse
// the result back, so they compare mappings and not text layout. Malformed fonts come from the
// same builders, through false counts, patched bytes or cut data.
std::string be16(unsigned value) { return {static_cast<char>(value >> 8 & 0xFF), static_cast<char>(value & 0xFF)}; }
std::string be32(std::uint32_t value) { return be16(value >> 16) + be16(value & 0xFFFF); }

struct Segment {
  unsigned start, end, glyph;  // codes start..end map to glyph, glyph + 1, ...
};

// Segments are written in the order given, without sorting, so callers list them by ascending
// code. The length field covers the 14 header bytes plus the arrays, and the segment count is
// stored doubled, as the format requires.
std::string format4(const std::vector<Segment>& segments) {
  std::vector<Segment> all = segments;
  all.push_back({0xFFFF, 0xFFFF, 0});  // the required last segment; glyph 0 is not recorded
  const auto count = static_cast<unsigned>(all.size());
  std::string ends, starts, deltas, offsets;
  for (const auto& segment : all) {
    ends += be16(segment.end);
    starts += be16(segment.start);
    // The delta is taken modulo 65536. For 0x41 mapped to glyph 1 it is 0xFFC0, and 0x42 + 0xFFC0
    // wraps to glyph 2. The closing segment gets delta 1, which takes 0xFFFF to glyph 0.
    deltas += be16((segment.glyph - segment.start) & 0xFFFF);
    // A zero offset means the glyph comes from the delta alone, so no glyph array has to follow.
    offsets += be16(0);
  }
  // The zero between the end and start codes is the format's padding field; without it the later
  // arrays would be read two bytes off.
  const std::string body = ends + be16(0) + starts + deltas + offsets;
  return be16(4) + be16(static_cast<unsigned>(14 + body.size())) + be16(0) + be16(2 * count) + be16(0) + be16(0) +
         be16(0) + body;
}

// claimedGroups changes only the count in the header. The length and the body still describe the
// real groups, which lets a test promise more groups than it supplies.
std::string format12(const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> groups,
                     std::optional<std::uint32_t> claimedGroups = std::nullopt) {
  std::string body;
  for (const auto& [start, end, glyph] : groups) body += be32(start) + be32(end) + be32(glyph);
  const auto count = claimedGroups.value_or(static_cast<std::uint32_t>(groups.size()));
  return be16(12) + be16(0) + be32(static_cast<std::uint32_t>(16 + body.size())) + be32(0) + be32(count) + body;
}

struct Record {
  unsigned platform, encoding;
  std::string subtable;
};

// Subtable offsets count from the start of the cmap table, past 4 header bytes and 8 per record.
// With two records the first subtable is at 20 and the second follows directly.
std::string cmapTable(const std::vector<Record>& records) {
  std::string head = be16(0) + be16(static_cast<unsigned>(records.size()));
  std::string subtables;
  const std::size_t base = 4 + 8 * records.size();
  for (const auto& record : records) {
    head += be16(record.platform) + be16(record.encoding) + be32(static_cast<std::uint32_t>(base + subtables.size()));
    subtables += record.subtable;
  }
  return head + subtables;
}

// Checksums and search fields are left at zero, so the fonts accepted below show that the reader
// does not depend on them. The magic needs an explicit length because it begins with a zero byte.
std::string font(const std::vector<Record>& records, unsigned glyphs = 100, std::string magic = std::string("\0\1\0\0", 4)) {
  const std::vector<std::pair<std::string, std::string>> tables{{"cmap", cmapTable(records)},
                                                                {"maxp", be32(0x5000) + be16(glyphs)}};
  std::string directory = magic + be16(static_cast<unsigned>(tables.size())) + be16(0) + be16(0) + be16(0);
  std::string data;
  // With two tables the directory ends at 12 + 32 = 44, where the cmap data begins.
  const std::size_t base = 12 + 16 * tables.size();
  for (const auto& [tag, bytes] : tables) {
    directory += tag + be32(0) + be32(static_cast<std::uint32_t>(base + data.size())) +
                 be32(static_cast<std::uint32_t>(bytes.size()));
    data += bytes;
  }
  return directory + data;
}

// The glyph number is written as the character code. The destination is pasted in as hex digits,
// so a caller can pass a surrogate pair or several characters for one glyph.
std::string cmapText(const std::vector<std::pair<unsigned, std::string>>& entries) {
  std::string text =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def /CMapName /X def /CMapType 2 def "
      "1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
      std::to_string(entries.size()) + " beginbfchar\n";
  char code[8];
  for (const auto& [glyph, destination] : entries) {
    std::snprintf(code, sizeof code, "%04X", glyph);
    text += "<" + std::string(code) + "> <" + destination + ">\n";
  }
  return text + "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
}

std::optional<map::CodeMap> parse(const std::string& text) {
  const auto tokens = map::tokenize(text);
  return tokens ? map::parseCMap(*tokens) : std::nullopt;
}

// A file that cannot be opened yields an empty string, which the caller has to check for.
std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Glyphs 1 to 3 draw U+0041 to U+0043; glyph 10 U+0027 and U+2019; glyph 11 U+0061 and U+0391;
// glyph 12 U+00C5 and U+212B; glyph 20 U+1D400.
std::string sampleFont() {
  // U+1D400 needs the format 12 subtable, since format 4 holds only 16-bit codes. A glyph may have
  // several characters here, but no character is given to two glyphs, which would make the font
  // refused.
  return font({{3, 1, format4({{0x27, 0x27, 10}, {0x41, 0x43, 1}, {0x61, 0x61, 11}, {0xC5, 0xC5, 12},
                               {0x391, 0x391, 11}, {0x2019, 0x2019, 10}, {0x212B, 0x212B, 12}})},
               {3, 10, format12({{0x1D400, 0x1D400, 20}})}});
}

TEST(TrueTypeCmap, CollectsCandidatesFromFormat4And12) {
  const auto candidates = map::unicodeCandidates(sampleFont());
  ASSERT_TRUE(candidates);
  EXPECT_EQ(candidates->at(1), std::set<char32_t>{0x41});
  EXPECT_EQ(candidates->at(10), (std::set<char32_t>{0x27, 0x2019}));
  EXPECT_EQ(candidates->at(20), std::set<char32_t>{0x1D400});
  // The closing format 4 segment maps 0xFFFF to glyph 0, and that must not turn into a candidate.
  EXPECT_FALSE(candidates->contains(0));
}

TEST(TrueTypeCmap, RefusesFontsItCannotReadStrictly) {
  // Codes 0x41 to 0x43 reach glyphs 1 to 3, so a font declaring 3 glyphs, numbered 0 to 2, is
  // already too small.
  const std::string good = format4({{0x41, 0x43, 1}});
  // In the two-glyph case U+0041 is glyph 1 in one subtable and glyph 7 in the other. The cut at
  // 40 bytes falls inside the 44-byte directory. The overlong format 12 says 29 bytes where one
  // group needs 16 + 12 = 28, and the added byte makes that length present in the data, leaving
  // only the mismatch with the group count.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"CFF outlines", font({{3, 1, good}}, 100, "OTTO")},
      {"format 6 in a used record", font({{3, 1, good}, {0, 3, be16(6) + be16(10) + be16(0) + be16(0x41) + be16(1) + be16(5)}})},
      {"format 14 under platform 0", font({{3, 1, good}, {0, 5, be16(14) + be32(10) + be32(0)}})},
      {"glyph beyond the glyph count", font({{3, 1, good}}, 3)},
      {"no glyphs", font({{3, 1, good}}, 0)},
      {"one scalar on two glyphs", font({{3, 1, good}, {3, 10, format12({{0x41, 0x41, 7}})}})},
      {"nothing mapped", font({{1, 0, good}})},
      {"truncated", font({{3, 1, good}}).substr(0, 40)},
      {"format 12 longer than its groups", font({{3, 10, format12({{0x41, 0x41, 7}}).replace(4, 4, be32(29)) + "x"}})},
      {"format 12 claiming more groups than present", font({{3, 10, format12({{0x41, 0x41, 7}}, 2)}})},
      {"format 12 groups out of order", font({{3, 10, format12({{0x50, 0x51, 7}, {0x41, 0x42, 9}})}})},
      {"format 12 past U+10FFFF", font({{3, 10, format12({{0x10FFFF, 0x110000, 7}})}})},
  };
  for (const auto& [note, bytes] : cases) {
    SCOPED_TRACE(note);
    EXPECT_FALSE(map::unicodeCandidates(bytes));
  }
  // A record outside the used platforms is skipped even with a format we do not read.
  EXPECT_TRUE(map::unicodeCandidates(font({{3, 1, good}, {1, 0, be16(6) + be16(10)}})));
}

TEST(TrueTypeCmap, RefusesHostileFontsQuickly) {
  // Millions of codes claimed by one group, and 65,535 groups whose spans add up past the bound.
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> many;
  // Each group spans two codes and starts right after the one before, so the list is ordered and
  // stays below U+10FFFF. No single group is large; only the sum, 131,070 codes, is.
  for (std::uint32_t group = 0; group < 65'535; ++group) many.emplace_back(group * 2 + 0x20000, group * 2 + 0x20001, 1);
  // The last font claims 0xFFFFFFFF groups and holds none; that count times 12 bytes does not fit
  // in 32 bits.
  const std::vector<std::string> hostile{
      font({{3, 10, format12({{0, 0x10FFFF, 1}})}}, 65'535),
      font({{3, 10, format12(many)}}, 65'535),
      font({{3, 10, format12({}, 0xFFFFFFFF)}}, 65'535),
  };
  // The clock starts after the fonts are built, so only the refusals are timed.
  const auto start = std::chrono::steady_clock::now();
  for (const auto& bytes : hostile) EXPECT_FALSE(map::unicodeCandidates(bytes));
  // A generous bound: the refusals happen before any per-code work.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // Directory entries pointing past the data.
  std::string bad = font({{3, 1, format4({{0x41, 0x41, 1}})}});
  // The first directory entry starts at byte 12 and its offset field is 8 bytes in, after the tag
  // and checksum.
  bad.replace(12 + 8, 4, be32(0x7FFFFFFF));
  EXPECT_FALSE(map::unicodeCandidates(bad));
  EXPECT_FALSE(map::hasRecoverableGlyphMapping(std::string(map::FontLimits::fontProgramBytes + 1, '\0'),
                                               cmapText({{1, "0041"}})));
}

// The bound on codes covers all subtables together: subtables repeating the same codes cost as
// much work as new ones, so the repeats count too.
TEST(TrueTypeCmap, CodesAreCountedAcrossSubtables) {
  // Both subtables map the same codes to the same glyphs, so they never contradict each other, and
  // the high glyph count keeps every glyph in range. That leaves the number of codes as the reason
  // for a refusal.
  const auto twice = [](std::uint32_t codes) {
    const auto subtable = format12({{0x10000, 0x10000 + codes - 1, 0}});
    return font({{0, 4, subtable}, {3, 10, subtable + std::string()}}, 65'535);
  };
  const auto one = format12({{0x10000, 0x10000 + 39'999, 0}});
  // 40,000 codes pass once and 2 * 30,000 = 60,000 pass, but 2 * 40,000 = 80,000 do not, although
  // each subtable alone would.
  EXPECT_TRUE(map::unicodeCandidates(font({{0, 4, one}}, 65'535)));
  EXPECT_TRUE(map::unicodeCandidates(twice(30'000)));
  EXPECT_FALSE(map::unicodeCandidates(twice(40'000)));
}

// The current character wins if the font can draw it; otherwise the candidates must come down to
// one answer. U+FFFD and nullopt differ: the first replaces the entry with the replacement
// character, the second means undecided, and the entry is then kept as it was.
TEST(TrueTypeCmap, ChoiceRule) {
  struct Case {
    const char* note;
    char32_t current;
    std::set<char32_t> candidates;
    std::optional<char32_t> expected;
  };
  const std::vector<Case> cases{
      {"current is a candidate", 0x391, {0x41, 0x391}, 0x391},
      {"single candidate", 0x42, {0x41}, 0x41},
      {"space and no-break space", 0x41, {0x20, 0xA0}, 0x20},
      {"hyphen and soft hyphen", 0x41, {0x2D, 0xAD}, 0x2D},
      {"canonically one character", 0x41, {0xC5, 0x212B}, 0xC5},
      {"punctuation only", 0x41, {0x27, 0x2019}, 0xFFFD},
      {"letters that differ", 0x42, {0x41, 0x391}, std::nullopt},
  };
  for (const auto& item : cases) {
    SCOPED_TRACE(item.note);
    EXPECT_EQ(map::recoveredScalar(item.current, item.candidates), item.expected);
  }
}

TEST(TrueTypeCmap, RepairReplacesOnlyWrongEntries) {
  const std::string fontData = sampleFont();
  // Glyph 1 says "B" (wrong), glyph 2 says "B" (right), glyph 10 says "A" (punctuation glyph).
  const std::string existing = cmapText({{1, "0042"}, {2, "0042"}, {10, "0041"}, {20, "D835DC00"}});
  EXPECT_TRUE(map::hasRecoverableGlyphMapping(fontData, existing));
  const auto repaired = map::repairedCMap(fontData, existing);
  ASSERT_TRUE(repaired);
  // Glyph 1 changes from B to A. Glyph 10 draws two different punctuation marks, so its wrong
  // letter becomes U+FFFD, and glyph 20 was already right.
  const map::CodeMap expected{{1, {0x41}}, {2, {0x42}}, {10, {0xFFFD}}, {20, {0x1D400}}};
  EXPECT_EQ(parse(*repaired), expected);

  // Nothing to change gives nothing, not an identical copy.
  EXPECT_EQ(map::repairedCMap(fontData, *repaired), std::nullopt);
}

TEST(TrueTypeCmap, AmbiguousOrUnmappableEntriesStopTheProbeButNotOtherRepairs) {
  const std::string fontData = sampleFont();
  // Glyph 11 draws "a" or "Α"; a map saying "B" cannot be decided.
  const std::string ambiguous = cmapText({{1, "0042"}, {11, "0042"}});
  // The check is stricter than the repair: one undecidable entry makes it answer no, while the
  // repair still corrects glyph 1 and leaves glyph 11 alone.
  EXPECT_FALSE(map::hasRecoverableGlyphMapping(fontData, ambiguous));
  EXPECT_EQ(parse(*map::repairedCMap(fontData, ambiguous)), (map::CodeMap{{1, {0x41}}, {11, {0x42}}}));

  // Glyph 3 draws only U+0043, yet its entry of two characters is kept: an entry of several
  // characters is not replaced by a single candidate.
  const std::string ligature = cmapText({{1, "0042"}, {3, "00660069"}});
  EXPECT_FALSE(map::hasRecoverableGlyphMapping(fontData, ligature));
  EXPECT_EQ(parse(*map::repairedCMap(fontData, ligature)), (map::CodeMap{{1, {0x41}}, {3, {0x66, 0x69}}}));

  // Glyph 50 is within the font's 100 glyphs but no code leads to it, so there is nothing to judge
  // its entry by.
  const std::string unknownGlyph = cmapText({{1, "0042"}, {50, "0041"}});
  EXPECT_FALSE(map::hasRecoverableGlyphMapping(fontData, unknownGlyph));

  // A token after the final end makes the parser refuse the whole map, so even the plainly wrong
  // glyph 1 is not repaired.
  const std::string refusedMap = cmapText({{1, "0042"}}) + " extra";
  EXPECT_FALSE(map::hasRecoverableGlyphMapping(fontData, refusedMap));
  EXPECT_EQ(map::repairedCMap(fontData, refusedMap), std::nullopt);
}

TEST(TrueTypeCmap, WritesBlocksOfAHundredAndSurrogatePairs) {
  map::CodeMap codes;
  for (unsigned code = 0; code < 250; ++code) codes[static_cast<std::uint16_t>(code)] = {0x41};
  // Code 0x0105 is 261, outside 0 to 249, so it adds a 251st entry and the blocks hold 100, 100
  // and 51.
  codes[0x0105] = {0x1D400};
  const std::string text = map::encodeCMap(codes);
  EXPECT_NE(text.find("\n100 beginbfchar\n"), std::string::npos);
  EXPECT_NE(text.find("\n51 beginbfchar\n"), std::string::npos);
  EXPECT_NE(text.find("\n<0105> <D835DC00>\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n"));
  EXPECT_EQ(parse(text), codes);
  std::size_t blocks = 0;
  // Closing keywords are counted, since the opening keyword does not contain that text and no
  // block is counted twice.
  for (std::size_t at = text.find("endbfchar"); at != std::string::npos; at = text.find("endbfchar", at + 1)) ++blocks;
  EXPECT_EQ(blocks, 3U);
}

TEST(TrueTypeCmap, RepairsAMapOverDejaVuSans) {
  const std::string dejavu = readFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  ASSERT_FALSE(dejavu.empty()) << "fonts-dejavu-core is installed by the bootstrap";
  const auto candidates = map::unicodeCandidates(dejavu);
  ASSERT_TRUE(candidates);
  std::optional<unsigned> glyphA;
  // The glyph for A is looked up, not hard-coded, because glyph numbers depend on the installed
  // font. At most one glyph can match, as a font giving one character to two glyphs has no
  // candidates.
  for (const auto& [glyph, scalars] : *candidates) {
    if (scalars.contains(U'A')) glyphA = glyph;
  }
  ASSERT_TRUE(glyphA);
  // The map claims X for that glyph, so the expected A can only have come from the font.
  const auto repaired = map::repairedCMap(dejavu, cmapText({{*glyphA, "0058"}}));
  ASSERT_TRUE(repaired);
  EXPECT_EQ(parse(*repaired), (map::CodeMap{{static_cast<std::uint16_t>(*glyphA), {U'A'}}}));
}

}  // namespace
