// `JsTextItem` and `JsWordBox`: a page's positioned text as JavaScript sees it. Numbers read from
// JavaScript are rounded to the nearest 32-bit float on the way in and widened on the way out, so
// 0.1 comes back as 0.10000000149011612.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "quorrel-napi/src/record.h"
#include "quorrel/types/text_item.h"

namespace quorrel_napi {

struct JsWordBox {
  std::string text;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};

struct JsTextItem {
  std::string text;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  std::optional<std::string> fontName;
  std::optional<double> fontSize;
  // Text metadata: result pages carry these eleven only when it is asked for.
  std::optional<double> fontHeight;
  std::optional<double> fontAscent;
  std::optional<double> fontDescent;
  std::optional<std::int32_t> fontWeight;
  std::optional<double> textWidth;
  std::optional<bool> fontIsBuggy;
  std::optional<std::int32_t> mcid;
  std::optional<std::string> fillColor;
  std::optional<std::string> strokeColor;
  std::optional<std::vector<std::uint32_t>> charCodes;
  std::optional<bool> trailingSpaceGenerated;

  std::optional<double> confidence;
  std::optional<double> rotation;
  // Read (and checked) on input, never carried into the native item.
  std::vector<JsWordBox> words;

  // A new native item: numbers rounded to 32-bit floats, absent flags false, absent rotation 0,
  // absent char codes empty, no word boxes.
  quorrel::types::TextItem to_native() const;
  // Every property from the item; `words` holds its word boxes only with `with_words`.
  static JsTextItem from_native_with_words(const quorrel::types::TextItem& item, bool with_words);
  // The item as a result page shows it: as from_native_with_words, and without `with_metadata`
  // none of the eleven metadata properties.
  static JsTextItem from_native_for_output(const quorrel::types::TextItem& item, bool with_metadata,
                                           bool with_words);
};

template <>
struct Record<JsWordBox> {
  static constexpr const char* name = "JsWordBox";
  static constexpr auto fields =
      std::make_tuple(field("text", &JsWordBox::text), field("x", &JsWordBox::x), field("y", &JsWordBox::y),
                      field("width", &JsWordBox::width), field("height", &JsWordBox::height));
};

template <>
struct Record<JsTextItem> {
  static constexpr const char* name = "JsTextItem";
  static constexpr auto fields = std::make_tuple(
      field("text", &JsTextItem::text),
      field("x", &JsTextItem::x),
      field("y", &JsTextItem::y),
      field("width", &JsTextItem::width),
      field("height", &JsTextItem::height),
      field("fontName", &JsTextItem::fontName),
      field("fontSize", &JsTextItem::fontSize),
      field("fontHeight", &JsTextItem::fontHeight),
      field("fontAscent", &JsTextItem::fontAscent),
      field("fontDescent", &JsTextItem::fontDescent),
      field("fontWeight", &JsTextItem::fontWeight),
      field("textWidth", &JsTextItem::textWidth),
      field("fontIsBuggy", &JsTextItem::fontIsBuggy),
      field("mcid", &JsTextItem::mcid),
      field("fillColor", &JsTextItem::fillColor),
      field("strokeColor", &JsTextItem::strokeColor),
      field("charCodes", &JsTextItem::charCodes),
      field("trailingSpaceGenerated", &JsTextItem::trailingSpaceGenerated),
      field("confidence", &JsTextItem::confidence),
      field("rotation", &JsTextItem::rotation),
      field("words", &JsTextItem::words));
};

}  // namespace quorrel_napi
