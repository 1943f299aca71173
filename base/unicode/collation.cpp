/*
 * Orders text through ICU for display and through plain UTF-16 code units for exact comparison. A
 * collator is configured once in its constructor and serves only as a template afterwards:
 * compare() clones it per thread, converts both texts to UTF-16 and compares those. The
 * process-wide comparison builds one such collator from the environment's locale on first use.
 */
#include "base/unicode/collation.h"

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <unordered_map>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include "base/unicode/convert.h"

namespace zyvocr::base::unicode {
namespace {

std::atomic<unsigned long long> nextCollatorId{1};

// The name is tested after the cut, so "C.UTF-8" also ends up empty, while "de_DE.UTF-8" becomes
// "de_DE".
std::string cleanLocale(std::string name) {
  std::size_t cut = name.find_first_of(".@");
  if (cut != std::string::npos) name.resize(cut);
  if (name == "C" || name == "POSIX") return {};
  return name;
}

}  // namespace

std::string collationLocaleFromEnvironment() {
  // The first variable that is set and not empty decides, even when it cleans to "": LC_ALL=C
  // hides LANG=de_DE.
  for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return cleanLocale(value);
  }
  return {};
}

StandardCollator::StandardCollator(std::string_view localeName)
    : locale_(cleanLocale(std::string(localeName))), id_(nextCollatorId.fetch_add(1)) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = locale_.empty() ? icu::Locale::getRoot() : icu::Locale(locale_.c_str());
  prototype_.reset(icu::Collator::createInstance(locale, status));
  if (U_FAILURE(status) || !prototype_) {
    // ICU calls return at once when handed a failed status, so it must be cleared before the root
    // locale is tried.
    status = U_ZERO_ERROR;
    prototype_.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
  }
  if (U_FAILURE(status) || !prototype_) throw std::runtime_error("ICU collation data is missing");
  // Strength and numeric mode are set before any clone exists, so each clone inherits them.
  prototype_->setStrength(icu::Collator::TERTIARY);
  prototype_->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU numeric collation is not available");
}

// Defined here because the header only forward-declares the ICU class, and deleting it needs the
// full type.
StandardCollator::~StandardCollator() = default;

int StandardCollator::compare(std::string_view a, std::string_view b) const {
  // ICU collators must not be shared between threads while comparing; each thread keeps its own
  // clone per collator (ids are never reused, so a stale entry can never be mistaken).
  thread_local std::unordered_map<unsigned long long, std::unique_ptr<icu::Collator>> clones;
  std::unique_ptr<icu::Collator>& clone = clones[id_];
  if (!clone) {
    clone.reset(prototype_->clone());
    if (!clone) throw std::runtime_error("ICU collator could not be cloned");
  }
  std::u16string ua = toUTF16(a);
  std::u16string ub = toUTF16(b);
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult result = clone->compare(ua.data(), static_cast<int32_t>(ua.size()), ub.data(),
                                           static_cast<int32_t>(ub.size()), status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU collation failed");
  return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

int localizedStandardCompare(std::string_view a, std::string_view b) {
  static const StandardCollator collator(collationLocaleFromEnvironment());
  return collator.compare(a, b);
}

int compareUTF16CodeUnits(std::string_view a, std::string_view b) {
  std::u16string ua = toUTF16(a);
  std::u16string ub = toUTF16(b);
  int c = ua.compare(ub);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace zyvocr::base::unicode
