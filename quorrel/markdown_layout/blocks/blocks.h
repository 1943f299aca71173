// The page block model of the Markdown layout, as data: `Block`, a tagged union of the nine kinds
// of page block (the alternative index is the variant number wherever blocks are converted), the
// table cells they hold, and `PositionedBlock`, a block with its box. Rendering is in render.h,
// the rejoining of words split across paragraphs and page breaks in splice.h, the paragraphs of a
// page of recognised text in ocr_text.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quorrel/types/rect.h"

namespace quorrel::markdown_layout::blocks {

// One table cell: its text as extracted (unescaped) and its box in page points, when known.
struct Cell {
  std::string text;
  std::optional<types::Rect> bbox;

  static Cell located(std::string_view text, float x, float y, float width, float height) {
    return Cell{std::string(text), types::Rect{x, y, width, height}};
  }

  bool operator==(const Cell&) const = default;
};

// A cell of a merged table; 1 means the cell spans nothing in that direction.
struct SpanCell {
  std::string text;
  std::optional<types::Rect> bbox;
  std::uint16_t colspan = 1;
  std::uint16_t rowspan = 1;

  bool operator==(const SpanCell&) const = default;
};

struct Heading {
  std::string text;
  std::uint8_t level = 1;  // 1 to 6 as produced
  bool operator==(const Heading&) const = default;
};

struct Paragraph {
  std::string text;  // already Markdown
  bool bold = false;
  bool italic = false;
  bool operator==(const Paragraph&) const = default;
};

struct ListItem {
  std::string marker;  // as printed on the page; used when `ordered`
  std::string text;
  bool ordered = false;
  bool bold = false;
  bool italic = false;
  std::uint8_t depth = 0;  // 0 for top-level items
  bool operator==(const ListItem&) const = default;
};

struct Code {
  std::vector<std::string> lines;  // without line breaks
  std::optional<std::string> lang;
  bool operator==(const Code&) const = default;
};

struct Table {
  std::vector<std::vector<Cell>> rows;  // top to bottom
  // One cell per column; when absent the first row serves as header.
  std::optional<std::vector<Cell>> header;
  bool operator==(const Table&) const = default;
};

struct MergedTable {
  // A position covered by a span has no cell of its own, so rows may differ in length.
  std::vector<std::vector<SpanCell>> rows;
  std::size_t header_rows = 0;
  bool operator==(const MergedTable&) const = default;
};

// A region kept as preformatted text.
struct GridFallback {
  std::vector<std::string> lines;
  bool operator==(const GridFallback&) const = default;
};

struct Rule {
  bool operator==(const Rule&) const = default;
};

struct Figure {
  std::string id;
  std::string format;  // file extension without the dot, e.g. "png"
  bool operator==(const Figure&) const = default;
};

using Block = std::variant<Heading, Paragraph, ListItem, Code, Table, MergedTable, GridFallback, Rule, Figure>;

// A block of a page with its box in page points, when known. A page's blocks stand in reading
// order; that order is the output order.
struct PositionedBlock {
  Block block;
  std::optional<types::Rect> bbox;
  bool operator==(const PositionedBlock&) const = default;
};

}  // namespace quorrel::markdown_layout::blocks
