// A projected page while it waits for the document's Markdown signals: its text items and its
// reading-order lines packed (packed_items.h), the rest of the page as it is. The signals read the
// page with its lines unpacked for them alone; the layout then takes the page with its lines, and
// the result its items.
#pragma once

#include <vector>

#include "quorrel/markdown_layout/headings/page_source.h"
#include "quorrel/parser/packed_items.h"
#include "quorrel/types/parsed_page.h"

namespace quorrel::parser {

class WaitingPage {
 public:
  explicit WaitingPage(types::ParsedPage page);

  // `visit` reads the page with its lines, unpacked for it alone.
  void read(const markdown_layout::headings::PageSource::Visit& visit);
  // The page with its lines, without its text items (take_items); once only.
  types::ParsedPage take_page();
  // The page's text items; once only.
  std::vector<types::TextItem> take_items();

 private:
  // Declared before the page: the items and lines are packed (and taken out of the page given)
  // before the rest of it moves in.
  PackedItems items_;
  PackedLines lines_;
  types::ParsedPage page_;
};

}  // namespace quorrel::parser
