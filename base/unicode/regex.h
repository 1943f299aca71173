// ICU regular expressions over UTF-16 text, with ranges in UTF-16 code units (the unit our peers
// use for positions). Patterns use ICU syntax; replacement templates use "$1"/"${name}" and
// backslash escapes. A compiled Regex is immutable and may be shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace zyvocr::base::unicode {

// A pattern that does not compile; what() names the ICU error and the offset.
class RegexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Flags (the ICU values; combine with |).
enum RegexFlag : std::uint32_t {
  kRegexCaseInsensitive = 2,  // UREGEX_CASE_INSENSITIVE
  kRegexComments = 4,         // UREGEX_COMMENTS
  kRegexDotAll = 32,          // UREGEX_DOTALL
  kRegexMultiline = 8,        // UREGEX_MULTILINE
  kRegexUWord = 256,          // UREGEX_UWORD
  kRegexLiteral = 16,         // UREGEX_LITERAL
};

struct Range16 {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t length() const { return end - begin; }
  bool operator==(const Range16&) const = default;
};

struct RegexMatch {
  Range16 range;
  // Capture groups 1..n; a group that did not take part is empty.
  std::vector<std::optional<Range16>> groups;
};

class Regex {
 public:
  explicit Regex(std::u16string_view pattern, std::uint32_t flags = 0);
  // Convenience: a UTF-8 pattern.
  explicit Regex(std::string_view utf8Pattern, std::uint32_t flags = 0);
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;

  // Every non-overlapping match, left to right.
  std::vector<RegexMatch> findAll(std::u16string_view text) const;
  std::optional<RegexMatch> firstMatch(std::u16string_view text, std::size_t from = 0) const;
  bool search(std::u16string_view text) const { return firstMatch(text).has_value(); }
  // True when the whole text matches.
  bool matchesWhole(std::u16string_view text) const;
  // Replaces every match by the template.
  std::u16string replaceAll(std::u16string_view text, std::u16string_view replacementTemplate) const;
  // Replaces every match by the template taken literally (no "$" or "\" processing).
  std::u16string replaceAllLiteral(std::u16string_view text, std::u16string_view replacement) const;

  std::size_t groupCount() const;

 private:
  std::unique_ptr<icu::RegexPattern> pattern_;
};

// Escapes a literal text for use inside a replacement template ("$" and "\").
std::u16string escapeReplacementTemplate(std::u16string_view literal);

}  // namespace zyvocr::base::unicode
