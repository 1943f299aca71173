/*
 * Cuts UTF-8 text into user-perceived characters and lines, and answers questions about single
 * characters. CharacterView first makes sure its copy is well formed, then records where every
 * character starts, so that slices are plain offset arithmetic. The character tests take one such
 * slice and look at its scalars. The line functions build on each other: line breaks are unified
 * first, because the splitter knows only the line feed.
 */
#include "ZyvOCRHelper/recognition/table_text_unicode.h"

#include "base/unicode/convert.h"
#include "base/unicode/graphemes.h"
#include "base/unicode/properties.h"

namespace zyvocr::textunits {

namespace uni = base::unicode;

CharacterView::CharacterView(std::string_view utf8)
    : text_(uni::isValidUTF8(utf8) ? std::string(utf8) : uni::toUTF8(uni::toUTF16(utf8))) {
  // The map is built from text_, not from the argument: repairing ill-formed bytes can change
  // lengths, and the offsets must fit the stored copy.
  const uni::GraphemeMap map(text_);
  bounds_.reserve(map.count() + 1);
  // Runs up to and including count(), so the end offset is stored too. An empty text thus has one
  // bound, and size() can subtract one without wrapping.
  for (std::size_t i = 0; i <= map.count(); ++i) bounds_.push_back(map.utf8Offset(i));
}

std::string_view CharacterView::slice(std::size_t begin, std::size_t end) const {
  return std::string_view(text_).substr(bounds_[begin], bounds_[end] - bounds_[begin]);
}

bool isWhitespaceCharacter(std::string_view character) {
  const std::u32string scalars = uni::toCodePoints(character);
  return !scalars.empty() && uni::isWhiteSpace(scalars.front());
}

bool containsLowercaseLetter(std::string_view character) {
  return uni::anyOf(character, uni::isLowercaseLetter);
}

std::optional<char32_t> asciiScalarValue(std::string_view character) {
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

std::string_view trimmedWhitespaceAndNewlines(std::string_view text) { return uni::trim(text, uni::isWhitespaceOrNewline); }

bool isBlank(std::string_view text) { return trimmedWhitespaceAndNewlines(text).empty(); }

std::string normalizedLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      // Skips the line feed of a pair, so "a\r\n\rb" gives "a\n\nb", not three breaks.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<std::string> splitOnLineFeed(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      return lines;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::vector<std::string> normalizedLines(std::string_view text) { return splitOnLineFeed(normalizedLineBreaks(text)); }

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace zyvocr::textunits
