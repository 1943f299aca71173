// The pages JavaScript lays out itself: `JsPageInput`, one page's size, text items and drawn
// graphics (`JsGraphic`), read from JavaScript only and turned into the parser's `Page`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorrel-napi/src/record.h"
#include "quorrel-napi/src/text_item.h"
#include "quorrel/types/graphics.h"
#include "quorrel/types/page.h"

namespace quorrel_napi {

// One drawn shape: `kind` "rect" (a box, filled and stroked as `hasFill` and `hasStroke` say) or
// "stroke" (a segment); the properties of the other kind are ignored.
struct JsGraphic {
  std::string kind;
  std::optional<double> x1;
  std::optional<double> y1;
  std::optional<double> x2;
  std::optional<double> y2;
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> width;
  std::optional<double> height;
  std::optional<bool> hasFill;
  std::optional<bool> hasStroke;
  std::optional<std::string> fillColor;
  std::optional<std::string> strokeColor;
  std::optional<double> lineWidth;

  // The primitive of a "rect" or a "stroke" (compared byte for byte), absent numbers counting as
  // 0; none for any other kind, which is no error.
  std::optional<quorrel::types::GraphicPrimitive> to_native() const;
};

struct JsPageInput {
  std::uint32_t pageNumber = 0;
  double pageWidth = 0;
  double pageHeight = 0;
  std::vector<JsTextItem> textItems;
  std::optional<std::vector<JsGraphic>> graphics;

  // A page with these text items and graphics in order, its size rounded to 32-bit floats, and
  // nothing else.
  quorrel::types::Page to_native() const;
};

template <>
struct Record<JsGraphic> {
  static constexpr const char* name = "JsGraphic";
  static constexpr auto fields = std::make_tuple(
      field("kind", &JsGraphic::kind),
      field("x1", &JsGraphic::x1),
      field("y1", &JsGraphic::y1),
      field("x2", &JsGraphic::x2),
      field("y2", &JsGraphic::y2),
      field("x", &JsGraphic::x),
      field("y", &JsGraphic::y),
      field("width", &JsGraphic::width),
      field("height", &JsGraphic::height),
      field("hasFill", &JsGraphic::hasFill),
      field("hasStroke", &JsGraphic::hasStroke),
      field("fillColor", &JsGraphic::fillColor),
      field("strokeColor", &JsGraphic::strokeColor),
      field("lineWidth", &JsGraphic::lineWidth));
};

template <>
struct Record<JsPageInput> {
  static constexpr const char* name = "JsPageInput";
  static constexpr auto fields = std::make_tuple(
      field("pageNumber", &JsPageInput::pageNumber),
      field("pageWidth", &JsPageInput::pageWidth),
      field("pageHeight", &JsPageInput::pageHeight),
      field("textItems", &JsPageInput::textItems),
      field("graphics", &JsPageInput::graphics));
};

// An array of page inputs, every one read before any is converted: the first failure in order is
// thrown and no page is made.
std::vector<quorrel::types::Page> read_page_inputs(napi_env env, napi_value pages);

}  // namespace quorrel_napi
