/*
 * Tallies letters and vowels over the decoded code points of a text, and judges garbage from that
 * tally alone with integer arithmetic. The script lookup stands apart: it walks one range table,
 * computes the Indic codes by masking, then walks a second table. No call leaves state behind, so
 * the order of calls is free.
 */
#include "quorrel/ocr_merge/letters.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/unicode/case.h"
#include "base/unicode/convert.h"

namespace quorrel::ocr_merge {
namespace {

namespace unicode = zyvocr::base::unicode;

// The accented vowels, lower case, that count as letters and vowels.
constexpr std::u32string_view kAccentedVowels =
    U"àáâãäåāăąǎȁȃȧạảấầẩẫậắằẳẵặèéêëēĕėęěȅȇẹẻẽếềểễệìíîïĩīĭįǐȉȋỉịòóôõöøōŏőǒȍȏȯọỏốồổỗộơớờởỡợùúûüũūŭůűųǔǖǘǚǜȕȗụủưứừửữự";

// Setting bit 0x20 turns E (0x45) into e (0x65) and leaves e as it is, so one switch serves both
// cases.
bool isAsciiVowel(char32_t c) {
  switch (c | 0x20) {
    case U'a':
    case U'e':
    case U'i':
    case U'o':
    case U'u':
      return true;
    default:
      return false;
  }
}

bool lowersToAccentedVowel(char32_t c) {
  // Lower-casing works on strings and may give more than one code point, so a single match among
  // them is enough.
  const std::u32string lowered = unicode::toCodePoints(unicode::toLower(unicode::fromCodePoints({&c, 1})));
  return std::any_of(lowered.begin(), lowered.end(),
                     [](char32_t l) { return kAccentedVowels.find(l) != std::u32string_view::npos; });
}

struct ScriptRange {
  char32_t first;
  char32_t last;
  std::uint32_t code;
};

// Tested in order; the first match wins. The Indic blocks are handled between Syriac and Thai.
constexpr std::array kScriptsBeforeIndic{
    ScriptRange{0x0000, 0x024F, 0},        ScriptRange{0x1E00, 0x1EFF, 0},        ScriptRange{0x2C60, 0x2C7F, 0},
    ScriptRange{0xA720, 0xA7FF, 0},        ScriptRange{0x1100, 0x11FF, 1},        ScriptRange{0x3000, 0x30FF, 1},
    ScriptRange{0x3400, 0x9FFF, 1},        ScriptRange{0xAC00, 0xD7AF, 1},        ScriptRange{0xF900, 0xFAFF, 1},
    ScriptRange{0xFF00, 0xFFEF, 1},        ScriptRange{0x0370, 0x03FF, 0x370},    ScriptRange{0x1F00, 0x1FFF, 0x370},
    ScriptRange{0x2C80, 0x2CFF, 0x370},    ScriptRange{0x0400, 0x052F, 0x400},    ScriptRange{0x1C80, 0x1C8F, 0x400},
    ScriptRange{0x2DE0, 0x2DFF, 0x400},    ScriptRange{0xA640, 0xA69F, 0x400},    ScriptRange{0x0590, 0x05FF, 0x590},
    ScriptRange{0xFB1D, 0xFB4F, 0x590},    ScriptRange{0x0600, 0x06FF, 0x600},    ScriptRange{0x0750, 0x077F, 0x600},
    ScriptRange{0x0860, 0x08FF, 0x600},    ScriptRange{0xFB50, 0xFDFF, 0x600},    ScriptRange{0xFE70, 0xFEFF, 0x600},
    ScriptRange{0x1200, 0x139F, 0x1200},   ScriptRange{0x2D80, 0x2DDF, 0x1200},   ScriptRange{0xAB00, 0xAB2F, 0x1200},
    ScriptRange{0x10A0, 0x10FF, 0x10A0},   ScriptRange{0x1C90, 0x1CBF, 0x10A0},   ScriptRange{0x2D00, 0x2D2F, 0x10A0},
    ScriptRange{0x1780, 0x17FF, 0x1780},   ScriptRange{0x19E0, 0x19FF, 0x1780},   ScriptRange{0x1000, 0x109F, 0x1000},
    ScriptRange{0xA9E0, 0xA9FF, 0x1000},   ScriptRange{0xAA60, 0xAA7F, 0x1000},   ScriptRange{0x0530, 0x058F, 0x530},
    ScriptRange{0xFB13, 0xFB17, 0x530},    ScriptRange{0x0700, 0x074F, 0x700},
};

constexpr std::array kScriptsAfterIndic{
    ScriptRange{0x0E00, 0x0E7F, 0xE00},
    ScriptRange{0x0E80, 0x0EFF, 0xE80},
    ScriptRange{0x0F00, 0x0FFF, 0xF00},
};

}  // namespace

LetterCount count_letters_and_vowels(std::string_view text) {
  LetterCount count;
  for (const char32_t c : unicode::toCodePoints(text)) {
    if (c <= 0x40) continue;
    if (c <= 0x7F) {
      if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) {
        ++count.letters;
        if (isAsciiVowel(c)) ++count.vowels;
      }
      continue;
    }
    // A hit raises both counts, so vowels never exceed letters; an accented consonant such as ç
    // raises neither.
    if (lowersToAccentedVowel(c)) {
      ++count.letters;
      ++count.vowels;
    }
  }
  return count;
}

bool is_garbage_text(std::string_view text) {
  const LetterCount count = count_letters_and_vowels(text);
  // Multiplying avoids a rounded division: 20 letters with 2 vowels compare 20 < 20 and pass, with
  // 1 vowel 10 < 20 and are garbage. Nine letters without a vowel are too few to judge.
  return count.letters >= 10 && count.vowels * 10 < count.letters;
}

std::uint32_t script_of(char32_t c) {
  for (const ScriptRange& range : kScriptsBeforeIndic) {
    if (c >= range.first && c <= range.last) return range.code;
  }
  // Clearing the low seven bits gives the start of the 128-character block: 0x0995 becomes 0x980.
  // The results, 0x900 to 0xD80, match no code in either table.
  if (c >= 0x0900 && c <= 0x0DFF) return static_cast<std::uint32_t>(c) & 0xF80;
  for (const ScriptRange& range : kScriptsAfterIndic) {
    if (c >= range.first && c <= range.last) return range.code;
  }
  // Unlisted scripts share this code, so two different ones compare equal.
  return 2;
}

}  // namespace quorrel::ocr_merge
