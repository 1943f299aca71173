// The order in which a file browser lists names: digit runs compared by value (p1 < p2 < p10),
// letters in the user's locale order, case and accents as tie-breakers (ICU collation, numeric,
// tertiary strength). Also plain UTF-16 code-unit order for exact tie-breaks.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

namespace zyvocr::base::unicode {

// A collator for one locale ("de_DE", "en_US.UTF-8", "C"/"POSIX"/"" give the root order).
// compare() is safe to call from several threads (each thread uses its own clone).
class StandardCollator {
 public:
  explicit StandardCollator(std::string_view localeName);
  ~StandardCollator();
  StandardCollator(const StandardCollator&) = delete;
  StandardCollator& operator=(const StandardCollator&) = delete;

  // -1, 0 or 1. Ill-formed UTF-8 compares as if repaired with U+FFFD.
  int compare(std::string_view a, std::string_view b) const;
  bool less(std::string_view a, std::string_view b) const { return compare(a, b) < 0; }
  const std::string& localeName() const { return locale_; }

 private:
  std::string locale_;
  std::unique_ptr<icu::Collator> prototype_;
  unsigned long long id_;
};

// The locale of the user's collation settings: LC_ALL, else LC_COLLATE, else LANG; encoding and
// modifier suffixes removed; "" when none is set or it is C/POSIX.
std::string collationLocaleFromEnvironment();

// The localized standard comparison for the user's locale (read once per process).
int localizedStandardCompare(std::string_view a, std::string_view b);
inline bool localizedStandardLess(std::string_view a, std::string_view b) {
  return localizedStandardCompare(a, b) < 0;
}

// Literal order of the texts' UTF-16 code units (which differs from UTF-8 byte order above U+FFFF).
int compareUTF16CodeUnits(std::string_view a, std::string_view b);

}  // namespace zyvocr::base::unicode
