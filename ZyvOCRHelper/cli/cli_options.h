// What the command-line options ask for: option values, arguments no option uses, the engine choice, the OCR AI instruction,
// the run's recognition settings, the checks of option combinations and the help text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZyvOCRHelper/cli/app_settings.h"
#include "ZyvOCRHelper/cli/local_llm_settings.h"
#include "ZyvOCRHelper/protocol/settings_records.h"

namespace zyvocr {

// The names of the input and the output file options.
extern const std::vector<std::string> kCliInputOptions;
extern const std::vector<std::string> kCliOutputOptions;

// The values of an option given by any of `names`: the argument after a whole-name match (when one
// follows), or the rest after "name=" (possibly empty). In argument order.
std::vector<std::string> cliValuesAfter(const std::vector<std::string>& args, const std::vector<std::string>& names);

// True when `args` holds `option` as a whole argument, wherever it stands.
bool cliHasFlag(const std::vector<std::string>& args, std::string_view option);

// Arguments that no option uses. An option's value (the argument after its whole name) is used,
// whatever it looks like.
struct CliStrayArguments {
  // Arguments that begin with "-" (other than "-") and name no option: the part before any "=".
  std::vector<std::string> unknownOptions;
  // The others, such as a file named without "--input".
  std::vector<std::string> bareArguments;
};
CliStrayArguments cliStrayArguments(const std::vector<std::string>& args);

// "--verbose" or "--v".
bool cliVerbose(const std::vector<std::string>& args);

// "--apple-vision", or an "--ocr-engine" naming Apple Vision.
bool cliForceAppleVision(const std::vector<std::string>& args);

// "--ocr-ai", "--ai", "--markdown", any "--prompt" value, or an "--ocr-engine" naming the OCR AI.
bool cliUseLocalLlm(const std::vector<std::string>& args);

// The trimmed first "--prompt" value when not blank; else the Markdown instruction when
// "--markdown" is given for a LightOnOCR model; else nothing (the profile's own instruction applies).
std::optional<std::string> cliLocalLlmPrompt(const std::vector<std::string>& args, const CliLocalLlmModelProfile& model);

// True when any language or language-set option has a value.
bool cliHasLanguageOption(const std::vector<std::string>& args);

// The run's recognition settings: the settings file's, with the languages the options choose (or
// the file's languages checked when `validateDefaultLanguages`). Throws HelperError.
SettingsPayload cliSettings(const std::optional<CliAppSettings>& appSettings, const std::vector<std::string>& args,
                            bool validateDefaultLanguages);

// The options of one run that decide whether it may start at all.
struct CliValidationInput {
  std::string executable;
  std::optional<std::string> input;
  std::optional<std::string> output;
  bool screenshot = false;
  bool verbose = false;
  bool barcode = false;
  bool localLlm = false;
  bool languageOption = false;
  bool storeBuild = false;
};

// The message of the first combination the run refuses, in a fixed order; nothing when it may run.
std::optional<std::string> cliValidationFailure(const CliValidationInput& run);

// How the store build tells the user to write a searchable PDF instead.
std::string cliMacAppStoreOutputError(const std::string& executable, bool screenshot);

// The forty lines of the help text joined by line breaks (none after the last; the caller prints one).
std::string cliHelpText();

}  // namespace zyvocr
