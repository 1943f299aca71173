// qprobe's projection commands: a page's text as the parser's page projection sees it.
#pragma once

#include <optional>
#include <vector>

#include "pdfium/document.h"
#include "quorrel/types/parsed_page.h"

namespace qprobe {

// The wanted page (from 1), or every page, extracted as a parse extracts it and projected. With
// `word_boxes` the text items carry their word boxes, as in a Markdown parse, whose tables are
// cut along them. The caller holds the Library.
std::vector<quorrel::types::ParsedPage> projected_pages(const quorrel::pdfium::Document& document,
                                                        std::optional<int> page_number, bool word_boxes);

// qprobe grid|lines|regions <file> <page>: the page's grid text; its projected lines in reading
// order (text, box, font size, style flags, direction, anchor, region path); or its region tree.
// qprobe project <file> [page]: for the page, or every page, the grid text, the lines (region
// path, box, in_figure), the figure rectangles and the ruled-table rectangles.
// Every command extracts the page as a parse does and projects it with the parser's page driver,
// figure and ruled-table rectangles included.
int projection(int argc, char** argv);

}  // namespace qprobe
