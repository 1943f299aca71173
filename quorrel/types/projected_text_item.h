// `ProjectedTextItem`: one text item on its way through grid projection, with the facts the
// projection phases note about it. Made from a page's text item with every projection field at
// its initial value (`from_text_item`); `project_to_grid` hands the items back with their
// placement facts.
#pragma once

#include <cstddef>
#include <utility>

#include "quorrel/projection/snap_kind.h"
#include "quorrel/types/anchor.h"
#include "quorrel/types/rect.h"
#include "quorrel/types/text_item.h"

namespace quorrel::types {

struct ProjectedTextItem {
  // The text, box, rotation and words; projection edits them in place.
  TextItem item;
  // While placing: spaces written in front of the text on its grid row. In the returned items:
  // the least number of spaces wanted in front of the item.
  std::size_t pad_before = 0;
  // Vertical shift owed to an item of a rotated group that is still to be re-laid.
  float pending_dy = 0;
  // The box as extracted (the union of the source boxes once fragments merge); never rounded or
  // rotated.
  Rect source_box;
  float source_rotation = 0;  // the rotation as extracted
  bool rendered = false;        // the text has been written to its grid row
  bool left_unsnapped = false;  // the item's left snap was taken back
  bool is_page_number = false;  // looks like a page number centred on the page
  // Belonged to a rotated group and now reads horizontally; kept out of anchor groups.
  bool was_rotated = false;
  projection::SnapKind snap = projection::SnapKind::Left;
  Anchor anchor = Anchor::Left;

  static ProjectedTextItem from_text_item(TextItem text_item) {
    ProjectedTextItem projected;
    projected.source_box = {text_item.x, text_item.y, text_item.width, text_item.height};
    projected.source_rotation = text_item.rotation;
    projected.item = std::move(text_item);
    return projected;
  }

  bool operator==(const ProjectedTextItem&) const = default;
};

}  // namespace quorrel::types
