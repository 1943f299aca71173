/*
 * Splits text into grapheme clusters with ICU and keeps each cluster's start in UTF-16 and UTF-8.
 * The boundaries are found on UTF-16, then a GraphemeMap walks that text once to derive the
 * matching UTF-8 offsets. Both offset lists share one index, so lookups by offset and slices of
 * the text need no further decoding. The classifiers at the end work on a single cluster.
 */
#include "base/unicode/graphemes.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/unicode/convert.h"
#include "base/unicode/properties.h"

namespace zyvocr::base::unicode {
namespace {

// Creating a break iterator loads rules; one per thread is kept and reused.
icu::BreakIterator& characterIterator() {
  // If creation throws, the variable stays uninitialised and the thread's next call tries again.
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> created(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !created) throw std::runtime_error("ICU character break data is missing");
    return created;
  }();
  return *iterator;
}

}  // namespace

std::vector<std::size_t> graphemeBoundaries(std::u16string_view utf16) {
  std::vector<std::size_t> boundaries;
  boundaries.push_back(0);
  if (utf16.empty()) return boundaries;
  // The false flag with an explicit length makes this a read-only alias of the caller's units, not
  // a copy.
  icu::UnicodeString text(false, utf16.data(), static_cast<int32_t>(utf16.size()));
  icu::BreakIterator& iterator = characterIterator();
  iterator.setText(text);
  // next() starts after position 0, which is why 0 was added by hand; the last position it reports
  // is the text's length.
  for (int32_t pos = iterator.next(); pos != icu::BreakIterator::DONE; pos = iterator.next()) {
    boundaries.push_back(static_cast<std::size_t>(pos));
  }
  // The iterator keeps pointing at `text` after this returns; it is only used again after the next
  // setText, so the stale reference is never read.
  return boundaries;
}

std::size_t graphemeCount(std::string_view utf8) { return GraphemeMap(utf8).count(); }

std::vector<std::string> graphemes(std::string_view utf8) {
  GraphemeMap map(utf8);
  std::vector<std::string> out;
  out.reserve(map.count());
  for (std::size_t i = 0; i < map.count(); ++i) out.emplace_back(map.cluster(i));
  return out;
}

GraphemeMap::GraphemeMap(std::string_view utf8) {
  // Ill-formed input is measured after repair, so offsets stay consistent with toUTF16.
  std::u16string utf16 = toUTF16(utf8);
  // Made from the repaired UTF-16 rather than from the argument, so the UTF-8 offsets computed
  // below fit the stored text.
  text_ = toUTF8(utf16);
  utf16Starts_ = graphemeBoundaries(utf16);
  utf8Starts_.reserve(utf16Starts_.size());
  // Walk both encodings together.
  std::size_t u16 = 0;
  std::size_t u8 = 0;
  // Adds up the UTF-8 size of the units before each boundary. For "aé" with a precomposed é, the
  // UTF-16 starts {0, 1, 2} give {0, 1, 3}.
  for (std::size_t boundary : utf16Starts_) {
    while (u16 < boundary) {
      char16_t unit = utf16[u16];
      if (unit < 0x80) {
        u8 += 1;
        u16 += 1;
      } else if (unit < 0x800) {
        u8 += 2;
        u16 += 1;
      } else if (unit >= 0xD800 && unit <= 0xDBFF && u16 + 1 < utf16.size()) {
        u8 += 4;
        u16 += 2;
      } else {
        // What remains are single units from U+0800 up, three bytes each, including the U+FFFD of
        // repaired input.
        u8 += 3;
        u16 += 1;
      }
    }
    utf8Starts_.push_back(u8);
  }
}

std::size_t GraphemeMap::indexAtUTF16Offset(std::size_t offset) const {
  auto it = std::upper_bound(utf16Starts_.begin(), utf16Starts_.end(), offset);
  // The first start is 0, so the search never stops at begin() and the subtraction cannot wrap.
  // With starts {0, 2, 3}, offset 1 gives index 0 and offset 9 gives 2, which is count().
  std::size_t index = static_cast<std::size_t>(it - utf16Starts_.begin()) - 1;
  return std::min(index, count());
}

std::size_t GraphemeMap::indexAtUTF8Offset(std::size_t offset) const {
  auto it = std::upper_bound(utf8Starts_.begin(), utf8Starts_.end(), offset);
  std::size_t index = static_cast<std::size_t>(it - utf8Starts_.begin()) - 1;
  return std::min(index, count());
}

std::string_view GraphemeMap::cluster(std::size_t index) const { return slice(index, index + 1); }

std::string_view GraphemeMap::slice(std::size_t begin, std::size_t end) const {
  // at() throws std::out_of_range for an index above count(). begin must not exceed end, because
  // the length is an unsigned difference.
  const std::size_t from = utf8Starts_.at(begin);
  return std::string_view(text_).substr(from, utf8Starts_.at(end) - from);
}

bool isWhitespaceCharacter(std::string_view character) {
  const std::u32string codePoints = toCodePoints(character);
  return !codePoints.empty() && isWhiteSpace(codePoints.front());
}

std::optional<char32_t> asciiScalarValue(std::string_view character) {
  // The size is in bytes, so one byte below 0x80 is exactly one ASCII code point.
  if (character.size() != 1 || static_cast<unsigned char>(character[0]) >= 0x80) return std::nullopt;
  return static_cast<char32_t>(character[0]);
}

bool isASCIILetter(std::string_view character) {
  const auto v = asciiScalarValue(character);
  return v && ((*v >= U'A' && *v <= U'Z') || (*v >= U'a' && *v <= U'z'));
}

bool isASCIIDigit(std::string_view character) {
  const auto v = asciiScalarValue(character);
  return v && *v >= U'0' && *v <= U'9';
}

}  // namespace zyvocr::base::unicode
