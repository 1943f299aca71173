// The document's outline as the Markdown layout matches it against heading lines.
#pragma once

#include <vector>

#include "pdfium/pdfium.h"
#include "quorrel/types/outline.h"

namespace quorrel::stages {

// The bookmarks that lead to a page, in outline order, each with its title, page, the y its
// destination gives (PDF user space, upwards) and its depth as the level; bookmarks without a
// destination page are left out. Called while the PDFium lock is held.
std::vector<types::OutlineTarget> outline(const pdfium::Document& document);

}  // namespace quorrel::stages
