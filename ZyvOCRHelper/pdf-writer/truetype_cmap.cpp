/*
 * Works out which Unicode scalars each glyph of an embedded TrueType font can stand for, and uses
 * that to correct an existing ToUnicode CMap. Font bytes pass through fontCandidates and
 * unicodeCandidates, which read the font's Unicode cmap subtables into one sorted scalar-to-glyph
 * list and then invert it into a glyph-to-scalars table. hasRecoverableGlyphMapping and
 * repairedCMap look up each code of the existing CMap in that table, and recoveredScalar picks the
 * replacement. A caller with several maps for one font builds the table once and passes it to
 * both. Malformed input gives an absent result, not a partial table.
 */
#include "ZyvOCRHelper/pdf-writer/truetype_cmap.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>
#include <vector>

#include "base/unicode/case.h"
#include "base/unicode/convert.h"

namespace zyvocr::ZyvOCRTrueTypeUnicodeMap {
namespace {

// Scalar to glyph, in ascending scalar order without repeats: subtables list their codes in that
// order, so each is read in one pass and two are merged in one, with no node per code.
using ScalarMap = std::vector<std::pair<char32_t, std::uint16_t>>;

// Reads a big-endian 16-bit value, or nothing when it would run past the end. Testing the offset
// first keeps the subtraction from wrapping below zero.
std::optional<std::uint16_t> shortWord(std::string_view data, std::uint64_t offset) {
  if (offset > data.size() || data.size() - offset < 2) return std::nullopt;
  // Without the cast to unsigned char, a byte of 0x80 or more would be sign-extended where char is
  // signed and would spoil the other half.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(data[offset]) << 8U |
                                    static_cast<unsigned char>(data[offset + 1]));
}

std::optional<std::uint32_t> longWord(std::string_view data, std::uint64_t offset) {
  if (offset > data.size() || data.size() - offset < 4) return std::nullopt;
  std::uint32_t value = 0;
  for (std::uint64_t index = 0; index < 4; ++index) {
    value = value << 8U | static_cast<unsigned char>(data[offset + index]);
  }
  return value;
}

bool isSurrogate(std::uint32_t code) { return code >= 0xD800 && code <= 0xDFFF; }

// `recorded` counts the codes recorded by every subtable read so far, against collectedScalars:
// subtables that map the same codes again cost as much as new ones, so the bound is on the work
// and not only on the merged result.
std::optional<ScalarMap> parseFormat4(std::string_view table, std::uint16_t glyphCount, std::uint64_t& recorded) {
  if (table.size() < 8) return std::nullopt;
  const std::uint32_t segCountX2 = *shortWord(table, 6);
  if (segCountX2 == 0 || segCountX2 % 2 != 0) return std::nullopt;
  const std::uint32_t segCount = segCountX2 / 2;
  // Four arrays of segCountX2 bytes each (end codes, start codes, deltas, range offsets) follow a
  // 14-byte header, with a 2-byte pad after the end codes. With two segments segCountX2 is 4, the
  // arrays start at 14, 20, 24 and 28, and glyph entries start at 32. The size check below is what
  // makes the unchecked dereferences in the loop valid.
  const std::uint64_t arrayStart = 16 + 4ULL * segCountX2;
  if (table.size() < arrayStart) return std::nullopt;
  // The first test reads the pad, the second the last end code, which has to be 0xFFFF.
  if (shortWord(table, 14 + segCountX2) != 0 || shortWord(table, 12 + segCountX2) != 0xFFFF) return std::nullopt;

  ScalarMap map;
  // Signed and wider than a code, so that a first segment starting at code 0 passes the ordering
  // test.
  std::int64_t previousEnd = -1;
  for (std::uint32_t k = 0; k < segCount; ++k) {
    const std::uint32_t end = *shortWord(table, 14 + 2ULL * k);
    const std::uint32_t start = *shortWord(table, 16 + segCountX2 + 2ULL * k);
    const std::uint32_t delta = *shortWord(table, 16 + 2ULL * segCountX2 + 2ULL * k);
    const std::uint64_t rangeOffsetPosition = 16 + 3ULL * segCountX2 + 2ULL * k;
    const std::uint32_t rangeOffset = *shortWord(table, rangeOffsetPosition);
    // Strictly ascending, disjoint segments give the sorted list without repeats that
    // mergedScalars depends on.
    if (start > end || static_cast<std::int64_t>(start) <= previousEnd || rangeOffset % 2 != 0) return std::nullopt;
    previousEnd = end;
    // The counter is 32 bits wide because a segment may end at 0xFFFF; a 16-bit one would wrap to
    // 0 and never leave the loop.
    for (std::uint32_t code = start; code <= end; ++code) {
      std::uint32_t glyph = 0;
      if (rangeOffset == 0) {
        // The delta is added modulo 65536, so it can act as a negative number: code 0x41 with
        // delta 0xFFE3 gives 0x10024, which wraps to glyph 36.
        glyph = (code + delta) % 65'536;
      } else {
        // The range offset counts bytes from its own position in the table, not from the start of
        // the glyph entries. In the two-segment layout above, offset 4 stored at position 28 leads
        // to 32, the first glyph entry.
        const std::uint64_t position = rangeOffsetPosition + rangeOffset + 2ULL * (code - start);
        if (position < arrayStart) return std::nullopt;
        const auto entry = shortWord(table, position);
        if (!entry) return std::nullopt;
        // A zero entry means no glyph and must be skipped before the delta is added, which would
        // turn it into a real glyph number.
        if (*entry == 0) continue;
        glyph = (*entry + delta) % 65'536;
      }
      if (glyph >= glyphCount) return std::nullopt;
      // The closing segment usually maps 0xFFFF with delta 1, which wraps to glyph 0. Neither that
      // code nor the missing glyph says anything about text.
      if (code == 0xFFFF || glyph == 0) continue;
      if (isSurrogate(code)) return std::nullopt;
      if (++recorded > FontLimits::collectedScalars) return std::nullopt;
      map.emplace_back(code, static_cast<std::uint16_t>(glyph));
    }
  }
  return map;
}

std::optional<ScalarMap> parseFormat12(std::string_view table, std::uint16_t glyphCount, std::uint64_t& recorded) {
  if (table.size() < 4 || shortWord(table, 2) != 0) return std::nullopt;
  const auto groups = longWord(table, 12);
  if (!groups || *groups < 1 || *groups > FontLimits::format12Groups) return std::nullopt;
  // The size must match the group count exactly, so the reads in the loop stay in bounds and no
  // trailing bytes are accepted.
  if (table.size() != 16 + 12ULL * *groups) return std::nullopt;
  ScalarMap map;
  std::int64_t previousEnd = -1;
  for (std::uint64_t g = 0; g < *groups; ++g) {
    const std::uint32_t start = *longWord(table, 16 + 12 * g);
    const std::uint32_t end = *longWord(table, 20 + 12 * g);
    const std::uint32_t startGlyph = *longWord(table, 24 + 12 * g);
    if (start > end || end > 0x10FFFF || static_cast<std::int64_t>(start) <= previousEnd) return std::nullopt;
    // Compares the span with the glyphs left instead of adding to startGlyph, which could
    // overflow. With 100 glyphs and startGlyph 90, ten are left, so end - start may be at most 9.
    if (startGlyph >= glyphCount || end - start >= glyphCount - startGlyph) return std::nullopt;
    // A group may claim a range far larger than any font needs; the claim is refused before any
    // code of it is recorded.
    recorded += static_cast<std::uint64_t>(end - start) + 1;
    if (recorded > FontLimits::collectedScalars) return std::nullopt;
    previousEnd = end;
    for (std::uint32_t code = start; code <= end; ++code) {
      // A group may span the surrogate range, so those codes are dropped here, while format 4
      // refuses the font if one maps to a glyph. They still count towards the bound above.
      if (isSurrogate(code)) continue;
      const std::uint32_t glyph = startGlyph + (code - start);
      if (glyph == 0) continue;
      map.emplace_back(code, static_cast<std::uint16_t>(glyph));
    }
  }
  return map;
}

bool isPunctuationOrSymbol(char32_t scalar) {
  switch (u_charType(static_cast<UChar32>(scalar))) {
    case U_CONNECTOR_PUNCTUATION: case U_DASH_PUNCTUATION: case U_START_PUNCTUATION:
    case U_END_PUNCTUATION: case U_INITIAL_PUNCTUATION: case U_FINAL_PUNCTUATION:
    case U_OTHER_PUNCTUATION: case U_MATH_SYMBOL: case U_CURRENCY_SYMBOL:
    case U_MODIFIER_SYMBOL: case U_OTHER_SYMBOL:
      return true;
    default:
      return false;
  }
}

// The codes of two subtables together, or nothing when they map one code to different glyphs.
std::optional<ScalarMap> mergedScalars(const ScalarMap& first, const ScalarMap& second) {
  ScalarMap merged;
  merged.reserve(first.size() + second.size());
  auto left = first.begin();
  auto right = second.begin();
  while (left != first.end() || right != second.end()) {
    if (right == second.end() || (left != first.end() && left->first < right->first)) {
      merged.push_back(*left++);
    } else if (left == first.end() || right->first < left->first) {
      merged.push_back(*right++);
    } else {
      // A code that both subtables map to the same glyph is kept once; a disagreement refuses the
      // whole font, since neither side can be preferred.
      if (left->second != right->second) return std::nullopt;
      merged.push_back(*left++);
      ++right;
    }
  }
  return merged;
}

// Entries compared between two cancellation checks.
constexpr std::size_t entriesPerCheck = 1'024;

// The existing map, or nothing when it is unusable.
std::optional<CodeMap> existingMap(std::string_view existingCMap) {
  // Tested before tokenizing, so that an oversized map costs no parsing.
  if (existingCMap.size() > FontLimits::existingCMapBytes) return std::nullopt;
  const auto tokens = tokenize(existingCMap);
  if (!tokens) return std::nullopt;
  return parseCMap(*tokens);
}

// Runs the callback at index 0, 1024, 2048 and so on; an empty callback means no cancellation. The
// callback stops the work by throwing.
void checkEvery(std::size_t index, const CheckCancellation& checkCancellation) {
  if (checkCancellation && index % entriesPerCheck == 0) checkCancellation();
}

}  // namespace

std::optional<CandidateTable> unicodeCandidates(std::string_view font) {
  if (font.size() < 4) return std::nullopt;
  const std::string_view magic = font.substr(0, 4);
  // The explicit length is needed because the literal contains NUL bytes and would otherwise be
  // cut to nothing at the first one.
  if (magic != std::string_view("\x00\x01\x00\x00", 4) && magic != "true") return std::nullopt;
  const auto tableCount = shortWord(font, 4);
  if (!tableCount || *tableCount < 1 || *tableCount > FontLimits::tables) return std::nullopt;
  const std::uint64_t directorySize = 12 + 16ULL * *tableCount;
  if (font.size() < directorySize) return std::nullopt;

  struct Table {
    std::uint32_t tag, offset, length;
  };
  std::vector<Table> tables;
  std::optional<Table> cmap;
  std::optional<Table> maxp;
  for (std::uint64_t index = 0; index < *tableCount; ++index) {
    const std::uint64_t record = 12 + 16 * index;
    const Table table{*longWord(font, record), *longWord(font, record + 8), *longWord(font, record + 12)};
    // The sum is taken in 64 bits, since offset and length are both 32-bit values from the font
    // and could wrap.
    if (table.offset < directorySize || static_cast<std::uint64_t>(table.offset) + table.length > font.size()) {
      return std::nullopt;
    }
    for (const Table& earlier : tables) {
      // Repeated tags are refused so that there is just one possible cmap and one maxp.
      if (earlier.tag == table.tag) return std::nullopt;
      // Half-open ranges: a table ending at 150 and another starting at 150 do not overlap. Empty
      // tables occupy nothing and are left out.
      if (table.length != 0 && earlier.length != 0 && table.offset < earlier.offset + earlier.length &&
          earlier.offset < table.offset + table.length) {
        return std::nullopt;
      }
    }
    tables.push_back(table);
    if (table.tag == 0x636D6170) cmap = table;  // "cmap"
    if (table.tag == 0x6D617870) maxp = table;  // "maxp"
  }
  // Six bytes of maxp are enough to reach the glyph count, which sits at offset 4.
  if (!cmap || !maxp || maxp->length < 6) return std::nullopt;
  const std::uint16_t glyphCount = *shortWord(font, maxp->offset + 4ULL);
  if (glyphCount == 0) return std::nullopt;

  const std::string_view cmapTable = font.substr(cmap->offset, cmap->length);
  if (cmapTable.size() < 4 || shortWord(cmapTable, 0) != 0) return std::nullopt;
  const std::uint16_t records = *shortWord(cmapTable, 2);
  if (records < 1 || records > FontLimits::encodingRecords || cmapTable.size() < 4 + 8ULL * records) {
    return std::nullopt;
  }

  ScalarMap merged;
  std::uint64_t recorded = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> used;  // [start, end) of used subtables
  for (std::uint64_t index = 0; index < records; ++index) {
    const std::uint64_t record = 4 + 8 * index;
    const std::uint16_t platform = *shortWord(cmapTable, record);
    const std::uint16_t encoding = *shortWord(cmapTable, record + 2);
    const std::uint32_t offset = *longWord(cmapTable, record + 4);
    // Takes the Unicode platform and the two Windows Unicode encodings. Other records, such as
    // Windows symbol or Macintosh ones, are passed over without refusing the font; if nothing else
    // is there, the merged list stays empty and the result is absent.
    if (!(platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10)))) continue;
    if (offset < 4 + 8ULL * records) return std::nullopt;
    const auto format = shortWord(cmapTable, offset);
    // Any other format in an accepted record refuses the whole font, including format 14 variation
    // sequences. An offset past the end gives an absent value, which matches neither number and is
    // refused too.
    if (format != 4 && format != 12) return std::nullopt;
    // Format 4 keeps its length in 16 bits at offset 2, format 12 in 32 bits at offset 4.
    const std::optional<std::uint64_t> length =
        format == 4 ? std::optional<std::uint64_t>(shortWord(cmapTable, offset + 2ULL))
                    : std::optional<std::uint64_t>(longWord(cmapTable, offset + 4ULL));
    if (!length || *length < 1 || offset + *length > cmapTable.size()) return std::nullopt;
    const std::uint64_t end = offset + *length;
    bool duplicate = false;
    for (const auto& [usedStart, usedEnd] : used) {
      // Several encoding records often point to one subtable; it is parsed once, so it is not
      // charged twice against the bound. Ranges that overlap only partly are refused.
      if (usedStart == offset && usedEnd == end) {
        duplicate = true;
        break;
      }
      if (offset < usedEnd && usedStart < end) return std::nullopt;
    }
    if (duplicate) continue;
    used.emplace_back(offset, end);
    const std::string_view subtable = cmapTable.substr(offset, *length);
    const auto pairs =
        format == 4 ? parseFormat4(subtable, glyphCount, recorded) : parseFormat12(subtable, glyphCount, recorded);
    if (!pairs) return std::nullopt;
    auto both = mergedScalars(merged, *pairs);
    if (!both) return std::nullopt;
    merged = std::move(*both);
    if (merged.size() > FontLimits::collectedScalars) return std::nullopt;
  }
  if (merged.empty()) return std::nullopt;
  // In glyph order, then scalar order, every insertion lands at the end of its container.
  std::sort(merged.begin(), merged.end(),
            [](const auto& left, const auto& right) { return std::pair(left.second, left.first) < std::pair(right.second, right.first); });
  CandidateTable candidates;
  for (const auto& [scalar, glyph] : merged) {
    // Repeated glyphs return the entry already at the end, so their scalars gather in one set: (3,
    // 0x20), (3, 0xA0), (36, 0x41) become 3 with two scalars and 36 with one.
    auto& scalars = candidates.emplace_hint(candidates.end(), glyph, std::set<char32_t>())->second;
    scalars.emplace_hint(scalars.end(), scalar);
  }
  return candidates;
}

// Picks one scalar for a glyph, trying the surest rule first; the order matters, because a current
// value the font itself allows must win over every later choice.
std::optional<char32_t> recoveredScalar(char32_t current, const std::set<char32_t>& candidates) {
  if (candidates.contains(current)) return current;
  if (candidates.size() == 1) return *candidates.begin();
  // This pair and the next need their own rules: NFC does not unify either, and spaces and the
  // soft hyphen are not punctuation or symbols by category.
  if (candidates == std::set<char32_t>{0x20, 0xA0}) return char32_t{0x20};
  if (candidates == std::set<char32_t>{0x2D, 0xAD}) return char32_t{0x2D};
  for (const char32_t candidate : candidates) {
    if (isSurrogate(candidate) || candidate > 0x10FFFF) return std::nullopt;
  }
  std::optional<std::string> common;
  bool same = true;
  for (const char32_t candidate : candidates) {
    std::string normalized = base::unicode::normalize(base::unicode::fromCodePoints(std::u32string(1, candidate)),
                                                      base::unicode::NormalizationForm::nfc);
    if (common && *common != normalized) same = false;
    if (!common) common = std::move(normalized);
  }
  // Canonically equivalent candidates are one character: U+2126 and U+03A9 both normalize to
  // U+03A9, which is returned. A result of several scalars cannot be returned as one and falls
  // through.
  if (same && common) {
    const std::u32string scalars = base::unicode::toCodePoints(*common);
    if (scalars.size() == 1) return scalars.front();
  }
  // Starting from non-empty keeps an empty set from passing as all punctuation.
  bool allPunctuationOrSymbol = !candidates.empty();
  for (const char32_t candidate : candidates) allPunctuationOrSymbol = allPunctuationOrSymbol && isPunctuationOrSymbol(candidate);
  // Several distinct marks share the glyph, such as U+00B7 and U+2219, and nothing tells which was
  // meant, so the replacement character stands in. Letters get no such fallback: U+0041 with
  // U+0391 gives nothing unless the current value is one of them.
  if (allPunctuationOrSymbol) return char32_t{0xFFFD};
  return std::nullopt;
}

std::string encodeCMap(const CodeMap& map) {
  std::string text =
      "/CIDInit /ProcSet findresource begin\n"
      "12 dict begin\n"
      "begincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /ZyvOCR-Repaired-UCS def\n"
      "/CMapType 2 def\n"
      "1 begincodespacerange\n"
      "<0000> <FFFF>\n"
      "endcodespacerange\n";
  std::array<char, 8> hex{};
  const auto appendUnit = [&text, &hex](unsigned unit) {
    std::snprintf(hex.data(), hex.size(), "%04X", unit);
    text += hex.data();
  };
  auto entry = map.begin();
  while (entry != map.end()) {
    // The entry count has to be written ahead of each block, so it is settled here from what
    // remains.
    const std::size_t block = std::min<std::size_t>(FontLimits::entriesPerBfcharBlock,
                                                    static_cast<std::size_t>(std::distance(entry, map.end())));
    text += std::to_string(block) + " beginbfchar\n";
    for (std::size_t index = 0; index < block; ++index, ++entry) {
      text += "<";
      appendUnit(entry->first);
      text += "> <";
      for (const char32_t scalar : entry->second) {
        if (scalar > 0xFFFF) {
          // Scalars above 0xFFFF are written as a UTF-16 surrogate pair: U+1F600 less 0x10000 is
          // 0xF600, whose upper bits 0x3D give D83D and lower ten bits 0x200 give DE00.
          appendUnit(0xD800U + ((static_cast<unsigned>(scalar) - 0x10000U) >> 10U));
          appendUnit(0xDC00U + ((static_cast<unsigned>(scalar) - 0x10000U) & 0x3FFU));
        } else {
          appendUnit(static_cast<unsigned>(scalar));
        }
      }
      text += ">\n";
    }
    text += "endbfchar\n";
  }
  text +=
      "endcmap\n"
      "CMapName currentdict /CMap defineresource pop\n"
      "end\n"
      "end\n";
  return text;
}

// All or nothing: one code with several scalars, without candidates or with an undecidable choice
// makes the answer false. A fallback to U+FFFD counts as recoverable.
bool hasRecoverableGlyphMapping(const CandidateTable& candidates, std::string_view existingCMap,
                                const CheckCancellation& checkCancellation) {
  const auto map = existingMap(existingCMap);
  if (!map) return false;
  std::size_t index = 0;
  for (const auto& [code, scalars] : *map) {
    checkEvery(index++, checkCancellation);
    if (scalars.size() != 1) return false;
    // The code is used directly as a glyph number, so code 36 is checked against the scalars of
    // glyph 36.
    const auto glyph = candidates.find(code);
    if (glyph == candidates.end() || !recoveredScalar(scalars.front(), glyph->second)) return false;
  }
  return true;
}

// More lenient than hasRecoverableGlyphMapping: entries it cannot decide are kept as they are.
// Callers that need every entry accounted for must ask that method first, as prepare does.
std::optional<std::string> repairedCMap(const CandidateTable& candidates, std::string_view existingCMap,
                                        const CheckCancellation& checkCancellation) {
  auto map = existingMap(existingCMap);
  if (!map) return std::nullopt;
  bool changed = false;
  std::size_t index = 0;
  for (auto& [code, scalars] : *map) {
    checkEvery(index++, checkCancellation);
    if (scalars.size() != 1) continue;
    const auto glyph = candidates.find(code);
    if (glyph == candidates.end() || glyph->second.contains(scalars.front())) continue;
    const auto recovered = recoveredScalar(scalars.front(), glyph->second);
    // The recovered value can equal the current one, for instance when ambiguous punctuation is
    // already mapped to U+FFFD; that must not count as a change.
    if (!recovered || *recovered == scalars.front()) continue;
    scalars = {*recovered};
    changed = true;
  }
  // Nothing here means that no entry had to change, so the caller keeps the font's existing map.
  if (!changed) return std::nullopt;
  return encodeCMap(*map);
}

std::optional<CandidateTable> fontCandidates(std::string_view fontData) {
  if (fontData.size() > FontLimits::fontProgramBytes) return std::nullopt;
  return unicodeCandidates(fontData);
}

bool hasRecoverableGlyphMapping(std::string_view fontData, std::string_view existingCMap) {
  const auto candidates = fontCandidates(fontData);
  return candidates && hasRecoverableGlyphMapping(*candidates, existingCMap, {});
}

// Builds the table anew on each call and cannot be cancelled. An absent result covers both an
// unusable font or map and a map that needs no change.
std::optional<std::string> repairedCMap(std::string_view fontData, std::string_view existingCMap) {
  const auto candidates = fontCandidates(fontData);
  if (!candidates) return std::nullopt;
  return repairedCMap(*candidates, existingCMap, {});
}

}  // namespace zyvocr::ZyvOCRTrueTypeUnicodeMap
