// `ProjectedLine`: one line of a page in reading order, as table detection and Markdown layout read
// it: its text, its items, the region of the reading-order tree that holds it, its box, font size
// and style, its reading direction and the anchor most of its characters follow.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorrel/types/anchor.h"
#include "quorrel/types/text_item.h"

namespace quorrel::types {

struct ProjectedLine {
  // The items' texts in reading direction, one space between two unless the first ends in one.
  std::string text;
  // Copies of the line's items, left to right by x, each with its rotation as extracted; never
  // empty, and every item has text.
  std::vector<TextItem> items;
  // Child positions from the root of the region tree to the leaf holding the line (empty when the
  // root is that leaf).
  std::vector<std::uint16_t> region_path;
  std::optional<std::string> font_name;  // the font carrying the most characters
  // The most frequent item font height; only when the font size was estimated from item heights.
  std::optional<float> font_height;
  std::optional<std::int32_t> mcid;  // of the first item, left to right, that has one
  // The line box: smallest item x and y and the extent, never negative; a coordinate that is not
  // finite becomes 0, and so does an extent with a bound that is not finite.
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  float indent = 0;  // x minus the smallest x of the lines of the same leaf region, never negative
  float font_size = 0;          // page units; 0 when nothing gives one
  bool size_estimated = false;  // from item heights, or mostly OCR text
  // More than half of the line's characters are bold, italic, monospaced.
  bool bold = false;
  bool italic = false;
  bool mono = false;
  bool extra_style = false;  // always false for a line built from a page's items
  bool rtl = false;          // reads right to left
  // Mostly inside a figure or table rectangle, or mostly OCR text on a page with native text.
  bool figure_text = false;
  Anchor anchor = Anchor::Left;  // the anchor carrying the most characters

  bool operator==(const ProjectedLine&) const = default;
};

}  // namespace quorrel::types
