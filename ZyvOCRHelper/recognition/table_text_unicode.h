// Text tools shared by table detection, table flattening and edited-text spreading, on top of
// base/unicode: a text viewed as user-perceived characters with slices, character classes, and
// line-break normalisation. Texts are UTF-8; ill-formed bytes read as U+FFFD.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zyvocr::textunits {

// A text split into user-perceived characters (extended grapheme clusters). Owns a copy of the
// text; the views it hands out live as long as it does.
class CharacterView {
 public:
  explicit CharacterView(std::string_view utf8);

  std::size_t size() const { return bounds_.size() - 1; }
  bool empty() const { return size() == 0; }
  std::string_view operator[](std::size_t i) const { return slice(i, i + 1); }
  // Characters [begin, end) as one view.
  std::string_view slice(std::size_t begin, std::size_t end) const;
  std::string_view text() const { return text_; }

 private:
  std::string text_;
  std::vector<std::size_t> bounds_;  // UTF-8 offset of every character start, then the length
};

// A character is whitespace when its first scalar has the White_Space property (line breaks
// included); it contains a lowercase letter when any of its scalars is Ll.
bool isWhitespaceCharacter(std::string_view character);
bool containsLowercaseLetter(std::string_view character);

// The scalar value of a character made of exactly one ASCII scalar, otherwise nothing; so "e"
// followed by a combining accent is no ASCII letter.
std::optional<char32_t> asciiScalarValue(std::string_view character);
bool isASCIILetter(std::string_view character);  // A-Z, a-z
bool isASCIIDigit(std::string_view character);   // 0-9

// Empty after trimming whitespace and line breaks (category Z, U+0009...U+000D, U+0085).
std::string_view trimmedWhitespaceAndNewlines(std::string_view text);
bool isBlank(std::string_view text);

// "\r\n" becomes "\n", then every remaining "\r" becomes "\n".
std::string normalizedLineBreaks(std::string_view text);
// Splits on "\n" only; an empty text is one empty line, a final "\n" gives a final empty line.
std::vector<std::string> splitOnLineFeed(std::string_view text);
// normalizedLineBreaks, then splitOnLineFeed.
std::vector<std::string> normalizedLines(std::string_view text);
std::string joined(const std::vector<std::string>& parts, std::string_view separator);

}  // namespace zyvocr::textunits
