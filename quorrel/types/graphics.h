// The drawn content of a page: `GraphicPrimitive`s (filled boxes and stroked segments, read by
// figure, table and strike-through detection) and `VectorGraphics` (de-duplicated shapes and
// merged horizontal and vertical lines). Colours are texts of eight lower-case hexadecimal digits,
// alpha, red, green, blue ("ff000000" is opaque black). Coordinates are in viewport space.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quorrel/types/rect.h"

namespace quorrel::types {

// A filled path's box ("rect").
struct RectPrimitive {
  std::optional<std::string> fillColor;
  std::optional<std::string> strokeColor;
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const RectPrimitive&) const = default;
};

// One stroked straight segment ("stroke").
struct StrokePrimitive {
  std::optional<std::string> strokeColor;
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  float lineWidth = 0;
  bool operator==(const StrokePrimitive&) const = default;
};

using GraphicPrimitive = std::variant<RectPrimitive, StrokePrimitive>;

struct VectorShape {
  std::optional<std::string> strokeColor;  // only when stroked
  std::optional<std::string> fillColor;    // only when filled
  Rect bbox;
  bool stroke = false;
  bool fill = false;
  bool hasCurve = false;
  bool operator==(const VectorShape&) const = default;
};

// A horizontal (y1 = y2 up to 1 unit) or vertical line, x1 <= x2 or y1 <= y2 along it.
struct VectorLine {
  std::optional<std::string> strokeColor;
  std::optional<std::string> fillColor;
  std::optional<float> strokeWidth;  // only when stroked
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool stroke = false;
  bool fill = false;
  bool operator==(const VectorLine&) const = default;
};

struct VectorGraphics {
  std::vector<VectorShape> shapes;
  std::vector<VectorLine> lines;
};

}  // namespace quorrel::types
