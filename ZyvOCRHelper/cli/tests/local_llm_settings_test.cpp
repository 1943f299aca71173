// The OCR AI model the desktop app chose: the family, the model files, and the settings the
// runtime and the requests get.
#include "ZyvOCRHelper/cli/local_llm_settings.h"

#include <gtest/gtest.h>

namespace zyvocr {
namespace {

// A text that does not decode fails the test here with the text printed, but the test goes on. The
// caller then gets std::nullopt, which the profile lookup treats as a missing settings file.
std::optional<CliAppSettings> settings(const char* json) {
  auto decoded = decodeCliAppSettings(json);
  EXPECT_TRUE(decoded.has_value()) << json;
  return decoded;
}

TEST(CliLocalLlm, WithoutASettingsFile) {
  const CliLocalLlmModelProfile profile = cliLocalLlmModelProfile(std::nullopt);
  EXPECT_EQ(profile.family, CliLocalLlmModelFamily::lightOnOcr2);
  EXPECT_EQ(profile.alias, "LightOnOCR-2-1B");
  EXPECT_EQ(profile.modelFileName, "LightOnOCR-2-1B-Q4_K_M.gguf");
  EXPECT_EQ(profile.mmprojFileName, "mmproj-LightOnOCR-2-1B-Q8_0.gguf");
  EXPECT_EQ(profile.imageMinTokens, std::nullopt);
  EXPECT_EQ(profile.imageMaxTokens, 3025);
  EXPECT_EQ(profile.defaultPrompt, std::nullopt);
  EXPECT_FALSE(profile.stripsBoundingBoxImageTags);

  // Without a file and a prompt, the settings take their numbers from the profile alone.
  const CliLocalLlmSettings s(profile, std::nullopt, std::nullopt);
  EXPECT_EQ(s.model, profile);
  EXPECT_EQ(s.contextSize, 8192);
  EXPECT_EQ(s.maxTokens, 4096);
  EXPECT_EQ(s.temperature, 0.2);
  EXPECT_EQ(s.topP, 0.9);
  EXPECT_EQ(s.imageMaxEdge, 1540);
  // These five reach the runtime as -ngl, --threads, --threads-batch, --batch-size and
  // --ubatch-size, in this order.
  EXPECT_EQ((std::tuple{s.gpuLayers, s.threads, s.threadsBatch, s.batchSize, s.ubatchSize}),
            (std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t>{99, -1, -1, 2048, 512}));
  EXPECT_EQ(s.flashAttention, "auto");
  EXPECT_TRUE(s.useMmap);
  EXPECT_FALSE(s.mlock);
  EXPECT_FALSE(s.allowUpscaling);
  EXPECT_EQ(s.prompt, std::nullopt);
  // The clean-up switches are joined into one check, so a failure says that some switch is on, not
  // which one.
  EXPECT_FALSE(s.repairHyphenatedLineBreaks || s.normalizePunctuationSpacing || s.collapseRepeatedBlankLines ||
               s.removeAllBlankLines || s.usePostProcessing);
  EXPECT_TRUE(s.postProcessSteps.empty());
}

TEST(CliLocalLlm, FamilyAndModelFileFromTheFile) {
  struct Case {
    const char* json;
    CliLocalLlmModelFamily family;
    const char* modelFile;
  };
  using enum CliLocalLlmModelFamily;
  // The family name is trimmed and compared without regard to case, so " OvisOCR2 \n" is found. It
  // must match as a whole: "ovis" and the empty text fall back to LightOnOCR instead of failing.
  const Case cases[] = {
      {"{}", lightOnOcr2, "LightOnOCR-2-1B-Q4_K_M.gguf"},
      {"{\"localLlmModelFamily\": \" OvisOCR2 \\n\"}", ovisOcr2, "OvisOCR2-Q4_K_M.gguf"},
      {"{\"localLlmModelFamily\": \"OVISOCR2\"}", ovisOcr2, "OvisOCR2-Q4_K_M.gguf"},
      {"{\"localLlmModelFamily\": \"ovis\"}", lightOnOcr2, "LightOnOCR-2-1B-Q4_K_M.gguf"},
      {"{\"localLlmModelFamily\": \"\"}", lightOnOcr2, "LightOnOCR-2-1B-Q4_K_M.gguf"},
      // The quantization is compared exactly as stored, and only for LightOnOCR.
      {"{\"localLlmModelQuantization\": \"q3_k_s\"}", lightOnOcr2, "LightOnOCR-2-1B.Q3_K_S.gguf"},
      {"{\"localLlmModelQuantization\": \"q2_k\"}", lightOnOcr2, "LightOnOCR-2-1B.Q2_K.gguf"},
      {"{\"localLlmModelQuantization\": \"Q3_K_S\"}", lightOnOcr2, "LightOnOCR-2-1B-Q4_K_M.gguf"},
      {"{\"localLlmModelQuantization\": \" q2_k\"}", lightOnOcr2, "LightOnOCR-2-1B-Q4_K_M.gguf"},
      {"{\"localLlmModelFamily\": \"ovisocr2\", \"localLlmModelQuantization\": \"q2_k\"}", ovisOcr2,
       "OvisOCR2-Q4_K_M.gguf"},
  };
  for (const auto& c : cases) {
    // Names the JSON text in a failure, since the checks below are shared by all cases.
    SCOPED_TRACE(c.json);
    const auto profile = cliLocalLlmModelProfile(settings(c.json));
    EXPECT_EQ(profile.family, c.family);
    EXPECT_EQ(profile.modelFileName, c.modelFile);
  }
  // The second family has limits of its own: its context of 16384 and its 8192 reply tokens are
  // twice those of the first, while the image edge stays at 1540.
  const auto ovis = cliLocalLlmModelProfile(settings("{\"localLlmModelFamily\": \"ovisocr2\"}"));
  EXPECT_EQ(ovis.alias, "OvisOCR2");
  EXPECT_EQ(ovis.mmprojFileName, "mmproj-OvisOCR2-F16.gguf");
  EXPECT_EQ((std::tuple{ovis.contextSize, ovis.maxTokens, ovis.imageMaxEdge, ovis.imageMaxTokens}),
            (std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t>{16384, 8192, 1540, 3025}));
  // Only this family sets a lower bound for image tokens. The first leaves it empty, and its
  // runtime then gets no --image-min-tokens argument.
  EXPECT_EQ(ovis.imageMinTokens, 1024);
  EXPECT_EQ(ovis.temperature, 0.0);
  EXPECT_EQ(ovis.topP, 0.9);
  EXPECT_TRUE(ovis.stripsBoundingBoxImageTags);
}

TEST(CliLocalLlm, PromptFallsBackToTheModelsOwn) {
  const auto lightOn = cliLocalLlmModelProfile(std::nullopt);
  const auto ovis = cliLocalLlmModelProfile(settings("{\"localLlmModelFamily\": \"ovisocr2\"}"));
  // Stops the test here, because the lines below read the optional without looking again.
  ASSERT_TRUE(ovis.defaultPrompt.has_value());
  // Length, opening, tag form and ending are checked in place of a full copy of the prompt.
  EXPECT_EQ(ovis.defaultPrompt->size(), 512u);
  EXPECT_TRUE(ovis.defaultPrompt->starts_with("Extract all readable content from the image"));
  // The braces are literal text in the prompt. The replies' tags have numbers in their place, as
  // in images/bbox_10_20_300_400.jpg, and the clean-up removes them for this family.
  EXPECT_NE(ovis.defaultPrompt->find("<img src=\"images/bbox_{left}_{top}_{right}_{bottom}.jpg\" />"), std::string::npos);
  EXPECT_TRUE(ovis.defaultPrompt->ends_with("without translation or paraphrasing."));

  // A prompt of nothing but white space counts as no prompt. The model's own is used then, and
  // where the model has none the result stays empty, so no instruction is sent.
  for (const std::optional<std::string>& blank : {std::optional<std::string>(), std::optional<std::string>(" \n\t ")}) {
    EXPECT_EQ(CliLocalLlmSettings(ovis, std::nullopt, blank).prompt, ovis.defaultPrompt);
    EXPECT_EQ(CliLocalLlmSettings(lightOn, std::nullopt, blank).prompt, std::nullopt);
  }
  // A prompt with text replaces the model's own completely. It is trimmed at both ends, and the
  // spaces between its words stay.
  EXPECT_EQ(CliLocalLlmSettings(ovis, std::nullopt, "  Read the table.\n").prompt, "Read the table.");
}

TEST(CliLocalLlm, FileGivesCleanUpButNotRuntimeValues) {
  // Each runtime value here differs from the default, so one that slipped through would show: 4096
  // against 8192, 8 against -1, 0.7 against 0.2, 800 against 1540 and "on" against "auto".
  const auto appSettings = settings(
      "{\"localLlmAllowUpscaling\": true, \"localLlmContextSize\": 4096, \"localLlmThreads\": 8, "
      "\"localLlmTemperature\": 0.7, \"localLlmImageMaxEdge\": 800, \"localLlmFlashAttention\": \"on\", "
      "\"repairHyphenatedLineBreaks\": true, \"removeAllBlankLines\": true, \"usePostProcessing\": true, "
      "\"postProcessSteps\": [{\"active\": true, \"input\": \"a\", \"output\": \"b\"}]}");
  // The same file goes in twice: first to choose the model, then for the switches and clean-up
  // steps that the settings do take from it.
  const CliLocalLlmSettings s(cliLocalLlmModelProfile(appSettings), appSettings, std::nullopt);
  EXPECT_TRUE(s.allowUpscaling);
  EXPECT_EQ(s.contextSize, 8192);
  EXPECT_EQ(s.threads, -1);
  EXPECT_EQ(s.temperature, 0.2);
  EXPECT_EQ(s.imageMaxEdge, 1540);
  EXPECT_EQ(s.flashAttention, "auto");
  EXPECT_TRUE(s.repairHyphenatedLineBreaks);
  EXPECT_TRUE(s.removeAllBlankLines);
  // This switch is not in the JSON, and a missing switch stays off even when others are on.
  EXPECT_FALSE(s.normalizePunctuationSpacing);
  EXPECT_TRUE(s.usePostProcessing);
  // The step's first field is missing from the JSON, so it decodes to std::nullopt and the step is
  // still kept.
  EXPECT_EQ(s.postProcessSteps, (std::vector<PostProcessStepPayload>{{std::nullopt, true, "a", "b"}}));
}

}  // namespace
}  // namespace zyvocr
