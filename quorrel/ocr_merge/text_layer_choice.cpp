#include "quorrel/ocr_merge/text_layer_choice.h"

#include <optional>
#include <string>

#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/ocr_merge/garbled_scope.h"
#include "quorrel/ocr_merge/letters.h"

namespace quorrel::ocr_merge {
namespace {

namespace unicode = zyvocr::base::unicode;

// Words the merge takes at all (the merge's own floor).
constexpr float kMinConfidence = 0.1f;
// Mean confidence of a recognition good enough to stand in for a sound layer. Clean scans read at
// their own resolution average 0.92 to 0.96 (small-page-scan.pdf 0.92, small-dense-scan.pdf 0.96,
// linn.pdf 0.95); small-page-scan.pdf read at 150 dpi, which loses a tenth of its words, 0.79.
constexpr float kTrustedMeanConfidence = 0.8f;

bool is_inner_joiner(char32_t c) { return c == U'\'' || c == U'\u2019' || c == U'-' || c == U'\u2010'; }

bool is_dictionary_like(const std::u32string& word) {
  std::uint64_t letters = 0;
  std::uint64_t upper = 0;
  bool lowerSeen = false;
  bool latin = false;
  std::optional<std::uint32_t> script;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char32_t c = word[i];
    if (is_inner_joiner(c) && i > 0 && i + 1 < word.size() && !is_inner_joiner(word[i - 1])) continue;
    if (!unicode::isAlphabetic(c)) return false;
    if (unicode::isMark(c)) continue;
    const std::uint32_t s = script_of(c);
    if (script && *script != s) return false;
    script = s;
    latin = latin || s == 0;
    ++letters;
    if (unicode::isUppercase(c)) {
      // Capitals after lower case (tHe, MarchI) do not make a word.
      if (lowerSeen) return false;
      ++upper;
    } else if (unicode::isLowercase(c)) {
      // Lower case after two capitals (THe) neither.
      if (upper > 1) return false;
      lowerSeen = true;
    }
  }
  if (letters < 2) return false;
  if (!latin) return true;
  const std::string utf8 = unicode::fromCodePoints(word);
  return count_letters_and_vowels(utf8).vowels > 0 || utf8.find_first_of("yY") != std::string::npos;
}

bool has_letter_or_digit(const std::u32string& piece) {
  for (const char32_t c : piece) {
    if (unicode::isAlphabetic(c) || unicode::isNumber(c)) return true;
  }
  return false;
}

// The piece without the characters before its first and after its last letter or digit.
std::u32string trimmed(const std::u32string& piece) {
  const auto inner = [](char32_t c) { return unicode::isAlphabetic(c) || unicode::isNumber(c); };
  std::size_t begin = 0;
  std::size_t end = piece.size();
  while (begin < end && !inner(piece[begin])) ++begin;
  while (end > begin && !inner(piece[end - 1])) --end;
  return piece.substr(begin, end - begin);
}

}  // namespace

void WordMeasure::add(std::string_view text) {
  std::u32string piece;
  const auto finish = [&] {
    if (has_letter_or_digit(piece)) {
      ++words;
      if (is_dictionary_like(trimmed(piece))) ++dictionary_like;
    }
    piece.clear();
  };
  for (const char32_t c : unicode::toCodePoints(text)) {
    if (unicode::isWhiteSpace(c)) {
      finish();
    } else {
      piece.push_back(c);
    }
  }
  finish();
}

TextLayerChoice choose_text_layer(const std::vector<types::TextItem>& layer, std::span<const ocr::OcrResult* const> words) {
  TextLayerChoice choice;
  for (const types::TextItem& item : layer) choice.layer.add(item.text);
  double confidence = 0;
  std::uint64_t taken = 0;
  for (const ocr::OcrResult* word : words) {
    if (!(word->confidence > kMinConfidence)) continue;
    choice.recognised.add(word->text);
    confidence += word->confidence;
    ++taken;
  }
  if (taken > 0) choice.mean_confidence = static_cast<float>(confidence / static_cast<double>(taken));
  if (choice.layer.words == 0 || page_is_garbled(layer)) return choice;
  choice.keep_layer = choice.recognised.words < choice.layer.words ||
                      choice.recognised.dictionary_like < choice.layer.dictionary_like ||
                      choice.mean_confidence < kTrustedMeanConfidence;
  return choice;
}

}  // namespace quorrel::ocr_merge
