/*
 * Turns an extracted page into a parsed one by sending its text items through the grid projection
 * and then giving them back their source geometry. The projected positions live on in the grid
 * text, the projected lines and the rotated-item boxes, so these must be built before the
 * positions are overwritten. The page is owned here and emptied piece by piece, which means each
 * field has to be read before it is moved out.
 */
#include "quorrel/projection/project_page.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "quorrel/figure_cluster/figure_cluster.h"
#include "quorrel/markdown_layout/tables/grids.h"
#include "quorrel/projection/project_to_grid.h"
#include "quorrel/projection/projected_lines.h"

namespace quorrel::projection {

namespace {

types::Rect box_of(const types::TextItem& item) { return {item.x, item.y, item.width, item.height}; }

}  // namespace

types::ParsedPage project_page(types::Page page, bool reading_order) {
  // Figures are judged against the text as extracted, not as projection moved it; they are found
  // first (figure detection reads only the page) so that the items can then move into projection
  // rather than be copied.
  std::vector<types::Rect> rects;
  if (reading_order) rects = figure_cluster::detect_figure_rects(page.graphics, page.textItems, page.width, page.height);
  std::vector<types::ProjectedTextItem> items;
  items.reserve(page.textItems.size());
  for (types::TextItem& item : page.textItems) items.push_back(types::ProjectedTextItem::from_text_item(std::move(item)));
  // Swapping with an empty temporary frees the storage of the moved-from items, which clear() need
  // not do.
  std::vector<types::TextItem>().swap(page.textItems);
  GridProjection grid = project_to_grid(page.width, page.height, std::move(items));

  types::ParsedPage result;
  if (reading_order) {
    const std::size_t figure_count = rects.size();
    // Tables are appended behind the figures so that line building sees both. With 2 figures and 3
    // tables the list grows to 5 and is then cut back to the first 2, leaving figures alone for
    // the result.
    const std::vector<types::Rect> tables =
        markdown_layout::tables::detect_table_rects(page.graphics, page.width, page.height);
    rects.insert(rects.end(), tables.begin(), tables.end());
    ProjectedLines lines = build_projected_lines(grid.items, page.width, page.height, rects);
    rects.resize(figure_count);
    result.projected_lines = std::move(lines.lines);
    result.region_root = std::move(lines.root);
  }

  const bool rotated = std::any_of(grid.items.begin(), grid.items.end(),
                                   [](const types::ProjectedTextItem& item) { return item.was_rotated; });
  // Once one item is rotated, every item gets a pair of projected and source box, so that entry i
  // here belongs to text item i below.
  if (rotated) {
    result.rotated_item_boxes.reserve(grid.items.size());
    for (const types::ProjectedTextItem& item : grid.items) {
      result.rotated_item_boxes.push_back({box_of(item.item), item.source_box});
    }
  }
  result.textItems.reserve(grid.items.size());
  for (types::ProjectedTextItem& projected : grid.items) {
    types::TextItem& item = projected.item;
    // From here on the projected position is gone from the item; its text is left untouched.
    item.x = projected.source_box.x;
    item.y = projected.source_box.y;
    item.width = projected.source_box.width;
    item.height = projected.source_box.height;
    item.rotation = projected.source_rotation;
    result.textItems.push_back(std::move(item));
  }

  result.text = std::move(grid.text);
  // The graphics can be given away only now, since table detection above still reads them.
  result.graphics = std::move(page.graphics);
  result.figure_rects = std::move(rects);
  result.structNodes = std::move(page.structNodes);
  result.imageRefs = std::move(page.imageRefs);
  result.pageLabel = std::move(page.pageLabel);
  result.vectorGraphics = std::move(page.vectorGraphics);
  result.annotations = std::move(page.annotations);
  result.formFields = std::move(page.formFields);
  result.structureTree = std::move(page.structureTree);
  result.ocrSkew = page.ocrSkew;
  result.pageNum = page.pageNum;
  result.contentBounds = page.contentBounds;
  result.width = page.width;
  result.height = page.height;
  return result;
}

}  // namespace quorrel::projection
