// Whether the lines that share one repetition key on the document's pages are one running text.
// The key folds every number, so lines that differ only in their numbers share it: 'Page 3' and
// 'Page 4', but also the rows of a long table ('Item 27 189 units') and numbered headings at the
// top of each page ('Question 2'). Only a running text keeps its place and changes its numbers as
// its pages do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quorrel::markdown_layout::repetition {

// One line of a page in a header or footer zone.
struct ZoneLine {
  std::uint32_t page_num = 0;
  std::string text;            // collapsed and lower-cased, numbers as printed
  float edge_distance = 0;     // from its top to the page's top, or from its bottom to the page's bottom
  float height = 0;
  bool chrome = false;         // reads like chrome (matches_chrome_pattern)
  bool heading_sized = false;  // set in one of the document's heading sizes
};

// The number of pages on which the lines (all of one key and one zone) run as one text:
// - a page counts only when the key stands once in its zone there;
// - each number is the same on the pages, or is the page number plus a constant offset (the
//   printed page number), as most lines have it; a line that reads like chrome (a date, a volume,
//   a citation) may number as it likes;
// - when the texts differ between pages, lines set in a heading size are headings (a numbered
//   question or section at the top of each page) unless they read like chrome;
// - the counted lines keep one distance from the page's edge, within the median line height.
std::size_t running_page_count(std::span<const ZoneLine> lines);

}  // namespace quorrel::markdown_layout::repetition
