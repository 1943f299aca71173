// Letter tallies and script classes that the garbled-text tests are built on.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorrel::ocr_merge {

struct LetterCount {
  std::uint64_t letters = 0;
  std::uint64_t vowels = 0;
  bool operator==(const LetterCount&) const = default;
};

// Letters and vowels of a text, as a broken-encoding test sees them: ASCII letters (vowels a, e,
// i, o, u in either case; y is not one) and the accented Latin vowels (after lower-casing, so É
// counts). Every other character, ñ, ß, Greek, Cyrillic and CJK included, counts as nothing.
LetterCount count_letters_and_vowels(std::string_view text);

// A text with at least 10 letters whose vowels are fewer than a tenth of them: consonant soup,
// typical of a font whose encoding is broken.
bool is_garbage_text(std::string_view text);

// Script code of a code point: 0 Latin, 1 CJK, 2 any script not listed, otherwise the first code
// point of the script's main block (0x370 Greek, 0x400 Cyrillic, one code per 128-character Indic
// block, ...). Only equality and the two low values matter to callers.
std::uint32_t script_of(char32_t c);

}  // namespace quorrel::ocr_merge
