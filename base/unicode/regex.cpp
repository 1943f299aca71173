/*
 * Compiles an ICU pattern once and runs it over UTF-16 views. Each query builds its own matcher
 * from the stored pattern, so no match state stays in the Regex between calls. The subject text is
 * aliased rather than copied, and the ranges returned are offsets into the caller's view. ICU
 * failures surface as RegexError.
 */
#include "base/unicode/regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utypes.h>

#include "base/unicode/convert.h"

namespace zyvocr::base::unicode {
namespace {

// Copies nothing, so the viewed characters must outlive the result and whatever reads through it.
// The false tells ICU that the view need not end in a NUL.
icu::UnicodeString alias(std::u16string_view text) {
  return icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size()));
}

std::u16string toStd(const icu::UnicodeString& text) {
  return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

void check(UErrorCode status, const char* what) {
  if (U_FAILURE(status)) throw RegexError(std::string(what) + ": " + u_errorName(status));
}

// Call only after a successful find. ICU calls do nothing once status holds a failure, so the one
// check after the loop covers them all.
RegexMatch currentMatch(icu::RegexMatcher& matcher) {
  UErrorCode status = U_ZERO_ERROR;
  RegexMatch match;
  match.range = {static_cast<std::size_t>(matcher.start(status)), static_cast<std::size_t>(matcher.end(status))};
  const int32_t groups = matcher.groupCount();
  for (int32_t g = 1; g <= groups; ++g) {
    int32_t start = matcher.start(g, status);
    // ICU reports -1 for a group that took no part: (\d+)(x)? on "345" leaves group 2 as nullopt.
    if (start < 0) {
      match.groups.emplace_back();
    } else {
      match.groups.push_back(Range16{static_cast<std::size_t>(start), static_cast<std::size_t>(matcher.end(g, status))});
    }
  }
  check(status, "regex match");
  return match;
}

}  // namespace

Regex::Regex(std::u16string_view pattern, std::uint32_t flags) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError{};
  pattern_.reset(icu::RegexPattern::compile(alias(pattern), flags, parseError, status));
  if (U_FAILURE(status) || !pattern_) {
    throw RegexError(std::string("invalid regular expression (") + u_errorName(status) + " at offset " +
                     std::to_string(parseError.offset) + ")");
  }
}

// The converted string is a temporary that lives until the delegated constructor returns, so the
// view stays valid while compiling.
Regex::Regex(std::string_view utf8Pattern, std::uint32_t flags) : Regex(std::u16string_view(toUTF16(utf8Pattern)), flags) {}

// Defaulted here because unique_ptr needs the complete RegexPattern to delete it, and the header
// only forward-declares it.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

std::size_t Regex::groupCount() const {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(status));
  check(status, "regex matcher");
  return static_cast<std::size_t>(matcher->groupCount());
}

std::vector<RegexMatch> Regex::findAll(std::u16string_view text) const {
  // Must be declared before the matcher, which refers to it while searching and so has to be
  // destroyed first.
  icu::UnicodeString input = alias(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
  check(status, "regex matcher");
  std::vector<RegexMatch> matches;
  while (matcher->find(status)) {
    check(status, "regex find");
    matches.push_back(currentMatch(*matcher));
  }
  // find also returns false on an error; without this check a failed search would pass for a
  // shorter list.
  check(status, "regex find");
  return matches;
}

std::optional<RegexMatch> Regex::firstMatch(std::u16string_view text, std::size_t from) const {
  // A start equal to the size goes on, since an empty match can still lie at the end.
  if (from > text.size()) return std::nullopt;
  icu::UnicodeString input = alias(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
  check(status, "regex matcher");
  bool found = matcher->find(static_cast<int64_t>(from), status);
  check(status, "regex find");
  if (!found) return std::nullopt;
  return currentMatch(*matcher);
}

bool Regex::matchesWhole(std::u16string_view text) const {
  icu::UnicodeString input = alias(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
  check(status, "regex matcher");
  bool result = matcher->matches(status);
  check(status, "regex match");
  return result;
}

std::u16string Regex::replaceAll(std::u16string_view text, std::u16string_view replacementTemplate) const {
  icu::UnicodeString input = alias(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
  check(status, "regex matcher");
  icu::UnicodeString out = matcher->replaceAll(alias(replacementTemplate), status);
  check(status, "regex replace");
  return toStd(out);
}

std::u16string Regex::replaceAllLiteral(std::u16string_view text, std::u16string_view replacement) const {
  return replaceAll(text, escapeReplacementTemplate(replacement));
}

std::u16string escapeReplacementTemplate(std::u16string_view literal) {
  std::u16string out;
  out.reserve(literal.size());
  for (char16_t c : literal) {
    if (c == u'$' || c == u'\\') out.push_back(u'\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace zyvocr::base::unicode
