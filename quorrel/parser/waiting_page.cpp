/*
 * Keeps a page's lines packed between uses: read unpacks them for one visit, and take_page unpacks
 * them a last time before the page moves out.
 */
#include "quorrel/parser/waiting_page.h"

#include <utility>

namespace quorrel::parser {

WaitingPage::WaitingPage(types::ParsedPage page)
    : items_(page.textItems), lines_(page.projected_lines), page_(std::move(page)) {}

void WaitingPage::read(const markdown_layout::headings::PageSource::Visit& visit) {
  page_.projected_lines = lines_.unpack();
  visit(page_);
  // Swapping with a fresh vector releases the unpacked lines' storage, which clear() would keep.
  std::vector<types::ProjectedLine>().swap(page_.projected_lines);
}

types::ParsedPage WaitingPage::take_page() {
  page_.projected_lines = lines_.unpack();
  lines_.clear();
  return std::move(page_);
}

std::vector<types::TextItem> WaitingPage::take_items() {
  std::vector<types::TextItem> items = items_.unpack();
  items_.clear();
  return items;
}

}  // namespace quorrel::parser
