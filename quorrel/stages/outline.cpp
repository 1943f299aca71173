/*
 * Turns PDFium's bookmarks into outline targets, dropping a negative page index as well as an
 * absent one, since the cast to size_t would make -1 a huge index.
 */
#include "quorrel/stages/outline.h"

#include <cstddef>
#include <utility>

namespace quorrel::stages {

std::vector<types::OutlineTarget> outline(const pdfium::Document& document) {
  std::vector<types::OutlineTarget> targets;
  for (pdfium::OutlineEntry& entry : document.outline()) {
    if (!entry.page_index || *entry.page_index < 0) continue;
    targets.push_back(types::OutlineTarget{std::move(entry.title), static_cast<std::size_t>(*entry.page_index), entry.y,
                                           entry.depth});
  }
  return targets;
}

}  // namespace quorrel::stages
