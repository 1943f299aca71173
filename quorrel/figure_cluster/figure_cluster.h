// figure_cluster: the figures a page draws with vector graphics. Graphics lying within a few
// points of one another are clustered; clusters big enough, not too elongated, smaller than the
// page and not mostly covered by text are figures. Their rectangles keep the reading order from
// cutting through a drawing and mark the text inside it.
#pragma once

#include <vector>

#include "quorrel/types/graphics.h"
#include "quorrel/types/rect.h"
#include "quorrel/types/text_item.h"

namespace quorrel::figure_cluster {

// The figure rectangles of a page `page_width` x `page_height` from its `graphics` and its
// (unprojected) text `items`, by ascending y, then x. Empty without graphics or when a page side
// is 0 or less. Memory follows the number of graphics, never the page size.
std::vector<types::Rect> detect_figure_rects(const std::vector<types::GraphicPrimitive>& graphics,
                                             const std::vector<types::TextItem>& items, float page_width,
                                             float page_height);

}  // namespace quorrel::figure_cluster
