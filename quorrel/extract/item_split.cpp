/*
 * Cuts one text item into several by walking the cut positions and copying the item for each range
 * of words. Text, boxes and link targets are all sliced by the same word indexes, so the function
 * first checks that words and text agree and gives up before building anything if they do not.
 */
#include "quorrel/extract/item_split.h"

#include <algorithm>
#include <string_view>

namespace quorrel::extract {

std::optional<std::vector<types::TextItem>> split_at_words(const types::TextItem& item,
                                                           std::span<const std::size_t> starts) {
  const std::vector<types::WordBox>& words = item.words;
  if (words.size() < 2 || !item.charCodes.empty()) return std::nullopt;
  // The byte offset where each word starts in the text; words are separated by one space each.
  std::vector<std::size_t> offsets{0};
  // A doubled or trailing space adds an offset with no word behind it, so the counts below differ
  // and the item is left uncut.
  for (std::size_t at = item.text.find(' '); at != std::string::npos; at = item.text.find(' ', at + 1)) {
    offsets.push_back(at + 1);
  }
  if (offsets.size() != words.size()) return std::nullopt;
  if (!std::is_sorted(starts.begin(), starts.end()) ||
      std::any_of(starts.begin(), starts.end(), [&](std::size_t s) { return s == 0 || s >= words.size(); })) {
    return std::nullopt;
  }

  std::vector<types::TextItem> pieces;
  std::size_t first = 0;
  for (std::size_t k = 0; k <= starts.size(); ++k) {
    const std::size_t end = k < starts.size() ? starts[k] : words.size();
    // A repeated start gives an empty range and is skipped; an empty list of starts gives one
    // piece with all the words.
    if (end <= first) continue;
    types::TextItem piece = item;
    // The space before the next word is left out. For "ab cd ef" the offsets are 0, 3 and 6; a cut
    // at word 1 gives "ab" (bytes 0 to 2) and "cd ef" (bytes 3 to 8).
    const std::size_t textEnd = end < words.size() ? offsets[end] - 1 : item.text.size();
    piece.text = item.text.substr(offsets[first], textEnd - offsets[first]);
    piece.words.assign(words.begin() + static_cast<std::ptrdiff_t>(first),
                       words.begin() + static_cast<std::ptrdiff_t>(end));
    // The link targets of the words go with them.
    piece.wordLinks.clear();
    if (item.wordLinks.size() == words.size()) {
      piece.wordLinks.assign(item.wordLinks.begin() + static_cast<std::ptrdiff_t>(first),
                             item.wordLinks.begin() + static_cast<std::ptrdiff_t>(end));
    }
    float x0 = piece.words.front().x, y0 = piece.words.front().y;
    float x1 = x0 + piece.words.front().width, y1 = y0 + piece.words.front().height;
    for (const types::WordBox& word : piece.words) {
      x0 = std::min(x0, word.x);
      y0 = std::min(y0, word.y);
      x1 = std::max(x1, word.x + word.width);
      y1 = std::max(y1, word.y + word.height);
    }
    piece.x = x0;
    piece.y = y0;
    piece.width = x1 - x0;
    piece.height = y1 - y0;
    // The text width is shared in proportion to box width: 90 over an item 100 wide gives 36 to a
    // piece 40 wide.
    if (item.textWidth && item.width > 0) piece.textWidth = *item.textWidth * piece.width / item.width;
    const bool last = end == words.size();
    piece.drawnSpaceAfter = last ? item.drawnSpaceAfter : true;
    piece.trailingSpaceGenerated = last && item.trailingSpaceGenerated;
    pieces.push_back(std::move(piece));
    first = end;
  }
  return pieces;
}

}  // namespace quorrel::extract
