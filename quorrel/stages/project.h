// stages: the parse pipeline's steps over a whole document. Offers `project`, every extracted page
// projected into its page result, and `project_page`, one page.
#pragma once

#include <vector>

#include "quorrel/types/page.h"
#include "quorrel/types/parsed_page.h"

namespace quorrel::stages {

// One result per page, in the pages' order; the pages are consumed one by one. Never fails.
std::vector<types::ParsedPage> project(std::vector<types::Page> pages);

// One page's result, the page consumed; without `reading_order` the page gets no figure
// rectangles, lines or reading-order tree (projection::project_page). Never fails.
types::ParsedPage project_page(types::Page page, bool reading_order = true);

}  // namespace quorrel::stages
