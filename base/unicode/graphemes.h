// Extended grapheme clusters (what users see as characters) and conversion between a cluster
// index, a UTF-16 offset and a UTF-8 offset.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zyvocr::base::unicode {

// Cluster boundaries of a UTF-16 text as offsets, starting with 0 and ending with the length
// (so an empty text gives {0}).
std::vector<std::size_t> graphemeBoundaries(std::u16string_view utf16);

std::size_t graphemeCount(std::string_view utf8);
std::vector<std::string> graphemes(std::string_view utf8);

// The clusters of one text with their offsets in both encodings, for repeated conversions.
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

 private:
  std::string text_;
  std::vector<std::size_t> utf16Starts_;
  std::vector<std::size_t> utf8Starts_;
};

}  // namespace zyvocr::base::unicode
