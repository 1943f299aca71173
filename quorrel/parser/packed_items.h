// A page's text items, or its reading-order lines, packed into one buffer while the page waits for
// the document's Markdown signals: a waiting page needs them again only when the signals read it or
// when it leaves the parse, and as records they take several times the room (a text item is
// hundreds of bytes before its texts and word boxes, and every line holds copies of its items).
#pragma once

#include <string>
#include <vector>

#include "quorrel/types/projected_line.h"
#include "quorrel/types/text_item.h"

namespace quorrel::parser {

// `T` is types::TextItem or types::ProjectedLine.
template <typename T>
class Packed {
 public:
  Packed() = default;
  // Takes the records over; `records` is left empty, its memory given back.
  explicit Packed(std::vector<T>& records);

  // The records as they were packed, every property, item and word box.
  std::vector<T> unpack() const;
  // Gives the buffer's memory back (assigning an empty packing would keep it: an empty string
  // moved in keeps the old one's buffer).
  void clear();

 private:
  std::string bytes_;
  std::size_t count_ = 0;
};

using PackedItems = Packed<types::TextItem>;
using PackedLines = Packed<types::ProjectedLine>;

extern template class Packed<types::TextItem>;
extern template class Packed<types::ProjectedLine>;

}  // namespace quorrel::parser
