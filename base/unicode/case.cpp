/*
 * Maps case and normalises text through ICU. UTF-8 input is decoded to an ICU string, transformed
 * there and encoded back, with the root locale passed for upper and lower case so the user's
 * locale has no effect. The ASCII lower-casing stands apart and works on bytes without ICU.
 */
#include "base/unicode/case.h"

#include <stdexcept>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "base/unicode/convert.h"

namespace zyvocr::base::unicode {
namespace {

icu::UnicodeString fromUTF8(std::string_view utf8) {
  // Goes through our own decoder so ill-formed bytes become U+FFFD the same way everywhere.
  std::u16string utf16 = toUTF16(utf8);
  // ICU copies the units here, so the local buffer may go when the function returns.
  return icu::UnicodeString(utf16.data(), static_cast<int32_t>(utf16.size()));
}

std::string toStd(const icu::UnicodeString& text) {
  return toUTF8(std::u16string_view(text.getBuffer(), static_cast<std::size_t>(text.length())));
}

// The instances belong to ICU and are shared, so callers get a reference and must not delete it.
const icu::Normalizer2& normalizer(NormalizationForm form) {
  // Must start as success: ICU calls return at once when handed a failed status.
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* result = nullptr;
  switch (form) {
    case NormalizationForm::nfc: result = icu::Normalizer2::getNFCInstance(status); break;
    case NormalizationForm::nfd: result = icu::Normalizer2::getNFDInstance(status); break;
    case NormalizationForm::nfkc: result = icu::Normalizer2::getNFKCInstance(status); break;
    case NormalizationForm::nfkd: result = icu::Normalizer2::getNFKDInstance(status); break;
  }
  if (U_FAILURE(status) || result == nullptr) throw std::runtime_error("ICU normalisation data is missing");
  return *result;
}

icu::UnicodeString normalizeICU(const icu::UnicodeString& text, NormalizationForm form) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out = normalizer(form).normalize(text, status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU normalisation failed");
  return out;
}

}  // namespace

std::string toLower(std::string_view utf8) { return toStd(fromUTF8(utf8).toLower(icu::Locale::getRoot())); }
std::string toUpper(std::string_view utf8) { return toStd(fromUTF8(utf8).toUpper(icu::Locale::getRoot())); }
std::string foldCase(std::string_view utf8) { return toStd(fromUTF8(utf8).foldCase()); }

std::string normalize(std::string_view utf8, NormalizationForm form) {
  return toStd(normalizeICU(fromUTF8(utf8), form));
}

// This overload skips the UTF-8 decoder, so the units reach ICU just as the caller gave them.
std::u16string normalize(std::u16string_view utf16, NormalizationForm form) {
  icu::UnicodeString out =
      normalizeICU(icu::UnicodeString(utf16.data(), static_cast<int32_t>(utf16.size())), form);
  return std::u16string(out.getBuffer(), static_cast<std::size_t>(out.length()));
}

// Ill-formed bytes turn into U+FFFD before the comparison, so a lone FF byte and a lone FE byte
// count as equal.
bool canonicallyEquivalent(std::string_view a, std::string_view b) {
  return normalizeICU(fromUTF8(a), NormalizationForm::nfd) == normalizeICU(fromUTF8(b), NormalizationForm::nfd);
}

// Bytes of multi-byte UTF-8 sequences lie outside A-Z, so such characters come through intact and
// the length never changes.
std::string asciiLowercased(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace zyvocr::base::unicode
