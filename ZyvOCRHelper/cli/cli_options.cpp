/*
 * Answers questions about the raw argument list and derives the run's settings from it. No parsed
 * form is kept: each question scans the arguments again, through cliValuesAfter for options with a
 * value and cliHasFlag for the others. cliStrayArguments applies the same reading rules to the
 * tables of known names to find what is left over. cliSettings lays the chosen languages over the
 * settings file, while cliValidationFailure looks only at the facts its caller has collected in
 * CliValidationInput.
 */
#include "ZyvOCRHelper/cli/cli_options.h"

#include <algorithm>

#include "ZyvOCRHelper/cli/language_selection.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "base/unicode/case.h"
#include "base/unicode/properties.h"

namespace zyvocr {

namespace uni = base::unicode;

// This group and the ones below must stay above kValueOptions, which is filled from them at
// start-up. Objects in one source file are initialised in order of definition, so a later group
// would be read before it is built.
const std::vector<std::string> kCliInputOptions{"--input", "--i"};
const std::vector<std::string> kCliOutputOptions{"--output", "--o"};

namespace {

const std::vector<std::string> kLanguageOptions{"--language", "--languages", "--lang", "-l"};
const std::vector<std::string> kLanguageSetOptions{"--language-set", "--lang-set"};
const std::vector<std::string> kEngineOptions{"--ocr-engine", "--engine"};
const std::vector<std::string> kPromptOptions{"--prompt"};

// Options that take a value (the files' and those above), and those that stand alone.
const std::vector<std::string_view> kValueOptions = [] {
  std::vector<std::string_view> names;
  for (const auto* group : {&kCliInputOptions, &kCliOutputOptions, &kLanguageOptions, &kLanguageSetOptions,
                            &kEngineOptions, &kPromptOptions}) {
    // Stores views into the strings of the groups, so those vectors must never change. A new
    // option that takes a value has to reach this list, or cliStrayArguments reports it as
    // unknown.
    names.insert(names.end(), group->begin(), group->end());
  }
  return names;
}();
// Used only to recognise stray arguments; what a flag does is decided where its name is tested, so
// a new flag is needed in both places. Entries match whole arguments: "--force=yes" is not found
// here and is reported as the unknown option "--force".
const std::vector<std::string_view> kFlagOptions{
    "--cli",    "--show-dock", "--silence-notifications", "--help",         "-h",       "--screenshot",
    "--barcode", "--list-languages", "--list-language-sets", "--ocr-ai", "--ai",    "--apple-vision",
    "--markdown", "--silent",   "--force",                 "--verbose",      "--v"};

bool isOneOf(std::string_view arg, const std::vector<std::string_view>& names) {
  return std::find(names.begin(), names.end(), arg) != names.end();
}

// "--name=value" of an option that takes a value.
bool isValueOptionWithEquals(std::string_view arg) {
  // The first "=" ends the name, so a value may contain more of them: "--prompt=a=b" is still
  // recognised by "--prompt".
  const auto equals = arg.find('=');
  return equals != std::string_view::npos && isOneOf(arg.substr(0, equals), kValueOptions);
}

// When the engine is given more than once the first value counts. It is lower-cased, so callers
// compare with lower-case names only and "appleVision" matches "applevision".
std::optional<std::string> firstEngineName(const std::vector<std::string>& args) {
  const auto values = cliValuesAfter(args, kEngineOptions);
  if (values.empty()) return std::nullopt;
  return uni::toLower(values.front());
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::vector<std::string> cliValuesAfter(const std::vector<std::string>& args, const std::vector<std::string>& names) {
  std::vector<std::string> values;
  // Arguments form the outer loop, so values come in the order typed, whichever spelling of the
  // option was used.
  for (std::size_t i = 0; i < args.size(); ++i) {
    for (const auto& name : names) {
      // A name that stands last has no value and adds nothing. The value itself is not skipped, so
      // it is read as a name too: in "--input --output x" the input is "--output" and the output
      // is "x".
      if (args[i] == name && i + 1 < args.size()) {
        values.push_back(args[i + 1]);
      } else if (args[i].size() > name.size() && args[i].starts_with(name) && args[i][name.size()] == '=') {
        // Reached only when "=" follows the name directly, which keeps options with a common
        // beginning apart: "--language-set=1" starts with "--language" but has "-" at that place.
        // "--input=" gives an empty value.
        values.push_back(args[i].substr(name.size() + 1));
      }
    }
  }
  return values;
}

CliStrayArguments cliStrayArguments(const std::vector<std::string>& args) {
  // Every whole option name takes the next argument as its value, as the values are read.
  std::vector<bool> isValue(args.size(), false);
  // Written as i + 1 < size because size() - 1 would wrap round to a huge number for an empty
  // list.
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (isOneOf(args[i], kValueOptions)) isValue[i + 1] = true;
  }
  CliStrayArguments stray;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The mark on values lets "--prompt -5" through, although "-5" by itself would count as an
    // unknown option.
    if (isValue[i] || isOneOf(arg, kFlagOptions) || isOneOf(arg, kValueOptions) || isValueOptionWithEquals(arg)) {
      continue;
    }
    // The length test sends a lone "-" to the bare arguments.
    if (arg.size() > 1 && arg.starts_with('-')) {
      // Without an "=" find gives npos and substr takes the whole argument; "--foo=1" is reported
      // as "--foo".
      stray.unknownOptions.push_back(arg.substr(0, arg.find('=')));
    } else {
      stray.bareArguments.push_back(arg);
    }
  }
  return stray;
}

bool cliHasFlag(const std::vector<std::string>& args, std::string_view option) {
  return std::find(args.begin(), args.end(), option) != args.end();
}

bool cliVerbose(const std::vector<std::string>& args) { return cliHasFlag(args, "--verbose") || cliHasFlag(args, "--v"); }

// Independent of cliUseLocalLlm: with "--apple-vision --ai" both return true, and the caller has
// to settle which one wins. An engine name that neither knows leaves both to their other options.
bool cliForceAppleVision(const std::vector<std::string>& args) {
  if (cliHasFlag(args, "--apple-vision")) return true;
  const auto engine = firstEngineName(args);
  return engine && (*engine == "applevision" || *engine == "apple-vision" || *engine == "vision");
}

bool cliUseLocalLlm(const std::vector<std::string>& args) {
  if (cliHasFlag(args, "--ocr-ai") || cliHasFlag(args, "--ai") || cliHasFlag(args, "--markdown")) return true;
  // Even an empty value, as in "--prompt=", selects the OCR AI, although cliLocalLlmPrompt then
  // passes over the blank text.
  if (!cliValuesAfter(args, kPromptOptions).empty()) return true;
  const auto engine = firstEngineName(args);
  return engine && (*engine == "localllm" || *engine == "local-llm" || *engine == "ai");
}

std::optional<std::string> cliLocalLlmPrompt(const std::vector<std::string>& args,
                                              const CliLocalLlmModelProfile& model) {
  const auto prompts = cliValuesAfter(args, kPromptOptions);
  if (!prompts.empty()) {
    // Only the first prompt is considered; when it is blank, a later one is not tried. The trimmed
    // view points into `prompts`, so the result has to be copied out before the function returns.
    const std::string_view prompt = uni::trim(prompts.front(), uni::isWhitespaceOrNewline);
    if (!prompt.empty()) return std::string(prompt);
  }
  if (cliHasFlag(args, "--markdown") && model.family == CliLocalLlmModelFamily::lightOnOcr2) {
    return "Transcribe the document image as Markdown. Preserve headings, lists, tables, line breaks, and reading "
           "order. Return only Markdown text without commentary.";
  }
  return std::nullopt;
}

bool cliHasLanguageOption(const std::vector<std::string>& args) {
  return !cliValuesAfter(args, kLanguageOptions).empty() || !cliValuesAfter(args, kLanguageSetOptions).empty();
}

SettingsPayload cliSettings(const std::optional<CliAppSettings>& appSettings, const std::vector<std::string>& args,
                            bool validateDefaultLanguages) {
  SettingsPayload settings = cliSettingsFromAppSettings(appSettings);
  const auto languages = cliValuesAfter(args, kLanguageOptions);
  const auto sets = cliValuesAfter(args, kLanguageSetOptions);
  // Values of a repeated --language are gathered and validated together, while a repeated
  // --language-set is refused because one set replaces the whole list.
  if (!languages.empty()) {
    if (!sets.empty()) throw HelperError("Use either --language or --language-set, not both.");
    settings.recognitionLanguages = cliValidatedLanguages(cliSplitLanguageCodes(languages));
  } else if (sets.size() > 1) {
    throw HelperError("Use --language-set only once.");
  } else if (sets.size() == 1) {
    // The settings are passed along because a set may be named by the number of one saved in the
    // file.
    settings.recognitionLanguages = cliResolveLanguageSet(sets.front(), appSettings);
  } else if (validateDefaultLanguages) {
    // Languages from --language are validated regardless of this flag; it concerns only those that
    // came from the file or the defaults.
    settings.recognitionLanguages = cliValidatedLanguages(settings.recognitionLanguages);
  }
  return settings;
}

std::string cliMacAppStoreOutputError(const std::string& executable, bool screenshot) {
  // A screenshot run needs no input, so its example has no pipe. The executable is quoted to keep
  // a path with spaces as one word in the shell.
  const std::string use = screenshot
                              ? quoted(executable) + " --screenshot --output - > \"searchable.pdf\""
                              : "cat \"input.pdf\" | " + quoted(executable) + " --input - --output - > \"searchable.pdf\"";
  return "ERROR: The Mac App Store CLI writes searchable PDFs through stdout instead of arbitrary file paths.\nUse: " +
         use;
}

std::optional<std::string> cliValidationFailure(const CliValidationInput& run) {
  // An unset optional compares unequal to any text, so no separate test for presence is needed.
  const bool stdinMode = run.input == "-";
  const bool stdoutMode = run.output == "-";
  if (run.screenshot && stdinMode) return "ERROR: Use either --screenshot or --input -, not both.";
  if (stdoutMode && run.verbose) {
    return "ERROR: --verbose cannot be combined with --output - because stdout contains PDF data.";
  }
  if (run.storeBuild && run.input && !stdinMode) {
    return "ERROR: The Mac App Store CLI accepts file data through stdin instead of arbitrary file paths.\nUse: cat "
           "\"input.pdf\" | " +
           quoted(run.executable) + " --input -";
  }
  if (run.storeBuild && run.output && !stdoutMode) return cliMacAppStoreOutputError(run.executable, run.screenshot);
  // Barcode runs are left out so that barcode, OCR AI and a language option together get the
  // barcode message below, not advice about languages.
  if (!run.barcode && run.localLlm && run.languageOption) {
    return "Language selection applies to Apple Vision text OCR only. Remove --language/--language-set or use "
           "--apple-vision.";
  }
  if (run.barcode && run.localLlm) return "OCR AI does not support barcode scanning. Remove --ocr-ai or use --apple-vision.";
  if (run.barcode && run.languageOption) {
    return "Language selection applies to text OCR only. Remove --barcode or remove --language/--language-set.";
  }
  return std::nullopt;
}

// Written by hand, independent of the option tables above: a new or renamed option has to be
// changed here as well.
std::string cliHelpText() {
  // Descriptions start at offset 26 in lines 5, 7, 8 and 12, and at 27 elsewhere.
  return "\n"
         "ZyvOCR CLI\n"
         "\n"
         "Inputs:\n"
         "  --cli                   Accepted for compatibility with the earlier zyvocr command-line tool\n"
         "  --input, --i <file|->    OCR an image or PDF; use - to read stdin\n"
         "  --screenshot            Capture a screen region and OCR it\n"
         "  --barcode               Scan barcode/QR payloads instead of text\n"
         "\n"
         "Language:\n"
         "  --language, --lang, -l <code[,code...]>\n"
         "                          Use one or more language codes (installed Tesseract data)\n"
         "  --language-set <set>     Use auto, default, a saved set number, or codes\n"
         "  --list-languages         Print the installed Tesseract language codes\n"
         "  --list-language-sets     Print saved ZyvOCR language sets\n"
         "\n"
         "OCR engine:\n"
         "  --ocr-ai, --ai           Use the installed local OCR AI runtime\n"
         "  --apple-vision           Use Tesseract OCR (the default engine)\n"
         "  --ocr-engine <engine>    appleVision (Tesseract OCR) or localLlm\n"
         "  --markdown               Ask OCR AI to print Markdown to stdout\n"
         "  --prompt <text>          Custom OCR AI instruction for stdout text\n"
         "\n"
         "Output:\n"
         "  --output, --o <file|->   Export a searchable PDF; use - to write stdout\n"
         "  --silent                 Do not print OCR text to stdout\n"
         "  --force                  Overwrite output file\n"
         "  --verbose, --v           Print diagnostics and progress\n"
         "  --show-dock              Accepted for compatibility when launched from app bundles\n"
         "  --silence-notifications  Accepted for compatibility\n"
         "\n"
         "Examples:\n"
         "  zyvocr --screenshot\n"
         "  zyvocr --input image.jpg --language en-US,fr-FR\n"
         "  zyvocr --input scan.pdf --language-set 1 --output searchable.pdf --silent\n"
         "  zyvocr --input image.jpg --output searchable.pdf --silent\n"
         "  zyvocr --ocr-ai --input scan.pdf\n"
         "  zyvocr --ocr-ai --markdown --input scan.pdf > scan.md\n"
         "  cat scan.pdf | zyvocr --input -\n"
         "  cat scan.pdf | zyvocr --input - --output - > searchable.pdf";
}

}  // namespace zyvocr
