// Text search over a page's text items: finds a phrase that may run across several items (a word
// split into runs, a line broken in two) and reports each hit as one new item whose box covers the
// items that hold it.
#pragma once

#include <string>
#include <vector>

#include "quorrel/types/text_item.h"

namespace quorrel::search {

struct SearchOptions {
  std::string query;
  bool case_sensitive = false;
};

// One new item per hit, in the order found; hits never share items. Each carries the query as
// given, the box spanning its items (NaN coordinates ignored), the first item's font name and size,
// rotation 0 and nothing else. Items are joined as they read (no space between touching items on
// one line, one space otherwise) and, unless case-sensitive, compared lower-cased (ICU root
// locale); nothing else is normalised. An empty query or item list finds nothing.
std::vector<types::TextItem> search_items(const std::vector<types::TextItem>& items, const SearchOptions& options);

}  // namespace quorrel::search
