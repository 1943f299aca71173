// The recognition keys of the desktop app's settings JSON, decoded the same way for every reader
// (the command line, the file actions, the settings bridge); each reader only chooses how strict
// integers are and what an unknown wrap mode does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ZyvOCRHelper/protocol/settings_records.h"
#include "base/json/json.h"

namespace zyvocr {

struct DesktopSettingsDecoding {
  // anyIntegral: an integer key takes any JSON number with an integral value (2.0 too);
  // tokensOnly: integer tokens only (2.0 and 2e0 are refused).
  enum class Integers { anyIntegral, tokensOnly };
  // What a wrapMode text other than "input" and "natural" (letter case included) does: fail the
  // whole document, or leave the wrap mode unset.
  enum class UnknownWrapMode { fails, unset };

  Integers integers = Integers::anyIntegral;
  UnknownWrapMode unknownWrapMode = UnknownWrapMode::fails;
};

namespace desktop_settings_detail {

inline std::optional<std::int64_t> optionalInteger(const base::json::Object& o, std::string_view key,
                                                   DesktopSettingsDecoding how) {
  if (how.integers == DesktopSettingsDecoding::Integers::tokensOnly) return o.optionalIntegerToken(key);
  return o.optional<std::int64_t>(key);
}

// Steps decode one by one so that a failure names the step: "postProcessSteps[2].active".
template <typename Step>
std::optional<std::vector<Step>> optionalSteps(const base::json::Object& o) {
  namespace json = base::json;
  const json::Value* steps = o.find("postProcessSteps");
  if (steps == nullptr || steps->is_null()) return std::nullopt;
  if (!steps->is_array()) json::detail::throwFormat("postProcessSteps");
  std::vector<Step> out;
  for (std::size_t i = 0; i < steps->size(); ++i) {
    const std::string where = "postProcessSteps[" + std::to_string(i) + "]";
    try {
      out.push_back(json::decode<Step>((*steps)[i], where));
    } catch (const json::DecodingError& e) {
      const std::string inner = e.path().empty() || e.path() == where ? "" : "." + e.path();
      throw json::DecodingError(e.kind(), where + inner);
    }
  }
  return out;
}

}  // namespace desktop_settings_detail

// Fills the recognition keys that every reader shares into `s`, a record with one optional field
// per key (its step type decides how a find-and-replace step decodes). Missing and null keys stay
// unset. Throws base::json::DecodingError, whose path names the key (and step) that failed.
template <typename Record>
void decodeDesktopRecognitionKeys(const base::json::Object& o, Record& s, DesktopSettingsDecoding how) {
  using desktop_settings_detail::optionalInteger;
  using Step = typename decltype(s.postProcessSteps)::value_type::value_type;
  s.settingsSchemaVersion = optionalInteger(o, "settingsSchemaVersion", how);
  s.preferredRevision = optionalInteger(o, "preferredRevision", how);
  s.recognitionLanguages = o.template optional<std::vector<std::string>>("recognitionLanguages");
  s.customWords = o.template optional<std::string>("customWords");
  s.useLanguageCorrection = o.template optional<bool>("useLanguageCorrection");
  s.minimumTextHeight = o.template optional<double>("minimumTextHeight");
  if (const auto raw = o.template optional<std::string>("wrapMode")) {
    s.wrapMode = wrapModeFromRawValue(*raw);
    if (!s.wrapMode && how.unknownWrapMode == DesktopSettingsDecoding::UnknownWrapMode::fails) {
      base::json::detail::throwFormat("wrapMode");
    }
  }
  s.lineSpacing = o.template optional<double>("lineSpacing");
  s.repairHyphenatedLineBreaks = o.template optional<bool>("repairHyphenatedLineBreaks");
  s.normalizePunctuationSpacing = o.template optional<bool>("normalizePunctuationSpacing");
  s.collapseRepeatedBlankLines = o.template optional<bool>("collapseRepeatedBlankLines");
  s.removeAllBlankLines = o.template optional<bool>("removeAllBlankLines");
  s.usePostProcessing = o.template optional<bool>("usePostProcessing");
  s.postProcessSteps = desktop_settings_detail::optionalSteps<Step>(o);
  s.applySmartQuotes = o.template optional<bool>("applySmartQuotes");
  s.maxParallelOcrPages = optionalInteger(o, "maxParallelOcrPages", how);
  s.compressImages = o.template optional<bool>("compressImages");
  s.compressionRatio = o.template optional<double>("compressionRatio");
  s.flattenPdfContent = o.template optional<bool>("flattenPdfContent");
}

}  // namespace zyvocr
