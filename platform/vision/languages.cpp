/*
 * Answers language questions from one constant table, combined with file checks in the
 * trained-data folder and the locale variables. Nothing is cached, so a newly installed pack shows
 * at the next call. The functions that take a folder or a lookup hold the logic, and those without
 * arguments feed them the real folder and environment.
 */
#include "platform/vision/languages.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <system_error>

#include "base/unicode/case.h"

namespace zyvocr::platform::vision {

namespace {

// Several codes may share one trained-data name, and rows with the same language part are tried in
// table order.
struct LanguageRow {
  std::string_view code;
  std::string_view traineddata;
  bool listed;                   // false: accepted in requests only
};

// Order of this table is the order of the language list.
constexpr std::array<LanguageRow, 30> kLanguages{{
    {"en-US", "eng", true},      {"fr-FR", "fra", true},      {"it-IT", "ita", true},
    {"de-DE", "deu", true},      {"es-ES", "spa", true},      {"pt-BR", "por", true},
    {"zh-Hans", "chi_sim", true}, {"zh-Hant", "chi_tra", true}, {"yue-Hans", "chi_sim", false},
    {"yue-Hant", "chi_tra", false}, {"ko-KR", "kor", true},   {"ja-JP", "jpn", true},
    {"ru-RU", "rus", true},      {"uk-UA", "ukr", true},      {"th-TH", "tha", true},
    {"vi-VT", "vie", true},      {"ar-SA", "ara", true},      {"ars-SA", "ara", false},
    {"tr-TR", "tur", true},      {"id-ID", "ind", true},      {"cs-CZ", "ces", true},
    {"da-DK", "dan", true},      {"nl-NL", "nld", true},      {"no-NO", "nor", true},
    {"nb-NO", "nor", false},     {"nn-NO", "nor", false},     {"ms-MY", "msa", true},
    {"pl-PL", "pol", true},      {"ro-RO", "ron", true},      {"sv-SE", "swe", true},
}};

}  // namespace

std::filesystem::path tessdataDirectory() {
  // An empty variable counts as unset.
  if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix != nullptr && *prefix != '\0') {
    std::filesystem::path p(prefix);
    if (std::filesystem::exists(p / "tessdata")) return p / "tessdata";
    return p;
  }
  return systemTessdataDirectory();
}

std::filesystem::path systemTessdataDirectory() { return "/usr/share/tesseract-ocr/5/tessdata"; }

// The match is exact, case included: "yue-Hans" gives chi_sim, while "en" gives an empty list.
std::vector<std::string> trainedDataForLanguage(std::string_view code) {
  for (const auto& row : kLanguages) {
    if (row.code == code) return {std::string(row.traineddata)};
  }
  return {};
}

std::vector<std::string> supportedLanguagesIn(const std::filesystem::path& directory) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& row : kLanguages) {
    if (!row.listed) continue;
    // With the error code, a folder that cannot be read counts as a missing pack instead of
    // throwing.
    if (std::filesystem::is_regular_file(directory / (std::string(row.traineddata) + ".traineddata"), ec)) {
      out.emplace_back(row.code);
    }
  }
  return out;
}

std::vector<std::string> zyvSupportedLanguages() { return supportedLanguagesIn(tessdataDirectory()); }

std::optional<std::string> userLocaleName(const std::function<const char*(const char*)>& lookup) {
  // An empty LC_ALL does not hide the others: with LANG set to "de_DE.UTF-8" and LC_MESSAGES
  // unset, LANG is returned.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = lookup(name); value != nullptr && *value != '\0') return std::string(value);
  }
  return std::nullopt;
}

std::vector<std::string> automaticLanguagesIn(const std::filesystem::path& directory,
                                              const std::optional<std::string>& localeName) {
  std::vector<std::string> languages;
  if (localeName) {
    // "de_DE.UTF-8@euro" and "de-DE" both give "de"; "C" and "POSIX" match no row.
    const std::string language =
        base::unicode::asciiLowercased(std::string_view(*localeName).substr(0, localeName->find_first_of("_-.@")));
    // The first row with the same language part wins, whatever the region: "pt_PT" is cut to "pt"
    // and finds pt-BR.
    const auto row = std::find_if(kLanguages.begin(), kLanguages.end(), [&](const LanguageRow& r) {
      return r.code.substr(0, r.code.find('-')) == language;
    });
    std::error_code ec;
    // English is left out here because it is appended below and would otherwise be listed twice.
    if (row != kLanguages.end() && row->traineddata != "eng" &&
        std::filesystem::is_regular_file(directory / (std::string(row->traineddata) + ".traineddata"), ec)) {
      languages.emplace_back(row->code);
    }
  }
  // Added without a file check, so the list is never empty; engineConfigurationFor reports a
  // missing English pack.
  languages.emplace_back("en-US");
  return languages;
}

std::vector<std::string> automaticRecognitionLanguages() {
  return automaticLanguagesIn(tessdataDirectory(), userLocaleName());
}

}  // namespace zyvocr::platform::vision
