/*
 * Turns the stored settings into one CliLocalLlmSettings value in two stages. The first reads the
 * model family and returns a fixed profile, with the stored quantization choosing the model file
 * for one family. The constructor then copies the profile's limits into the settings, picks the
 * prompt, and takes the clean-up switches from the same optional settings. Absent input has a
 * fallback at each stage, so a missing settings file still gives a complete result. Pass the same
 * appSettings to both stages, or the profile and the switches may come from different files.
 */
#include "ZyvOCRHelper/cli/local_llm_settings.h"

#include <utility>

#include "base/unicode/case.h"
#include "base/unicode/properties.h"

namespace zyvocr {

namespace uni = base::unicode;

namespace {

constexpr std::string_view kOvisDefaultPrompt =
    "Extract all readable content from the image in natural human reading order and output the result as a "
    "single Markdown document. For charts or images, represent them using an HTML image tag: "
    "<img src=\"images/bbox_{left}_{top}_{right}_{bottom}.jpg\" />, where left, top, right, bottom are bounding "
    "box coordinates scaled to [0, 1000). Format formulas as LaTeX. Format tables as HTML: <table>...</table>. "
    "Transcribe all other text as standard Markdown. Preserve the original text without translation or "
    "paraphrasing.";

// An absent value equals neither name, so it ends at the Q4_K_M file, as does unknown text. "Q2_K"
// in capitals ends there too, because this comparison does not fold case as the family lookup
// does.
std::string lightOnModelFile(const std::optional<std::string>& quantization) {
  // Compared exactly as stored; the two smaller quantizations are named with a point.
  if (quantization == "q3_k_s") return "LightOnOCR-2-1B.Q3_K_S.gguf";
  if (quantization == "q2_k") return "LightOnOCR-2-1B.Q2_K.gguf";
  return "LightOnOCR-2-1B-Q4_K_M.gguf";
}

}  // namespace

std::string_view rawValue(CliLocalLlmModelFamily family) {
  return family == CliLocalLlmModelFamily::ovisOcr2 ? "ovisocr2" : "lightonocr2";
}

CliLocalLlmModelFamily cliLocalLlmModelFamily(const std::optional<std::string>& persistedValue) {
  // A stored " OvisOCR2\n" becomes "ovisocr2" here and matches.
  const std::string value = uni::toLower(uni::trim(persistedValue.value_or(""), uni::isWhitespaceOrNewline));
  return value == rawValue(CliLocalLlmModelFamily::ovisOcr2) ? CliLocalLlmModelFamily::ovisOcr2
                                                              : CliLocalLlmModelFamily::lightOnOcr2;
}

CliLocalLlmModelProfile cliLocalLlmModelProfile(const std::optional<CliAppSettings>& appSettings) {
  const auto family = cliLocalLlmModelFamily(appSettings ? appSettings->localLlmModelFamily : std::nullopt);
  if (family == CliLocalLlmModelFamily::ovisOcr2) {
    // Values fill the struct by position. Swapping neighbours of one type, such as 16384
    // (contextSize) and 8192 (maxTokens), would still compile.
    return {family,  "OvisOCR2", "OvisOCR2-Q4_K_M.gguf", "mmproj-OvisOCR2-F16.gguf", 16384, 8192, 0.0, 0.9, 1540,
            1024,    3025,       std::string(kOvisDefaultPrompt), true};
  }
  return {family,
          "LightOnOCR-2-1B",
          lightOnModelFile(appSettings ? appSettings->localLlmModelQuantization : std::nullopt),
          "mmproj-LightOnOCR-2-1B-Q8_0.gguf",
          8192,
          4096,
          0.2,
          0.9,
          1540,
          std::nullopt,
          3025,
          std::nullopt,
          false};
}

CliLocalLlmSettings::CliLocalLlmSettings(CliLocalLlmModelProfile profile,
                                         const std::optional<CliAppSettings>& appSettings,
                                         const std::optional<std::string>& userPrompt)
    : model(std::move(profile)) {
  // Read from model, not from the parameter, which has already been moved from.
  contextSize = model.contextSize;
  maxTokens = model.maxTokens;
  temperature = model.temperature;
  topP = model.topP;
  imageMaxEdge = model.imageMaxEdge;
  const std::string_view trimmed = userPrompt ? uni::trim(*userPrompt, uni::isWhitespaceOrNewline) : std::string_view();
  // With a blank prompt, ovisOcr2 gets its default instruction, while lightOnOcr2 has none and
  // prompt stays absent. The user's text is copied, so the view does not outlive its source.
  prompt = trimmed.empty() ? model.defaultPrompt : std::optional<std::string>(trimmed);
  if (appSettings) {
    const CliAppSettings& a = *appSettings;
    // A key missing from the file means off. With no file at all, the member initializers give the
    // same values.
    allowUpscaling = a.localLlmAllowUpscaling.value_or(false);
    repairHyphenatedLineBreaks = a.repairHyphenatedLineBreaks.value_or(false);
    normalizePunctuationSpacing = a.normalizePunctuationSpacing.value_or(false);
    collapseRepeatedBlankLines = a.collapseRepeatedBlankLines.value_or(false);
    removeAllBlankLines = a.removeAllBlankLines.value_or(false);
    usePostProcessing = a.usePostProcessing.value_or(false);
    postProcessSteps = a.postProcessSteps.value_or(std::vector<PostProcessStepPayload>{});
  }
}

}  // namespace zyvocr
