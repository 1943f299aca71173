/*
 * Converts the settings, replacement step, rectangle and observation records to and from JSON
 * values, and maps the wrap mode to its string and line separator. Each fromJSON wraps the value
 * in a json::Object and pulls out one key after another, while toJSON hands the same names to an
 * ObjectBuilder. Settings contain steps and observations contain a box, read by asking for the
 * nested record type. A key is spelled once in each direction, so a rename has to be made in both
 * functions to keep round trips working.
 */
#include "ZyvOCRHelper/protocol/settings_records.h"

namespace zyvocr {

namespace json = base::json;

// The match is exact and case-sensitive: "Input" or an empty string gives std::nullopt, leaving
// the caller to decide whether that is an error.
std::optional<WrapModePayload> wrapModeFromRawValue(std::string_view raw) {
  if (raw == "input") return WrapModePayload::input;
  if (raw == "natural") return WrapModePayload::natural;
  return std::nullopt;
}

// With only two modes, whatever is not input is written as "natural"; a third enumerator would
// need its own branch here and in the two neighbouring functions.
std::string_view rawValue(WrapModePayload mode) { return mode == WrapModePayload::input ? "input" : "natural"; }

std::string_view endOfLineSeparator(WrapModePayload mode) { return mode == WrapModePayload::input ? "\n" : " "; }

PostProcessStepPayload PostProcessStepPayload::fromJSON(const Value& v) {
  const json::Object o(v);
  PostProcessStepPayload step;
  // Only id may be absent; a step lacking one of the other three keys fails the decoding of the
  // whole record.
  step.id = o.optional<std::string>("id");
  step.active = o.required<bool>("active");
  step.input = o.required<std::string>("input");
  step.output = o.required<std::string>("output");
  return step;
}

Value PostProcessStepPayload::toJSON() const {
  return json::ObjectBuilder().set("id", id).set("active", active).set("input", input).set("output", output).build();
}

SettingsPayload SettingsPayload::fromJSON(const Value& v) {
  const json::Object o(v);
  SettingsPayload s;
  // A failing read throws, so when several keys are bad the order of these reads decides which one
  // is reported.
  s.preferredRevision = o.required<std::int64_t>("preferredRevision");
  s.recognitionLanguages = o.required<std::vector<std::string>>("recognitionLanguages");
  s.customWords = o.required<std::vector<std::string>>("customWords");
  s.useLanguageCorrection = o.required<bool>("useLanguageCorrection");
  s.minimumTextHeight = o.required<float>("minimumTextHeight");
  const auto wrap = wrapModeFromRawValue(o.required<std::string>("wrapMode"));
  // A missing key already fails in the read above; this reports a string that is neither mode as a
  // format error on the same key. It must throw, because the next line dereferences the optional.
  if (!wrap) json::detail::throwFormat("wrapMode");
  s.wrapMode = *wrap;
  s.lineSpacing = o.required<double>("lineSpacing");
  s.repairHyphenatedLineBreaks = o.required<bool>("repairHyphenatedLineBreaks");
  s.normalizePunctuationSpacing = o.required<bool>("normalizePunctuationSpacing");
  s.collapseRepeatedBlankLines = o.required<bool>("collapseRepeatedBlankLines");
  // Absence stays distinct from false here and in the other optional flags, so that a decoded
  // record compares equal to its source.
  s.removeAllBlankLines = o.optional<bool>("removeAllBlankLines");
  s.usePostProcessing = o.required<bool>("usePostProcessing");
  s.postProcessSteps = o.required<std::vector<PostProcessStepPayload>>("postProcessSteps");
  s.applySmartQuotes = o.required<bool>("applySmartQuotes");
  s.maxParallelOcrPages = o.required<std::int64_t>("maxParallelOcrPages");
  s.autoDetectPageOrientation = o.required<bool>("autoDetectPageOrientation");
  s.compressImages = o.required<bool>("compressImages");
  s.compressionRatio = o.required<double>("compressionRatio");
  s.flattenPdfContent = o.required<bool>("flattenPdfContent");
  // Storing false for an absent key would switch tables off, since
  // shouldEmbedMarkdownTablesInPdf() answers true for std::nullopt.
  s.embedMarkdownTablesInPdf = o.optional<bool>("embedMarkdownTablesInPdf");
  s.screenshotSound = o.required<bool>("screenshotSound");
  s.localLlmAllowUpscaling = o.optional<bool>("localLlmAllowUpscaling");
  return s;
}

Value SettingsPayload::toJSON() const {
  return json::ObjectBuilder()
      .set("preferredRevision", preferredRevision)
      .set("recognitionLanguages", recognitionLanguages)
      .set("customWords", customWords)
      .set("useLanguageCorrection", useLanguageCorrection)
      .set("minimumTextHeight", minimumTextHeight)
      .set("wrapMode", std::string(rawValue(wrapMode)))
      .set("lineSpacing", lineSpacing)
      .set("repairHyphenatedLineBreaks", repairHyphenatedLineBreaks)
      .set("normalizePunctuationSpacing", normalizePunctuationSpacing)
      .set("collapseRepeatedBlankLines", collapseRepeatedBlankLines)
      .set("removeAllBlankLines", removeAllBlankLines)
      .set("usePostProcessing", usePostProcessing)
      .set("postProcessSteps", postProcessSteps)
      .set("applySmartQuotes", applySmartQuotes)
      .set("maxParallelOcrPages", maxParallelOcrPages)
      .set("autoDetectPageOrientation", autoDetectPageOrientation)
      .set("compressImages", compressImages)
      .set("compressionRatio", compressionRatio)
      .set("flattenPdfContent", flattenPdfContent)
      .set("embedMarkdownTablesInPdf", embedMarkdownTablesInPdf)
      .set("screenshotSound", screenshotSound)
      .set("localLlmAllowUpscaling", localLlmAllowUpscaling)
      .build();
}

RectPayload RectPayload::fromJSON(const Value& v) {
  const json::Object o(v);
  // Braced arguments are evaluated left to right, so a box without x and width reports x.
  return {o.required<double>("x"), o.required<double>("y"), o.required<double>("width"), o.required<double>("height")};
}

Value RectPayload::toJSON() const {
  return json::ObjectBuilder().set("x", x).set("y", y).set("width", width).set("height", height).build();
}

ObservationPayload ObservationPayload::fromJSON(const Value& v) {
  const json::Object o(v);
  ObservationPayload obs;
  obs.text = o.required<std::string>("text");
  obs.box = o.required<RectPayload>("box");
  obs.isTable = o.optional<bool>("isTable");
  return obs;
}

Value ObservationPayload::toJSON() const {
  return json::ObjectBuilder().set("text", text).set("box", box).set("isTable", isTable).build();
}

}  // namespace zyvocr
