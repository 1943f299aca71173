/*
 * Builds the signals in dependency order: the heading map needs the body size, and the header and
 * footer set needs the heading map, so these steps can't be swapped.
 */
#include "quorrel/stages/document_signals.h"

namespace quorrel::stages {

DocumentSignals document_signals(const markdown_layout::headings::PageSource& pages, bool keep_headers_footers) {
  DocumentSignals signals;
  if (pages.size() == 0) return signals;
  signals.body_size = markdown_layout::headings::compute_body_size(pages);
  signals.heading_map = markdown_layout::headings::build_heading_map(pages, signals.body_size);
  if (!keep_headers_footers) signals.header_footer_set = markdown_layout::repetition::compute_header_footer_set(pages, signals.heading_map);
  return signals;
}

}  // namespace quorrel::stages
