/*
 * Decides whether the text of a PDF page covers what was recognised on it, and whether one
 * recognised line is already present. Both texts are brought into the form made by characters();
 * requiresRepair then goes from cheap tests, equality and containment, to length and shared pairs
 * of neighbouring characters. Lines of Arabic-Indic numbers leave this path in
 * containsExportedObservation and are compared token by token.
 */
#include "ZyvOCRHelper/pdf-writer/text_coverage.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <map>
#include <optional>

#include "base/unicode/case.h"
#include "base/unicode/convert.h"
#include "base/unicode/graphemes.h"
#include "base/unicode/properties.h"

namespace zyvocr::ZyvOCRPdfTextCoverage {
namespace {

using base::unicode::NormalizationForm;

constexpr char32_t dottedCircle = 0x25CC;
// Below this many comparison characters a visual text is too short to judge against a source.
constexpr std::size_t shortestJudgedText = 4;
// A source form shorter than this share of the visual form cannot cover it.
constexpr double shortestCoveringShare = 0.8;
// Shared character pairs below this share of the visual pairs mean the source does not cover it.
constexpr double sharedPairsShare = 0.7;

// Digits are not alphabetic in Unicode, so the numeric type is asked for as well; it also admits
// numerals other than decimal digits.
bool isLetterOrNumber(char32_t scalar) {
  const auto c = static_cast<UChar32>(scalar);
  return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) != 0 ||
         u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isArabicIndicDigit(char32_t scalar) { return scalar >= 0x0660 && scalar <= 0x0669; }

std::string joined(const std::vector<std::string>& form) {
  std::string text;
  for (const auto& character : form) text += character;
  return text;
}

// A form of n characters gives n - 1 pairs, repeats counted, and a shorter one than two gives an
// empty table. The pair is normalised again because two NFC strings put together need not be in
// NFC.
std::map<std::string, int> pairTable(const std::vector<std::string>& form) {
  std::map<std::string, int> table;
  for (std::size_t index = 0; index + 1 < form.size(); ++index) {
    ++table[base::unicode::normalize(form[index] + form[index + 1], NormalizationForm::nfc)];
  }
  return table;
}

std::vector<std::u32string> whitespacePieces(std::u32string_view text) {
  std::vector<std::u32string> pieces;
  std::u32string current;
  for (const char32_t scalar : text) {
    if (base::unicode::isWhiteSpace(scalar)) {
      // Runs of white space add no empty piece. The clear() after the move gives the string a
      // defined, empty value again.
      if (!current.empty()) pieces.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(scalar);
    }
  }
  if (!current.empty()) pieces.push_back(std::move(current));
  return pieces;
}

// An empty list passes, so both callers look at the number of pieces themselves.
bool allArabicIndicDigits(const std::vector<std::u32string>& pieces) {
  return std::all_of(pieces.begin(), pieces.end(), [](const std::u32string& piece) {
    return std::all_of(piece.begin(), piece.end(), isArabicIndicDigit);
  });
}

// The whitespace-separated tokens of a line of two or more Arabic-Indic numbers, else nothing.
std::optional<std::vector<std::u32string>> arabicDigitTokens(std::string_view text) {
  auto pieces = whitespacePieces(base::unicode::toCodePoints(text));
  if (pieces.size() < 2 || !allArabicIndicDigits(pieces)) return std::nullopt;
  return pieces;
}

}  // namespace

std::vector<std::string> characters(std::string_view text) {
  // Clusters are cut after folding, so the single-code-point ligature fi followed by "-2" becomes
  // f, i, 2. Lower-casing can leave a cluster out of normal form, hence the NFC step below.
  const std::string folded = base::unicode::toLower(base::unicode::normalize(text, NormalizationForm::nfkc));
  std::vector<std::string> form;
  for (auto& cluster : base::unicode::graphemes(folded)) {
    const std::u32string scalars = base::unicode::toCodePoints(cluster);
    if (scalars.empty() || !isLetterOrNumber(scalars.front())) continue;
    form.push_back(base::unicode::normalize(cluster, NormalizationForm::nfc));
  }
  return form;
}

bool contains(std::string_view needle, std::string_view haystack) {
  const std::string needleForm = joined(characters(needle));
  if (needleForm.empty()) return false;
  // Spaces and punctuation are gone on both sides, so a match may cross word limits: "ab c" is
  // found in "xa-bcd".
  return joined(characters(haystack)).find(needleForm) != std::string::npos;
}

std::vector<std::pair<std::string, int>> pairs(const std::vector<std::string>& form) {
  const auto table = pairTable(form);
  return {table.begin(), table.end()};
}

bool requiresRepair(std::string_view sourceText, std::string_view visualText) {
  const auto visual = characters(visualText);
  // Without recognised characters there is nothing to hold against the source, whatever it
  // contains.
  if (visual.empty()) return false;
  const auto source = characters(sourceText);
  if (source == visual) return false;
  if (source.empty()) return true;
  if (contains(visualText, sourceText)) return false;
  // This comes after the test for an empty source, so three recognised characters still ask for
  // repair when the page has no text at all.
  if (visual.size() < shortestJudgedText) return false;
  // The product is cut to a whole number: 7 visual characters give 5.6, thus 5. A source of 5 goes
  // on to the pair check, one of 4 needs repair.
  if (static_cast<double>(source.size()) <
      static_cast<double>(static_cast<std::size_t>(static_cast<double>(visual.size()) * shortestCoveringShare))) {
    return true;
  }
  const auto sourcePairs = pairTable(source);
  std::size_t shared = 0;
  for (const auto& [pair, count] : pairTable(visual)) {
    const auto found = sourcePairs.find(pair);
    // The smaller count is taken, so a pair repeated in the source counts no more often than the
    // visual text has it.
    if (found != sourcePairs.end()) shared += static_cast<std::size_t>(std::min(count, found->second));
  }
  // The divisor is the number of visual pairs, at least 3 at this point. With 11 visual
  // characters, 7 shared pairs of 10 give 0.7 and no repair, while 6 ask for it.
  return static_cast<double>(shared) / static_cast<double>(visual.size() - 1) < sharedPairsShare;
}

std::string removingRenderingDottedCircles(std::string_view text) {
  const std::u32string scalars = base::unicode::toCodePoints(text);
  std::u32string kept;
  kept.reserve(scalars.size());
  for (std::size_t index = 0; index < scalars.size(); ++index) {
    // A circle goes only when a mark follows directly, and the mark stays. At the end of the text
    // or before a letter the circle is kept.
    if (scalars[index] == dottedCircle && index + 1 < scalars.size() && base::unicode::isMark(scalars[index + 1])) {
      continue;
    }
    kept.push_back(scalars[index]);
  }
  return base::unicode::fromCodePoints(kept);
}

bool containsExportedObservation(std::string_view observation, std::string_view sourceText) {
  const std::string cleaned = removingRenderingDottedCircles(sourceText);
  const auto tokens = arabicDigitTokens(observation);
  // The comparison form drops spaces and would make the numbers 12 3 and 1 23 equal, so lines of
  // such numbers are compared by token instead.
  if (!tokens) return contains(observation, cleaned);
  // The order of the numbers is reversed, not the digits inside them: 12 3 also matches 3 12, but
  // not 21 3.
  std::vector<std::u32string> reversed(tokens->rbegin(), tokens->rend());
  std::u32string line;
  const std::u32string scalars = base::unicode::toCodePoints(cleaned);
  // A line has to match as a whole; one further number or a word on it makes it fail.
  const auto matches = [&](const std::u32string& candidate) {
    const auto pieces = whitespacePieces(candidate);
    if (pieces.empty() || !allArabicIndicDigits(pieces)) return false;
    return pieces == *tokens || pieces == reversed;
  };
  for (const char32_t scalar : scalars) {
    if (base::unicode::isNewline(scalar)) {
      if (matches(line)) return true;
      line.clear();
    } else {
      line.push_back(scalar);
    }
  }
  // The last line may have no newline behind it and is tested here.
  return matches(line);
}

}  // namespace zyvocr::ZyvOCRPdfTextCoverage
