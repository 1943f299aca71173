// Option values and the engine and instruction they choose.
#include "ZyvOCRHelper/cli/cli_options.h"

#include <gtest/gtest.h>

namespace zyvocr {
namespace {

using Args = std::vector<std::string>;

// Covers the two ways to give a value, as the next argument or after an equals sign, for several
// names of one option.
TEST(CliOptions, ValuesAfterAnOption) {
  const Args args{"--input", "a.pdf", "--i=b.pdf", "--input=", "--i", "--input=c=d", "--input"};
  // "--input=" gives an empty value, which still counts. "--i" takes "--input=c=d" as its value,
  // and that argument is then read again as an option, giving "c=d": the split is at the first
  // equals sign. The last "--input" has nothing after it and adds nothing.
  EXPECT_EQ(cliValuesAfter(args, {"--input", "--i"}), (Args{"a.pdf", "b.pdf", "", "--input=c=d", "c=d"}));
  // A whole-name match takes the next argument even when it looks like an option.
  EXPECT_EQ(cliValuesAfter({"--output", "--silent"}, {"--output"}), Args{"--silent"});
  // "--inputs=x" merely starts with the name and is no match.
  EXPECT_TRUE(cliValuesAfter({"--inputs=x", "--input"}, {"--input"}).empty());
}

// An unknown option is reported without its "=value" part and does not claim the next argument, so
// "b.pdf" after "--ouput" counts as bare. A lone "-" is bare as well.
TEST(CliOptions, ArgumentsNoOptionUses) {
  struct Case {
    Args args;
    Args unknown;
    Args bare;
  };
  const std::vector<Case> cases{
      {{"--input", "a.pdf", "--ouput", "b.pdf"}, {"--ouput"}, {"b.pdf"}},
      {{"--ouput=b.pdf", "-x", "--silent=1", "-"}, {"--ouput", "-x", "--silent"}, {"-"}},
      {{"scan.png"}, {}, {"scan.png"}},
      // Values are used whatever they look like, also after an option that is itself a value.
      {{"--prompt", "--input", "x.png", "--lang", "-fr"}, {}, {}},
      {{"--input=a.pdf", "--o=-", "--engine=ai", "--lang-set=1", "-l", "en-US", "--verbose", "--v", "-h"}, {}, {}},
      {{"--input"}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const CliStrayArguments stray = cliStrayArguments(c.args);
    EXPECT_EQ(stray.unknownOptions, c.unknown);
    EXPECT_EQ(stray.bareArguments, c.bare);
  }
}

// The two answers are independent, and both can be true when the arguments ask for both engines.
// Engine names are matched without regard to case. A blank "--prompt" value still chooses the
// local model.
TEST(CliOptions, EngineChoice) {
  struct Case {
    Args args;
    bool forceVision;
    bool localLlm;
  };
  for (const auto& c : std::vector<Case>{
           {{}, false, false},
           {{"--ai"}, false, true},
           {{"--ocr-ai", "--apple-vision"}, true, true},
           {{"--markdown"}, false, true},
           {{"--prompt"}, false, false},  // no value: nothing chosen
           {{"--prompt", " "}, false, true},
           {{"--ocr-engine", "VISION"}, true, false},
           {{"--engine=Apple-Vision", "--engine", "ai"}, true, false},  // the first value counts
           {{"--ocr-engine", "LocalLLM"}, false, true},
           {{"--ocr-engine", "other"}, false, false},
       }) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(cliForceAppleVision(c.args), c.forceVision);
    EXPECT_EQ(cliUseLocalLlm(c.args), c.localLlm);
  }
}

// Just the family is set in these profiles, since it decides whether "--markdown" brings its own
// instruction.
TEST(CliOptions, InstructionFromPromptOrMarkdown) {
  CliLocalLlmModelProfile light;
  light.family = CliLocalLlmModelFamily::lightOnOcr2;
  CliLocalLlmModelProfile ovis;
  ovis.family = CliLocalLlmModelFamily::ovisOcr2;
  const std::string markdown =
      "Transcribe the document image as Markdown. Preserve headings, lists, tables, line breaks, and reading order. "
      "Return only Markdown text without commentary.";
  // The first "--prompt" value counts, trimmed at both ends.
  EXPECT_EQ(cliLocalLlmPrompt({"--prompt", "\n  Read it. \t", "--prompt", "other"}, light), "Read it.");
  EXPECT_EQ(cliLocalLlmPrompt({"--prompt", "  ", "--markdown"}, light), markdown);
  // With ovisOcr2, "--markdown" yields no text, which lets the settings constructor fall back to
  // the profile's default instruction.
  EXPECT_EQ(cliLocalLlmPrompt({"--markdown"}, ovis), std::nullopt);
  EXPECT_EQ(cliLocalLlmPrompt({"--ai"}, light), std::nullopt);
}

}  // namespace
}  // namespace zyvocr
