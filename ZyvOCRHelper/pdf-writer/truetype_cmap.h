// Rebuilds the ToUnicode map of a font whose two-byte codes are glyph IDs of its embedded TrueType
// program, taking the program's own Unicode cmap subtables (formats 4 and 12) as the truth. Every
// entry of the existing map is compared with the characters the font assigns to that glyph, and
// wrong entries are replaced. Pure functions over bytes: malformed or unsupported input gives
// false or nothing, never an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "ZyvOCRHelper/pdf-writer/tounicode_cmap.h"

namespace zyvocr::ZyvOCRTrueTypeUnicodeMap {

// Bounds on the inputs; a hostile font (a cmap claiming millions of entries, a table directory
// pointing anywhere) is refused before it costs more than these.
struct FontLimits {
  static constexpr std::size_t fontProgramBytes = 33'554'432;  // 32 MiB
  static constexpr std::size_t existingCMapBytes = 4'194'304;  // 4 MiB
  static constexpr std::size_t tables = 256;
  static constexpr std::size_t encodingRecords = 64;
  static constexpr std::size_t collectedScalars = 65'535;
  static constexpr std::uint32_t format12Groups = 65'535;
  static constexpr std::size_t entriesPerBfcharBlock = 100;
};

// Glyph ID to the scalars the font's Unicode cmaps map to it; never empty when it exists.
using CandidateTable = std::map<std::uint16_t, std::set<char32_t>>;

// Called between units of work; throws to cancel. An empty function never cancels.
using CheckCancellation = std::function<void()>;

// True when every entry of the existing map can be compared with the font and given a definite
// character.
bool hasRecoverableGlyphMapping(std::string_view fontData, std::string_view existingCMap);
// The text of a new CMap, or nothing when the inputs are unusable or nothing needs to change.
std::optional<std::string> repairedCMap(std::string_view fontData, std::string_view existingCMap);

// The same two answers from a font's candidates built once (fontCandidates), for callers with many
// maps over one font program; the check runs every so many entries of the map.
std::optional<CandidateTable> fontCandidates(std::string_view fontData);
bool hasRecoverableGlyphMapping(const CandidateTable& candidates, std::string_view existingCMap,
                                const CheckCancellation& checkCancellation);
std::optional<std::string> repairedCMap(const CandidateTable& candidates, std::string_view existingCMap,
                                        const CheckCancellation& checkCancellation);

// The building blocks, exposed for their tests.
std::optional<CandidateTable> unicodeCandidates(std::string_view font);
// The scalar a glyph should map to, given the scalar it maps to now and its candidates.
std::optional<char32_t> recoveredScalar(char32_t current, const std::set<char32_t>& candidates);
// The CMap text for a code map: one full two-byte codespace, bfchar blocks of at most 100.
std::string encodeCMap(const CodeMap& map);

}  // namespace zyvocr::ZyvOCRTrueTypeUnicodeMap
