// The document-wide signals page classification reads: the body font size, the heading map and
// the set of running headers and footers, computed once per parse.
#pragma once

#include <span>

#include "quorrel/markdown_layout/headings/body_size.h"
#include "quorrel/markdown_layout/repetition/bands.h"
#include "quorrel/types/parsed_page.h"

namespace quorrel::stages {

struct DocumentSignals {
  markdown_layout::headings::HeadingMap heading_map;
  // Empty when running headers and footers are kept in the text.
  markdown_layout::repetition::HeaderFooterSet header_footer_set;
  float body_size = 0;
};

// Without pages: body size 0 and nothing else, none of the signals being computed. Never fails.
// Reads the pages up to five times, one page at a time.
DocumentSignals document_signals(const markdown_layout::headings::PageSource& pages, bool keep_headers_footers);
inline DocumentSignals document_signals(std::span<const types::ParsedPage> pages, bool keep_headers_footers) {
  return document_signals(markdown_layout::headings::PageSource(pages), keep_headers_footers);
}

}  // namespace quorrel::stages
