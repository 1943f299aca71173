/*
 * Turns pages described by JavaScript into native pages. `read_page_inputs` reads the whole array
 * first, then has each `JsPageInput` convert itself. That conversion passes text items and
 * graphics on to their own `to_native`, and graphics of an unknown kind drop out.
 */
#include "quorrel-napi/src/page_input.h"

namespace quorrel_napi {
namespace {

// Rounds to the nearest 32-bit float: 595.3 becomes 595.2999877929688.
float narrow_or_zero(const std::optional<double>& value) { return static_cast<float>(value.value_or(0.0)); }

// A rectangle's fill or outline: present only when its flag is true, in the given colour or the
// empty one.
std::optional<std::string> paint(const std::optional<bool>& painted, const std::optional<std::string>& color) {
  // An absent flag counts as false, and the colour is then ignored. A true flag without a colour
  // gives a present, empty string, so the shape still counts as painted.
  if (!painted.value_or(false)) return std::nullopt;
  return color.value_or(std::string());
}

}  // namespace

std::optional<quorrel::types::GraphicPrimitive> JsGraphic::to_native() const {
  if (kind == "stroke") {
    quorrel::types::StrokePrimitive stroke;
    stroke.strokeColor = strokeColor;
    stroke.x1 = narrow_or_zero(x1);
    stroke.y1 = narrow_or_zero(y1);
    stroke.x2 = narrow_or_zero(x2);
    stroke.y2 = narrow_or_zero(y2);
    stroke.lineWidth = narrow_or_zero(lineWidth);
    return stroke;
  }
  if (kind == "rect") {
    quorrel::types::RectPrimitive rect;
    rect.fillColor = paint(hasFill, fillColor);
    rect.strokeColor = paint(hasStroke, strokeColor);
    rect.x = narrow_or_zero(x);
    rect.y = narrow_or_zero(y);
    rect.width = narrow_or_zero(width);
    rect.height = narrow_or_zero(height);
    return rect;
  }
  return std::nullopt;
}

quorrel::types::Page JsPageInput::to_native() const {
  quorrel::types::Page page;
  page.textItems.reserve(textItems.size());
  for (const JsTextItem& item : textItems) page.textItems.push_back(item.to_native());
  if (graphics) {
    for (const JsGraphic& graphic : *graphics) {
      // Skipped graphics leave no gap, so positions in `page.graphics` can differ from those in
      // the input.
      if (auto primitive = graphic.to_native()) page.graphics.push_back(std::move(*primitive));
    }
  }
  page.pageNum = pageNumber;
  page.width = static_cast<float>(pageWidth);
  page.height = static_cast<float>(pageHeight);
  return page;
}

std::vector<quorrel::types::Page> read_page_inputs(napi_env env, napi_value pages) {
  const std::vector<JsPageInput> inputs = Js<std::vector<JsPageInput>>::read(env, pages);
  std::vector<quorrel::types::Page> native;
  native.reserve(inputs.size());
  for (const JsPageInput& input : inputs) native.push_back(input.to_native());
  return native;
}

}  // namespace quorrel_napi
