/*
 * Turns a "+"-joined language list into checked Tesseract codes in one pass from left to right.
 * tesseract_language_codes cuts out each part, maps it with normalize_language_code and only then
 * validates it, so the check covers what will really be used. The first bad code ends the call
 * with an error; order and duplicates are kept, so "zh+zh-cn" gives chi_sim twice.
 */
#include "quorrel/ocr/tesseract/language_codes.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "base/unicode/case.h"
#include "base/unicode/properties.h"
#include "quorrel/ocr/ocr_failure.h"

namespace quorrel::ocr::tesseract {

namespace {

namespace unicode = zyvocr::base::unicode;

// The keys must be lower case, because the look-up lowers the requested code before comparing.
constexpr std::pair<std::string_view, std::string_view> kTesseractCodes[] = {
    {"en", "eng"},     {"fr", "fra"},         {"de", "deu"},         {"es", "spa"}, {"it", "ita"}, {"pt", "por"},
    {"ru", "rus"},     {"zh", "chi_sim"},     {"zh-cn", "chi_sim"},  {"zh-tw", "chi_tra"},
    {"ja", "jpn"},     {"ko", "kor"},         {"ar", "ara"},         {"hi", "hin"}, {"th", "tha"}, {"vi", "vie"},
};

// Tesseract keeps the models of whole scripts in this folder of its data directory.
constexpr std::string_view kScriptFolder = "script/";

bool isCodeCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The folder is removed once and in this exact case: "script/Latin" passes, while "script/" alone
// and "script/a/b" fail.
bool isValidCode(std::string_view code) {
  if (code.starts_with(kScriptFolder)) code.remove_prefix(kScriptFolder.size());
  return !code.empty() && std::all_of(code.begin(), code.end(), isCodeCharacter);
}

}  // namespace

std::string normalize_language_code(std::string_view code) {
  const std::string key(unicode::trimWhiteSpace(unicode::toLower(code)));
  const auto* found = std::find_if(std::begin(kTesseractCodes), std::end(kTesseractCodes),
                                   [&](const auto& entry) { return entry.first == key; });
  if (found != std::end(kTesseractCodes)) return std::string(found->second);
  return std::string(unicode::trimWhiteSpace(code));
}

std::vector<std::string> tesseract_language_codes(std::string_view language) {
  std::vector<std::string> codes;
  std::size_t start = 0;
  while (start <= language.size()) {
    const std::size_t end = std::min(language.find('+', start), language.size());
    const std::string_view part = language.substr(start, end - start);
    // Moved on before the blank check, whose continue would otherwise loop for good. For "en+fr"
    // start goes 0, 3, 6, and 6 is past the size of 5, which ends the loop.
    start = end + 1;
    if (unicode::trimWhiteSpace(part).empty()) continue;
    std::string code = normalize_language_code(part);
    if (!isValidCode(code)) {
      throw ocr_failure("invalid OCR language code \"" + code +
                                         "\": a code is made of letters, digits and underscores, optionally "
                                         "after \"script/\"");
    }
    codes.push_back(std::move(code));
  }
  if (codes.empty()) {
    throw ocr_failure("no OCR language given: the ocrLanguage setting \"" + std::string(language) +
                                       "\" names no language");
  }
  return codes;
}

}  // namespace quorrel::ocr::tesseract
