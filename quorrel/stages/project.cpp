/*
 * Projects extracted pages into page results, moving each page into the projection instead of
 * copying it. The whole-document form relies on the default argument, so its pages get reading
 * order.
 */
#include "quorrel/stages/project.h"

#include <utility>

#include "quorrel/projection/project_page.h"

namespace quorrel::stages {

std::vector<types::ParsedPage> project(std::vector<types::Page> pages) {
  std::vector<types::ParsedPage> results;
  results.reserve(pages.size());
  for (types::Page& page : pages) results.push_back(project_page(std::move(page)));
  return results;
}

types::ParsedPage project_page(types::Page page, bool reading_order) {
  return projection::project_page(std::move(page), reading_order);
}

}  // namespace quorrel::stages
