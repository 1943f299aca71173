// Guards the settings and observation records: which keys are required, how optionals and the
// wrap mode decode, and that encoding leaves absent optionals out.
#include "ZyvOCRHelper/protocol/settings_records.h"

#include <gtest/gtest.h>

namespace zyvocr {
namespace {

namespace json = base::json;

// Holds the nineteen required keys and none of the optional ones. A test can erase or overwrite
// one key in its own copy and know that the resulting error comes from that change.
json::Value fullSettings() {
  return json::Value::parse(R"({
    "preferredRevision": 3, "recognitionLanguages": ["en-US"], "customWords": [],
    "useLanguageCorrection": true, "minimumTextHeight": 0, "wrapMode": "input", "lineSpacing": 1.5,
    "repairHyphenatedLineBreaks": false, "normalizePunctuationSpacing": false,
    "collapseRepeatedBlankLines": false, "usePostProcessing": true,
    "postProcessSteps": [{"id": "s1", "active": true, "input": "teh", "output": "the"}],
    "applySmartQuotes": false, "maxParallelOcrPages": 4, "autoDetectPageOrientation": false,
    "compressImages": false, "compressionRatio": 0.8, "flattenPdfContent": false, "screenshotSound": false})");
}

// Gives the message of a DecodingError, or an empty string when decoding succeeds, so a payload
// accepted by mistake fails the comparison with the expected message. Other exception types pass
// through and fail the test.
std::string decodeError(const json::Value& v) {
  try {
    (void)SettingsPayload::fromJSON(v);
  } catch (const json::DecodingError& e) {
    return e.what();
  }
  return "";
}

TEST(SettingsPayloadRecord, EveryRequiredKeyIsRequired) {
  const std::vector<std::string> required = {
      "preferredRevision", "recognitionLanguages", "customWords", "useLanguageCorrection", "minimumTextHeight",
      "wrapMode", "lineSpacing", "repairHyphenatedLineBreaks", "normalizePunctuationSpacing",
      "collapseRepeatedBlankLines", "usePostProcessing", "postProcessSteps", "applySmartQuotes",
      "maxParallelOcrPages", "autoDetectPageOrientation", "compressImages", "compressionRatio",
      "flattenPdfContent", "screenshotSound"};
  for (const auto& key : required) {
    SCOPED_TRACE(key);
    // A fresh copy on each pass keeps exactly one key missing; reusing the value would let an
    // earlier erased key cause the error.
    json::Value v = fullSettings();
    v.erase(key);
    EXPECT_EQ(decodeError(v), json::kMissingMessage);
  }
}

// The two switches have opposite defaults: without its key, blank line removal is off while table
// embedding is on.
TEST(SettingsPayloadRecord, OptionalSwitchesAndTheirEffectiveValues) {
  SettingsPayload s = SettingsPayload::fromJSON(fullSettings());
  EXPECT_FALSE(s.removeAllBlankLines.has_value());
  EXPECT_FALSE(s.shouldRemoveAllBlankLines());
  EXPECT_TRUE(s.shouldEmbedMarkdownTablesInPdf());
  EXPECT_FALSE(s.localLlmAllowUpscaling.has_value());

  json::Value v = fullSettings();
  v["removeAllBlankLines"] = true;
  v["embedMarkdownTablesInPdf"] = false;
  // An explicit null must decode like a missing key, not as a format error.
  v["localLlmAllowUpscaling"] = nullptr;
  s = SettingsPayload::fromJSON(v);
  EXPECT_TRUE(s.shouldRemoveAllBlankLines());
  EXPECT_FALSE(s.shouldEmbedMarkdownTablesInPdf());
  EXPECT_FALSE(s.localLlmAllowUpscaling.has_value());
}

TEST(SettingsPayloadRecord, BadValuesAreFormatErrors) {
  // Each value has a readable JSON form but the wrong content: wrap modes are case-sensitive, 1e40
  // is above the largest float (about 3.4e38), a number in quotes is not converted, and 2.5 is not
  // a whole page count.
  const std::pair<const char*, json::Value> cases[] = {
      {"wrapMode", "Natural"},
      {"wrapMode", ""},
      {"minimumTextHeight", 1e40},
      {"lineSpacing", "1.5"},
      {"maxParallelOcrPages", 2.5},
      {"postProcessSteps", json::Value::parse(R"([{"active":"yes","input":"a","output":"b"}])")},
  };
  for (const auto& [key, value] : cases) {
    SCOPED_TRACE(std::string(key) + "=" + value.dump());
    json::Value v = fullSettings();
    v[key] = value;
    EXPECT_EQ(decodeError(v), json::kFormatMessage);
  }
}

TEST(SettingsPayloadRecord, RoundTripDropsUnknownKeysAndAbsentOptionals) {
  json::Value v = fullSettings();
  v["someFutureKey"] = 1;
  v["wrapMode"] = "natural";
  const SettingsPayload s = SettingsPayload::fromJSON(v);
  EXPECT_EQ(s.wrapMode, WrapModePayload::natural);
  EXPECT_EQ(endOfLineSeparator(s.wrapMode), " ");
  const json::Value encoded = s.toJSON();
  EXPECT_FALSE(encoded.contains("someFutureKey"));
  EXPECT_FALSE(encoded.contains("removeAllBlankLines"));
  EXPECT_FALSE(encoded.contains("embedMarkdownTablesInPdf"));
  EXPECT_EQ(encoded["wrapMode"], "natural");
  // Goes through the encoded text, not just the value tree, so number formatting is covered too.
  EXPECT_EQ(SettingsPayload::fromJSON(json::parse(json::encode(encoded))), s);
}

TEST(ObservationPayloadRecord, AbsentIsTableStaysAbsentAndRectsAreNotClamped) {
  // The origin lies outside 0 to 1 and the width is negative, so clamping or normalising would
  // show up in the encoded line.
  const ObservationPayload obs{"Hello", RectPayload(-0.5, 1.5, -2, 0.25), std::nullopt};
  const std::string line = json::encode(obs.toJSON());
  // The exact text also fixes the sorted keys, the compact layout and the missing isTable.
  EXPECT_EQ(line, R"({"box":{"height":0.25,"width":-2,"x":-0.5,"y":1.5},"text":"Hello"})");
  EXPECT_EQ(ObservationPayload::fromJSON(json::parse(line)), obs);
  EXPECT_EQ(RectPayload(obs.box.cgRect()), obs.box);
}

}  // namespace
}  // namespace zyvocr
