/*
 * Turns language choices, typed or saved, into lists of codes that recognition can use, and prints
 * the languages and saved sets to choose from. An empty list stands for automatic selection
 * throughout. Splitting text into codes checks no code; cliValidatedLanguages does that, and
 * cliResolveLanguageSet passes each explicit, saved or default choice through it. Bad choices end
 * in a HelperError. The listing numbers saved sets from 1, the same numbers the resolver accepts.
 */
#include "ZyvOCRHelper/cli/language_selection.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <ostream>
#include <string_view>

#include "base/unicode/case.h"
#include "base/unicode/lines.h"
#include "base/unicode/properties.h"
#include "platform/vision/languages.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/protocol/languages.h"

namespace zyvocr {

namespace uni = base::unicode;

namespace {

std::string_view trimmed(std::string_view text) { return uni::trim(text, uni::isWhitespaceOrNewline); }

bool equalIgnoringCase(std::string_view a, std::string_view b) { return uni::foldCase(a) == uni::foldCase(b); }

bool isAutomaticWord(std::string_view piece) {
  const std::string lower = uni::toLower(piece);
  return lower == "auto" || lower == "automatic" || lower == "none";
}

// A whole decimal integer: one optional sign, then ASCII digits only, within 64 bits.
std::optional<std::int64_t> wholeInteger(std::string_view text) {
  std::string_view digits = text;
  if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
  // Tested after one sign is gone, so "+-5" fails here. Without this test, dropping the "+" below
  // would leave "-5", which from_chars accepts.
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  if (text.starts_with('+')) text.remove_prefix(1);  // from_chars takes "-" but not "+"
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits beyond 64 bits give an error and so no value; the resolver then goes on to read the
  // text as a label or code.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Ignores case and returns the listed spelling, so "EN-us" becomes "en-US" where that is listed.
// The supported list is searched first because validation later compares against it exactly. An
// unknown code comes back unchanged.
std::string canonicalCode(const std::string& code, const std::vector<std::string>& supported) {
  for (const auto& candidate : supported) {
    if (equalIgnoringCase(candidate, code)) return candidate;
  }
  for (const auto& [candidate, name] : languageNames()) {
    if (equalIgnoringCase(candidate, code)) return candidate;
  }
  return code;
}

// Prefix match with exact case, so it relies on codes already being in canonical spelling.
bool isChinese(std::string_view code) { return code.starts_with("zh") || code.starts_with("yue"); }

// Missing settings and a missing field both give an empty list, which reads as automatic.
std::vector<std::string> savedDefault(const std::optional<CliAppSettings>& appSettings) {
  return appSettings ? appSettings->recognitionLanguages.value_or(std::vector<std::string>{})
                     : std::vector<std::string>{};
}

std::vector<std::vector<std::string>> savedSets(const std::optional<CliAppSettings>& appSettings) {
  return appSettings ? appSettings->languageCombos.value_or(std::vector<std::vector<std::string>>{})
                     : std::vector<std::vector<std::string>>{};
}

}  // namespace

std::vector<std::string> cliSplitLanguageCodes(const std::vector<std::string>& values) {
  std::vector<std::string> pieces;
  for (const auto& value : values) {
    std::size_t start = 0;
    // The bound includes size(): after a trailing separator, as in "en,", start equals the size
    // and substr gives an empty piece, which is dropped.
    while (start <= value.size()) {
      // Clamping npos to the size ends the loop; unclamped, end + 1 would wrap to 0 and start
      // over.
      const std::size_t end = std::min(value.find_first_of(",;", start), value.size());
      const std::string_view piece = trimmed(std::string_view(value).substr(start, end - start));
      if (!piece.empty()) pieces.emplace_back(piece);
      start = end + 1;
    }
  }
  // Counted over the pieces of every value together, so "auto" in one value and "en-US" in another
  // conflict just as "auto,en-US" does.
  const auto automatic = std::count_if(pieces.begin(), pieces.end(), [](const auto& p) { return isAutomaticWord(p); });
  if (automatic == 0) return pieces;
  if (static_cast<std::size_t>(automatic) == pieces.size()) return {};
  throw HelperError("Automatic language selection cannot be combined with explicit language codes.");
}

std::vector<std::string> cliValidatedLanguages(const std::vector<std::string>& codes) {
  const std::vector<std::string> supported = platform::vision::zyvSupportedLanguages();
  std::vector<std::string> languages;
  for (const auto& code : codes) {
    std::string canonical = canonicalCode(code, supported);
    // Compared after canonical spelling, so "en-US,EN-us" yields one entry. First occurrences keep
    // their order.
    if (std::find(languages.begin(), languages.end(), canonical) == languages.end()) {
      languages.push_back(std::move(canonical));
    }
  }
  // With no supported languages reported there is nothing to compare with, so this check is
  // skipped and codes pass through.
  if (!supported.empty()) {
    std::vector<std::string> refused;
    for (const auto& code : languages) {
      if (std::find(supported.begin(), supported.end(), code) == supported.end()) refused.push_back(code);
    }
    if (!refused.empty()) {
      throw HelperError("Unsupported OCR language code(s): " + uni::joined(refused, ", ") +
                        ". Use --list-languages to see supported codes on this Mac.");
    }
  }
  // One Chinese code restricts the whole list: "zh-Hans,en-US" passes, "zh-Hans,fr-FR" throws. The
  // English exception is exactly "en-US".
  if (std::any_of(languages.begin(), languages.end(), [](const auto& c) { return isChinese(c); }) &&
      !std::all_of(languages.begin(), languages.end(), [](const auto& c) { return c == "en-US" || isChinese(c); })) {
    throw HelperError("Chinese recognition sets can include English and Chinese languages only.");
  }
  return languages;
}

// The resolver matches typed text against this label, so a change of format also changes which
// input selects a saved set. A code without a known name stands in for its own name.
std::string cliLanguageSetLabel(const std::vector<std::string>& codes) {
  if (codes.empty()) return "Automatic";
  std::vector<std::string> parts;
  for (const auto& code : codes) {
    const auto name = languageNames().find(code);
    parts.push_back((name == languageNames().end() ? code : name->second) + " (" + code + ")");
  }
  return uni::joined(parts, ", ");
}

std::vector<std::string> cliResolveLanguageSet(const std::string& value,
                                               const std::optional<CliAppSettings>& appSettings) {
  const std::string set(trimmed(value));
  if (set.empty()) {
    throw HelperError("Language set cannot be empty. Use auto, default, a saved set number, or explicit language codes.");
  }
  if (isAutomaticWord(set)) return {};
  // Saved choices are validated again on use, since the languages supported now may differ from
  // those saved. An empty default means automatic.
  if (uni::toLower(set) == "default") return cliValidatedLanguages(savedDefault(appSettings));
  const auto sets = savedSets(appSettings);
  // A whole number is read as an index and never falls through to labels or codes: with two saved
  // sets "2" picks sets[1], while "0", "-1" and "3" throw.
  if (const auto index = wholeInteger(set)) {
    if (*index >= 1 && static_cast<std::uint64_t>(*index) <= sets.size()) {
      return cliValidatedLanguages(sets[static_cast<std::size_t>(*index - 1)]);
    }
    throw HelperError("No saved language set at index " + std::to_string(*index) +
                      ". Use --list-language-sets to see available sets.");
  }
  // Spaces go for the comparison with joined codes, so "fr-FR, en-US" finds a saved "fr-FR,en-US".
  // Labels contain spaces and are compared with the text as typed.
  std::string withoutSpaces = set;
  std::erase(withoutSpaces, ' ');
  for (const auto& saved : sets) {
    if (equalIgnoringCase(cliLanguageSetLabel(saved), set) || equalIgnoringCase(uni::joined(saved, ","), withoutSpaces)) {
      return cliValidatedLanguages(saved);
    }
  }
  const auto codes = cliSplitLanguageCodes({set});
  // Text made of separators, such as ",;", names no code. Returning the empty list would silently
  // select automatic.
  if (codes.empty()) {
    throw HelperError("Unknown language set '" + set + "'. Use --list-language-sets to see available sets.");
  }
  return cliValidatedLanguages(codes);
}

void cliPrintLanguages(std::ostream& out) {
  const auto response = languages();
  const std::string title = "Installed Tesseract OCR languages";
  out << title << '\n' << std::string(title.size(), '-') << '\n';
  // Naming the searched folder shows where language data is expected.
  if (response.languages.empty()) {
    out << "No Tesseract language data was found in " << platform::vision::tessdataDirectory().string() << ".\n";
  }
  // The code the options take, the language, and the trained data Tesseract reads for it.
  for (const auto& language : response.languages) {
    out << language.code << '\t' << language.name << '\t'
        << uni::joined(platform::vision::trainedDataForLanguage(language.code), "+") << '\n';
  }
}

// Prints saved codes without validating them, so a set listed here can still be refused when
// chosen.
void cliPrintLanguageSets(const std::optional<CliAppSettings>& appSettings, std::ostream& out) {
  const auto defaults = savedDefault(appSettings);
  const auto sets = savedSets(appSettings);
  out << "ZyvOCR language sets\n";
  out << std::string(20, '-') << '\n';
  out << "auto: " << cliLanguageSetLabel({}) << '\n';
  out << "default: " << cliLanguageSetLabel(defaults) << '\n';
  if (sets.empty()) out << "No saved language sets. Add them in ZyvOCR Settings > Advanced.\n";
  for (std::size_t i = 0; i < sets.size(); ++i) {
    // The mark needs the same codes in the same order as the default; duplicates of that set are
    // each marked.
    out << (i + 1) << ": " << cliLanguageSetLabel(sets[i]) << (sets[i] == defaults ? " (default)" : "") << '\n';
  }
}

void cliPrintLanguageDiagnostics(const SettingsPayload& settings, std::ostream& out) {
  out << "Languages: "
      << (settings.recognitionLanguages.empty() ? std::string("Automatic") : uni::joined(settings.recognitionLanguages, ", "))
      << '\n';
  out << "Language correction: " << (settings.useLanguageCorrection ? "true" : "false") << '\n';
  out << "Algorithm revision: " << settings.preferredRevision << '\n';
}

}  // namespace zyvocr
