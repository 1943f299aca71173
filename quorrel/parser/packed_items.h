// A page's text items packed into one buffer while the page waits for the document's Markdown
// signals: a waiting page needs its items again only when it leaves the parse, and as records they
// take several times the room (a text item is hundreds of bytes before its texts and word boxes).
#pragma once

#include <string>
#include <vector>

#include "quorrel/types/text_item.h"

namespace quorrel::parser {

class PackedItems {
 public:
  PackedItems() = default;
  // Takes the items over; `items` is left empty, its memory given back.
  explicit PackedItems(std::vector<types::TextItem>& items);

  // The items as they were packed, every property and word box.
  std::vector<types::TextItem> unpack() const;

 private:
  std::string bytes_;
  std::size_t count_ = 0;
};

}  // namespace quorrel::parser
