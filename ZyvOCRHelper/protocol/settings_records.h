// The shared vocabulary of the helper protocol: recognition and export settings, find-and-replace
// steps, the wrap mode, and recognised observations with their normalised page rectangles.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/geometry/geometry.h"
#include "base/json/json.h"

namespace zyvocr {

using base::json::Value;

// How recognised lines are joined; coded as its bare string value.
enum class WrapModePayload { input, natural };

std::optional<WrapModePayload> wrapModeFromRawValue(std::string_view raw);
std::string_view rawValue(WrapModePayload mode);
// "\n" for input (lines keep their breaks), " " for natural (lines run on).
std::string_view endOfLineSeparator(WrapModePayload mode);

// One literal, case-sensitive find-and-replace step.
struct PostProcessStepPayload {
  std::optional<std::string> id;  // the desktop app's identifier; plays no part in applying the step
  bool active = false;
  std::string input;
  std::string output;

  static PostProcessStepPayload fromJSON(const Value& v);
  Value toJSON() const;
  friend bool operator==(const PostProcessStepPayload&, const PostProcessStepPayload&) = default;
};

// Settings sent with every request that needs them. Every field without a default below is
// required when decoding; there are no per-key defaults.
struct SettingsPayload {
  std::int64_t preferredRevision = 0;
  std::vector<std::string> recognitionLanguages;
  std::vector<std::string> customWords;
  bool useLanguageCorrection = false;
  float minimumTextHeight = 0;
  WrapModePayload wrapMode = WrapModePayload::input;
  double lineSpacing = 0;
  bool repairHyphenatedLineBreaks = false;
  bool normalizePunctuationSpacing = false;
  bool collapseRepeatedBlankLines = false;
  std::optional<bool> removeAllBlankLines;  // absent means off
  bool usePostProcessing = false;
  std::vector<PostProcessStepPayload> postProcessSteps;
  bool applySmartQuotes = false;
  std::int64_t maxParallelOcrPages = 0;
  bool autoDetectPageOrientation = false;
  bool compressImages = false;
  double compressionRatio = 0;
  bool flattenPdfContent = false;
  std::optional<bool> embedMarkdownTablesInPdf;  // absent means on
  bool screenshotSound = false;
  std::optional<bool> localLlmAllowUpscaling;

  bool shouldRemoveAllBlankLines() const { return removeAllBlankLines.value_or(false); }
  bool shouldEmbedMarkdownTablesInPdf() const { return embedMarkdownTablesInPdf.value_or(true); }

  static SettingsPayload fromJSON(const Value& v);
  Value toJSON() const;
  friend bool operator==(const SettingsPayload&, const SettingsPayload&) = default;
};

// A rectangle in normalised page coordinates: fractions of the page image, origin bottom-left,
// y growing upwards. Conversions copy the four numbers unchanged.
struct RectPayload {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  RectPayload() = default;
  RectPayload(double x_, double y_, double width_, double height_) : x(x_), y(y_), width(width_), height(height_) {}
  explicit RectPayload(const base::Rect& r) : x(r.x), y(r.y), width(r.width), height(r.height) {}
  base::Rect cgRect() const { return {x, y, width, height}; }

  static RectPayload fromJSON(const Value& v);
  Value toJSON() const;
  friend bool operator==(const RectPayload&, const RectPayload&) = default;
};

// One recognised line of text or one barcode.
struct ObservationPayload {
  std::string text;
  RectPayload box;
  std::optional<bool> isTable;  // marks a line of a recognised table; absent means not marked

  static ObservationPayload fromJSON(const Value& v);
  Value toJSON() const;
  friend bool operator==(const ObservationPayload&, const ObservationPayload&) = default;
};

}  // namespace zyvocr
