// Extended grapheme clusters (what users see as characters) and conversion between a cluster
// index, a UTF-16 offset and a UTF-8 offset.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zyvocr::base::unicode {

// Cluster boundaries of a UTF-16 text as offsets, starting with 0 and ending with the length
// (so an empty text gives {0}).
std::vector<std::size_t> graphemeBoundaries(std::u16string_view utf16);

std::size_t graphemeCount(std::string_view utf8);
std::vector<std::string> graphemes(std::string_view utf8);

// The clusters of one text with their offsets in both encodings, for repeated conversions. Keeps
// its own copy of the text (ill-formed UTF-8 repaired as toUTF16 does); the views it hands out
// live as long as it does.
class GraphemeMap {
 public:
  explicit GraphemeMap(std::string_view utf8);

  std::size_t count() const { return utf16Starts_.size() - 1; }
  // Start offsets of cluster `index`; index == count() gives the text's length.
  std::size_t utf16Offset(std::size_t index) const { return utf16Starts_.at(index); }
  std::size_t utf8Offset(std::size_t index) const { return utf8Starts_.at(index); }
  // Index of the cluster containing the offset; offsets at or past the end give count().
  std::size_t indexAtUTF16Offset(std::size_t utf16Offset) const;
  std::size_t indexAtUTF8Offset(std::size_t utf8Offset) const;
  // The UTF-8 text of cluster `index`.
  std::string_view cluster(std::size_t index) const;
  // Clusters [begin, end) as one view.
  std::string_view slice(std::size_t begin, std::size_t end) const;
  std::string_view text() const { return text_; }

 private:
  std::string text_;
  std::vector<std::size_t> utf16Starts_;
  std::vector<std::size_t> utf8Starts_;
};

// Classes of one user-perceived character (a cluster, as GraphemeMap::cluster gives it).
// Whitespace: the first code point has the White_Space property (line breaks included).
bool isWhitespaceCharacter(std::string_view character);
// The value of a character made of exactly one ASCII code point, otherwise nothing; so "e"
// followed by a combining accent is no ASCII letter.
std::optional<char32_t> asciiScalarValue(std::string_view character);
bool isASCIILetter(std::string_view character);  // A-Z, a-z
bool isASCIIDigit(std::string_view character);   // 0-9

}  // namespace zyvocr::base::unicode
