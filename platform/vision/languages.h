// Recognition languages: the table between the desktop app's language codes (en-US, zh-Hans, ...)
// and Tesseract's trained-data names, and the list of languages installed on this machine.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zyvocr::platform::vision {

// The folder holding *.traineddata: TESSDATA_PREFIX when set (with or without a trailing
// "tessdata"), else systemTessdataDirectory().
std::filesystem::path tessdataDirectory();

// The folder the system's language packs (Debian's tesseract-ocr-<lang>) install into.
std::filesystem::path systemTessdataDirectory();

// Trained-data names for one language code, in the order Tesseract should load them; empty for a
// code the table does not know. Request-only codes (yue-Hans, nb-NO, ars-SA, ...) map too.
std::vector<std::string> trainedDataForLanguage(std::string_view code);

// The language codes whose trained data is installed in `directory`, in table order. Packs without
// a row (osd, equ, script/...) are not languages.
std::vector<std::string> supportedLanguagesIn(const std::filesystem::path& directory);

// The same for tessdataDirectory(); empty when the folder cannot be read.
std::vector<std::string> zyvSupportedLanguages();

// The locale the user's messages follow: the first set, non-empty one of LC_ALL, LC_MESSAGES and
// LANG, read through `lookup`.
std::optional<std::string> userLocaleName(const std::function<const char*(const char*)>& lookup = ::getenv);

// The languages read when none are chosen. Tesseract cannot detect a language, so it reads the
// language of the locale ("de_DE.UTF-8" gives de-DE; only the language part counts) when the table
// has it and its data is installed in `directory`, followed by English.
std::vector<std::string> automaticLanguagesIn(const std::filesystem::path& directory,
                                              const std::optional<std::string>& localeName);

// The same for tessdataDirectory() and userLocaleName().
std::vector<std::string> automaticRecognitionLanguages();

}  // namespace zyvocr::platform::vision
