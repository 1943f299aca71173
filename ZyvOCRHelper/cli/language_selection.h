// Recognition languages on the command line: option values turned into a checked list of language
// codes, language sets (automatic, the saved default, a saved set by number or name, or codes),
// the two listings and the language lines of the verbose report. An empty list means automatic
// language detection. Failures throw HelperError with the message the user sees.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "ZyvOCRHelper/cli/app_settings.h"
#include "ZyvOCRHelper/protocol/settings_records.h"

namespace zyvocr {

// Every value split at "," and ";", pieces trimmed, empty ones dropped. Only automatic words
// ("auto", "automatic", "none", any case) give the empty list; mixed with codes they fail.
std::vector<std::string> cliSplitLanguageCodes(const std::vector<std::string>& values);

// Codes in their canonical spelling (the installed languages', else the name table's), each once,
// checked against the installed languages and the rule that Chinese goes only with English.
std::vector<std::string> cliValidatedLanguages(const std::vector<std::string>& codes);

// "Automatic" for the empty list, else "English (US) (en-US), French (fr-FR)".
std::string cliLanguageSetLabel(const std::vector<std::string>& codes);

// The languages one "--language-set" value names.
std::vector<std::string> cliResolveLanguageSet(const std::string& value,
                                               const std::optional<CliAppSettings>& appSettings);

// "--list-languages": the installed Tesseract languages: code, name and trained-data name.
void cliPrintLanguages(std::ostream& out);

// "--list-language-sets": automatic, the saved default and the saved sets, numbered from 1.
void cliPrintLanguageSets(const std::optional<CliAppSettings>& appSettings, std::ostream& out);

// The "Languages:", "Language correction:" and "Algorithm revision:" lines.
void cliPrintLanguageDiagnostics(const SettingsPayload& settings, std::ostream& out);

}  // namespace zyvocr
