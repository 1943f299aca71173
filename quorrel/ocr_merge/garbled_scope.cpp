/*
 * Judges whether a page's native text is garbled by counting suspicious characters and words and
 * comparing the counts with thresholds. tallyItem turns an item into a Tallies, and garbled_scope
 * adds it both to the page sum and to the sum of the item's font. The page sum is tested first and
 * settles the answer when it fails; the fonts are judged one by one only when it passes.
 * page_is_garbled builds on that result and adds two tests of its own, one for pages without
 * letters and one for items already flagged.
 */
#include "quorrel/ocr_merge/garbled_scope.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <string_view>

#include "base/unicode/case.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/ocr_merge/letters.h"

namespace quorrel::ocr_merge {
namespace {

namespace unicode = zyvocr::base::unicode;

// Which side is the part and which the whole differs between tallies: `vowel` holds (whole, part),
// `control` holds (part, whole). Swapped arguments to add still compile but break the ratios.
struct Pair {
  std::uint64_t first = 0;
  std::uint64_t second = 0;
  void add(std::uint64_t a, std::uint64_t b) {
    first += a;
    second += b;
  }
};

struct Tallies {
  Pair vowel;    // letters, vowels
  Pair script;   // complex-script characters, ASCII marks between two of them
  Pair symbol;   // alphabetic characters, symbols between two of them
  Pair control;  // control characters, control plus visible characters
  Pair word;     // counted words, garbled words

  void add(const Tallies& other) {
    vowel.add(other.vowel.first, other.vowel.second);
    script.add(other.script.first, other.script.second);
    symbol.add(other.symbol.first, other.symbol.second);
    control.add(other.control.first, other.control.second);
    word.add(other.word.first, other.word.second);
  }
};

float f32(std::uint64_t n) { return static_cast<float>(n); }

bool isComplexScript(char32_t c) {
  return (c >= 0x0590 && c <= 0x05FF) || (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) ||
         (c >= 0x08A0 && c <= 0x08FF) || (c >= 0x0900 && c <= 0x0DFF) || (c >= 0x0E00 && c <= 0x0EFF) ||
         (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFF);
}

bool isAsciiMark(char32_t c) { return c >= 0x21 && c <= 0x7E; }

// Visible characters a page's text needs before its lack of any letter counts as garbling.
constexpr std::uint64_t kLetterlessPageCharacters = 20;

constexpr std::u32string_view kSymbols = U"$¥©«»@¢£¤¦§¨ª¬®¯¶¸º¼½¾¿";

bool isSymbolChar(char32_t c) { return kSymbols.find(c) != std::u32string_view::npos; }

bool isAsciiLetter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }

// U+00AA is the first alphabetic character past ASCII, so the bound spares lower characters the
// Unicode lookup without changing the answer.
bool isAlphabeticChar(char32_t c) { return isAsciiLetter(c) || (c >= 0xAA && unicode::isAlphabetic(c)); }

bool isAlphanumericChar(char32_t c) {
  return isAsciiLetter(c) || (c >= U'0' && c <= U'9') || unicode::isAlphabetic(c) || unicode::isNumber(c);
}

// Any C0 or C1 control character.
bool isControlCode(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool isLineControl(char32_t c) { return c == U'\t' || c == U'\n' || c == U'\r'; }

bool isCombiningMark(char32_t c) { return c >= 0x0300 && c <= 0x036F; }

// "ABCDEF+CMSY10" is lowercased and cut after its first plus sign to "cmsy10", which matches the
// prefix "cmsy". With the subset tag left on, the second list would be compared with the tag
// instead of the name.
bool isSymbolFont(const std::string& fontName) {
  std::string name = unicode::asciiLowercased(fontName);
  if (const auto plus = name.find('+'); plus != std::string::npos) name.erase(0, plus + 1);
  const std::string_view rest = name;
  for (const std::string_view part : {"wingding", "webding", "dingbat", "symbol", "zapf", "math", "sym", "greekwith"}) {
    if (rest.find(part) != std::string_view::npos) return true;
  }
  // Each prefix is as long as the length the name must reach, so starts_with covers both tests.
  for (const std::string_view prefix : {"cmex", "cmsy", "cmmi", "msam", "msbm", "rtxm", "rtxs", "txex", "txsy", "eufm",
                                        "wasy", "esint", "xyatip", "xydash", "stmary"}) {
    if (rest.starts_with(prefix)) return true;
  }
  return false;
}

// lower, upper, lower in a row at two or more places; or at one place with the lowercase run from
// its third letter shorter than 3 (tHe, eBay are garbled; iPhone, McDonald are not).
bool hasOddCasePattern(const std::u32string& word) {
  std::size_t patterns = 0;
  std::size_t lastStart = 0;
  for (std::size_t i = 0; i + 2 < word.size(); ++i) {
    if (unicode::isLowercase(word[i]) && unicode::isUppercase(word[i + 1]) && unicode::isLowercase(word[i + 2])) {
      ++patterns;
      lastStart = i;
    }
  }
  if (patterns >= 2) return true;
  if (patterns == 0) return false;
  std::size_t run = 0;
  // In "eBay" the pattern starts at 0 and the run from index 2 is "ay", length 2, so the word is
  // garbled; in "iPhone" the run is "hone", length 4, so it is not.
  for (std::size_t i = lastStart + 2; i < word.size() && unicode::isLowercase(word[i]); ++i) ++run;
  return run < 3;
}

bool hasSeparatorInside(const std::u32string& word) {
  for (std::size_t i = 1; i + 1 < word.size(); ++i) {
    if ((word[i] == U';' || word[i] == U'=') && isAlphabeticChar(word[i - 1]) && isAlphabeticChar(word[i + 1])) {
      return true;
    }
  }
  return false;
}

bool hasMixedScripts(const std::u32string& word) {
  std::optional<std::uint32_t> seen;
  for (const char32_t c : word) {
    if (!isAlphabeticChar(c) || isCombiningMark(c)) continue;
    const std::uint32_t script = script_of(c);
    // Scripts numbered 0 and 1 neither set nor contradict `seen`, so a word mixing them with a
    // single other script passes this test.
    if (script < 2) continue;
    if (seen && *seen != script) return true;
    seen = script;
  }
  return false;
}

// Compares neighbouring letters, with combining marks removed first so that a mark between two
// letters does not hide the pair. The Latin side must lie in U+00C0 to U+024F: a plain ASCII
// letter beside another script does not count here.
bool hasLatinBesideOtherScript(const std::u32string& word) {
  std::u32string letters;
  for (const char32_t c : word) {
    if (!isCombiningMark(c)) letters.push_back(c);
  }
  const auto isExtendedLatin = [](char32_t c) { return c >= 0xC0 && c <= 0x24F && isAlphabeticChar(c); };
  const auto isOtherScript = [](char32_t c) { return isAlphabeticChar(c) && script_of(c) >= 2; };
  for (std::size_t i = 0; i + 1 < letters.size(); ++i) {
    const char32_t a = letters[i];
    const char32_t b = letters[i + 1];
    if ((isExtendedLatin(a) && isOtherScript(b)) || (isOtherScript(a) && isExtendedLatin(b))) return true;
  }
  return false;
}

bool isGarbledWord(const std::u32string& word) {
  // A dot, slash, at sign or underscore, as in "docs/aBc", switches off the case test alone; the
  // other three tests still run.
  const bool caseTestApplies = word.find_first_of(U"./@_") == std::u32string::npos;
  return (caseTestApplies && hasOddCasePattern(word)) || hasSeparatorInside(word) || hasMixedScripts(word) ||
         hasLatinBesideOtherScript(word);
}

// Counts the words of a word-checked item into `word`: (counted, garbled).
void tallyWords(const std::u32string& text, Pair& word) {
  std::u32string current;
  const auto finish = [&]() {
    if (current.empty()) return;
    std::u32string w;
    // The swap empties `current` before the early returns below, so a rejected word does not run
    // into the next one.
    w.swap(current);
    if (w.find_first_of(U"$\\") != std::u32string::npos) return;  // TeX
    std::size_t begin = 0;
    std::size_t end = w.size();
    while (begin < end && !isAlphanumericChar(w[begin])) ++begin;
    while (end > begin && !isAlphanumericChar(w[end - 1])) --end;
    const std::u32string trimmed = w.substr(begin, end - begin);
    std::size_t alphabetic = 0;
    for (const char32_t c : trimmed) {
      if (isAlphabeticChar(c)) ++alphabetic;
    }
    // Words this short are left out of both counts, so they do not dilute the garbled share.
    // "(tHe)," is trimmed to "tHe" and adds (1, 1); "(a1)" is trimmed to "a1" and adds nothing.
    if (trimmed.size() < 3 || alphabetic < 2) return;
    word.add(1, isGarbledWord(trimmed) ? 1 : 0);
  };
  for (const char32_t c : text) {
    if (isControlCode(c) || unicode::isWhiteSpace(c)) {
      finish();
    } else {
      current.push_back(c);
    }
  }
  // The last word may have no separator after it, so it is closed here.
  finish();
}

// Math items and symbol fonts skip the control and word counts but still feed the vowel, script
// and symbol counts. Neighbours are looked up within one item, so a mark or symbol at an item's
// edge is not counted as enclosed.
Tallies tallyItem(const types::TextItem& item) {
  Tallies t;
  const std::u32string text = unicode::toCodePoints(item.text);
  const bool wordChecked = !item.isMath && (!item.fontName || !isSymbolFont(*item.fontName));
  if (wordChecked) {
    std::uint64_t controls = 0;
    std::uint64_t visible = 0;
    for (const char32_t c : text) {
      if (isLineControl(c)) continue;
      if (isControlCode(c)) {
        ++controls;
      } else if (!unicode::isWhiteSpace(c)) {
        ++visible;
      }
    }
    // The second number includes the controls themselves: 2 controls beside 98 visible characters
    // give (2, 100).
    t.control.add(controls, controls + visible);
    tallyWords(text, t.word);
  }
  const LetterCount letters = count_letters_and_vowels(item.text);
  t.vowel.add(letters.letters, letters.vowels);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    const bool inside = i > 0 && i + 1 < text.size();
    if (isComplexScript(c)) t.script.first += 1;
    if (inside && isAsciiMark(c) && isComplexScript(text[i - 1]) && isComplexScript(text[i + 1])) t.script.second += 1;
    if (isAlphabeticChar(c)) t.symbol.first += 1;
    if (inside && isSymbolChar(c) && isAlphabeticChar(text[i - 1]) && isAlphabeticChar(text[i + 1])) {
      t.symbol.second += 1;
    }
  }
  return t;
}

// The four rules besides the vowel rule, shared by the page and each font.
bool failsOtherRules(const Tallies& t) {
  // Each rule needs a minimum count as well as a share; without the minimum, an all-zero tally
  // would meet 0 >= 0 and fail. 5 marks fail a text with 300 complex-script characters (bound 4.5)
  // but not one with 400 (bound 6).
  const bool marks = t.script.second >= 5 && f32(t.script.second) >= 0.015f * f32(t.script.first);
  const bool symbols = t.symbol.second >= 20 && f32(t.symbol.second) >= 0.03f * f32(t.symbol.first);
  const bool controls = t.control.first >= 5 && f32(t.control.first) >= 0.02f * f32(t.control.second);
  const bool words = t.word.second >= 10 && f32(t.word.second) >= 0.2f * f32(t.word.first);
  return marks || symbols || controls || words;
}

// Fails when vowels are under a fifth of the letters, in whole numbers to avoid rounding. With 30
// letters, 5 vowels fail (25 < 30) and 6 pass (30 < 30 is false).
bool failsVowelRule(const Tallies& t) { return t.vowel.first >= 30 && t.vowel.second * 5 < t.vowel.first; }

}  // namespace

GarbledScope garbled_scope(const std::vector<types::TextItem>& items) {
  std::map<FontKey, Tallies> perFont;
  Tallies page;
  for (const types::TextItem& item : items) {
    const Tallies t = tallyItem(item);
    perFont[item.fontName].add(t);
    page.add(t);
  }
  if (failsVowelRule(page) || failsOtherRules(page)) return GarbledScope{GarbledScope::Kind::WholePage, {}};

  // The vowel rule lists a font only if it also holds about 15 % of the page's letters. On a page
  // of 330 letters the bound is 49.5 rounded up to 50, so a font with 40 letters and no vowels is
  // not listed on that ground. The other rules ignore this bound.
  const float fontLetterBound = std::ceil(0.15f * f32(page.vowel.first));
  GarbledScope scope;
  for (const auto& [font, t] : perFont) {
    const bool vowel = failsVowelRule(t) && f32(t.vowel.first) >= fontLetterBound;
    if (vowel || failsOtherRules(t)) scope.fonts.insert(font);
  }
  // With no font listed, the kind keeps its default None, as the rule on `fonts` demands.
  if (!scope.fonts.empty()) scope.kind = GarbledScope::Kind::Fonts;
  return scope;
}

bool page_is_garbled(const std::vector<types::TextItem>& items) {
  if (garbled_scope(items).kind != GarbledScope::Kind::None) return true;
  std::uint64_t total = 0;
  std::uint64_t flagged = 0;
  std::uint64_t letters = 0;
  for (const types::TextItem& item : items) {
    for (const char32_t c : unicode::toCodePoints(item.text)) {
      if (unicode::isWhiteSpace(c)) continue;
      ++total;
      // The flag belongs to the item, so all its visible characters count, not just the broken
      // ones.
      if (item.garbled) ++flagged;
      if (unicode::isAlphabetic(c)) ++letters;
    }
  }
  // A page whose whole text holds no letter: a font that maps its glyphs to digits and
  // punctuation, which only recognition can read.
  if (total >= kLetterlessPageCharacters && letters == 0) return true;
  // 30 flagged characters are enough among 190 (bound 28.5) but not among 210 (bound 31.5).
  return flagged >= 30 && f32(flagged) >= 0.15f * f32(total);
}

}  // namespace quorrel::ocr_merge
