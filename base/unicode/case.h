// Full, locale-independent case mapping and normalisation (ICU root locale): "ß" upper-cases to
// "SS", "İ" lower-cases to "i̇", whatever the user's locale.
#pragma once

#include <string>
#include <string_view>

namespace zyvocr::base::unicode {

std::string toLower(std::string_view utf8);
std::string toUpper(std::string_view utf8);
// Default case folding, for caseless matching.
std::string foldCase(std::string_view utf8);
// Only A-Z lower-cased, every other byte kept: for names that match in ASCII alone (tag names,
// file extensions).
std::string asciiLowercased(std::string_view text);

enum class NormalizationForm { nfc, nfd, nfkc, nfkd };
std::string normalize(std::string_view utf8, NormalizationForm form);
std::u16string normalize(std::u16string_view utf16, NormalizationForm form);

// Canonical equivalence (equal NFD forms): "é" (U+00E9) equals "e" + U+0301.
bool canonicallyEquivalent(std::string_view a, std::string_view b);

}  // namespace zyvocr::base::unicode
