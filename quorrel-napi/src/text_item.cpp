/*
 * Copies a text item field by field between the record JavaScript sees and the native item. The
 * round trip is not exact: doubles lose precision as floats, word boxes are dropped on the way in,
 * and flags left out come back as false. Output for result pages first goes through the full
 * conversion and then has its metadata cleared, so a new field has to be added to both directions
 * and, if it is metadata, to the clearing as well.
 */
#include "quorrel-napi/src/text_item.h"

namespace quorrel_napi {
namespace {

// A float keeps 24 significant bits, so 16777217 becomes 16777216.
float narrow(double value) { return static_cast<float>(value); }

// Absent stays absent instead of turning into 0, which would read as a real measurement.
std::optional<float> narrow(const std::optional<double>& value) {
  if (!value) return std::nullopt;
  return narrow(*value);
}

}  // namespace

quorrel::types::TextItem JsTextItem::to_native() const {
  quorrel::types::TextItem item;
  item.text = text;
  item.x = narrow(x);
  item.y = narrow(y);
  item.width = narrow(width);
  item.height = narrow(height);
  item.fontName = fontName;
  item.fontSize = narrow(fontSize);
  item.fontHeight = narrow(fontHeight);
  item.fontAscent = narrow(fontAscent);
  item.fontDescent = narrow(fontDescent);
  item.fontWeight = fontWeight;
  item.textWidth = narrow(textWidth);
  // From here on absent and false are the same, so the value converts back as an explicit false.
  // The other flag below behaves alike, and an absent rotation likewise comes back as 0.
  item.fontIsBuggy = fontIsBuggy.value_or(false);
  item.mcid = mcid;
  item.fillColor = fillColor;
  item.strokeColor = strokeColor;
  item.charCodes = charCodes.value_or(std::vector<std::uint32_t>());
  item.trailingSpaceGenerated = trailingSpaceGenerated.value_or(false);
  item.confidence = narrow(confidence);
  item.rotation = narrow(rotation.value_or(0.0));
  return item;
}

JsTextItem JsTextItem::from_native_with_words(const quorrel::types::TextItem& item, bool with_words) {
  JsTextItem js;
  js.text = item.text;
  js.x = item.x;
  js.y = item.y;
  js.width = item.width;
  js.height = item.height;
  js.fontName = item.fontName;
  js.fontSize = widen(item.fontSize);
  js.fontHeight = widen(item.fontHeight);
  js.fontAscent = widen(item.fontAscent);
  js.fontDescent = widen(item.fontDescent);
  js.fontWeight = item.fontWeight;
  js.textWidth = widen(item.textWidth);
  js.fontIsBuggy = item.fontIsBuggy;
  js.mcid = item.mcid;
  js.fillColor = item.fillColor;
  js.strokeColor = item.strokeColor;
  js.charCodes = item.charCodes;
  js.trailingSpaceGenerated = item.trailingSpaceGenerated;
  js.confidence = widen(item.confidence);
  js.rotation = item.rotation;
  if (with_words) {
    js.words.reserve(item.words.size());
    for (const quorrel::types::WordBox& word : item.words) {
      js.words.push_back({word.text, word.x, word.y, word.width, word.height});
    }
  }
  return js;
}

JsTextItem JsTextItem::from_native_for_output(const quorrel::types::TextItem& item, bool with_metadata,
                                              bool with_words) {
  JsTextItem js = from_native_with_words(item, with_words);
  if (!with_metadata) {
    // An empty optional differs from false, 0 or an empty list, which would still be values. Font
    // name, font size, confidence and rotation are not metadata and stay as converted.
    js.fontHeight.reset();
    js.fontAscent.reset();
    js.fontDescent.reset();
    js.fontWeight.reset();
    js.textWidth.reset();
    js.fontIsBuggy.reset();
    js.mcid.reset();
    js.fillColor.reset();
    js.strokeColor.reset();
    js.charCodes.reset();
    js.trailingSpaceGenerated.reset();
  }
  return js;
}

}  // namespace quorrel_napi
