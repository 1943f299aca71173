// `ParsedPage`: one page of the parse result. Projection fills its text, items, lines, reading-order
// tree and figure rectangles; everything else extraction found on the page is moved over from the
// extracted `Page` unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorrel/layout/layout_block.h"
#include "quorrel/types/annotation.h"
#include "quorrel/types/graphics.h"
#include "quorrel/types/image.h"
#include "quorrel/types/page.h"
#include "quorrel/types/projected_line.h"
#include "quorrel/types/rect.h"
#include "quorrel/types/region.h"
#include "quorrel/types/structure.h"
#include "quorrel/types/text_item.h"

namespace quorrel::ocr_merge {
struct PageComplexityStats;
}  // namespace quorrel::ocr_merge

namespace quorrel::types {

// The box projection worked with for an item, and the box it had when projection received it.
struct ItemBoxPair {
  Rect working;
  Rect input;

  bool operator==(const ItemBoxPair&) const = default;
};

struct ParsedPage {
  std::string text;      // the page as grid text
  std::string markdown;  // empty until the layout fills it
  // The items after projection (merged fragments as one item), each with its box and rotation as
  // extracted.
  std::vector<TextItem> textItems;
  std::vector<ProjectedLine> projected_lines;  // in reading order
  std::vector<GraphicPrimitive> graphics;
  std::vector<Rect> figure_rects;  // drawn figures; ruled tables are not among them
  // One pair per entry of `textItems` when projection turned a rotated item, else empty.
  std::vector<ItemBoxPair> rotated_item_boxes;
  Region region_root;  // the reading-order tree; its leaves index the projected items
  // OCR and layout triage of the page, when asked for and measurable; set once by the parse.
  std::shared_ptr<const ocr_merge::PageComplexityStats> complexity;
  // The page's layout blocks, when they were asked for.
  std::optional<std::vector<layout::LayoutBlock>> blocks;

  // As extracted.
  std::vector<StructNode> structNodes;
  std::vector<ImageRef> imageRefs;
  std::optional<std::string> pageLabel;
  std::optional<VectorGraphics> vectorGraphics;
  std::optional<std::vector<DocumentAnnotation>> annotations;
  std::optional<std::vector<FormField>> formFields;
  std::optional<StructureTree> structureTree;
  std::optional<float> ocrSkew;
  std::uint32_t pageNum = 0;
  std::optional<Rect> contentBounds;
  float width = 0;
  float height = 0;
};

}  // namespace quorrel::types
