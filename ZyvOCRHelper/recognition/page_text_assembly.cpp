/*
 * Builds page text in three stages: box geometry picks the separator between neighbouring lines,
 * the joined text may get typographic quotes, and the regular-expression fixes run last. Text
 * enters and leaves as UTF-8, while quotes, patterns and blank-line removal work on a UTF-16 copy.
 * The fixes and the joining of several blocks share one blank-line remover, so both agree on what
 * counts as blank.
 */
#include "ZyvOCRHelper/recognition/page_text_assembly.h"

#include <cmath>
#include <mutex>
#include <optional>

#include "base/unicode/convert.h"
#include "base/unicode/graphemes.h"
#include "base/unicode/properties.h"
#include "base/unicode/regex.h"
#include "platform/appkit/smart_quotes.h"

namespace zyvocr {

namespace {

namespace uni = base::unicode;

// Serialises every use of the shared quote checker.
std::mutex& spellCheckerLock() {
  static std::mutex lock;
  return lock;
}

// The separator between two successive lines and whether the previous line's trailing hyphen is
// dropped.
struct Separator {
  std::string_view text;
  bool dropsHyphen = false;
};

// Boxes are measured from the bottom, so y + height is a line's top edge and reading goes towards
// smaller y. With both heights 0.02, a gap of 0.03 gives the ratio 1.5 and a paragraph break, a
// gap of 0.015 gives 0.75 and one line break, provided the gap exceeds lineSpacing times 0.02.
Separator separatorBetween(const ObservationPayload& previous, const ObservationPayload& current,
                           const SettingsPayload& settings) {
  const RectPayload& p = previous.box;
  const RectPayload& c = current.box;
  // Same line: the previous line's bottom is not above the current line's top.
  if (p.y <= c.y + c.height) return {" "};

  const double gap = p.y - (c.y + c.height);
  const double h = std::fmin(c.height, p.height);
  if (gap > settings.lineSpacing * h) {
    // n = trunc(gap / h) + 1 lines, decided on the truncated ratio so that no conversion can
    // overflow: a zero height (or any huge ratio) is a paragraph break; a negative height gives
    // no separator.
    const double ratio = gap / h;
    if (std::isnan(ratio)) return {"\n\n"};
    const double whole = std::trunc(ratio);
    if (whole >= 1) return {"\n\n"};
    if (whole == 0) return {"\n"};
    return {""};
  }

  // Reached only for lines close together, so a hyphen before a paragraph gap or on the same line
  // survives here. The pattern in the common fixes can still join across a single line break, but
  // not across two.
  if (settings.repairHyphenatedLineBreaks && isHyphenatedLineBreak(previous.text, current.text)) return {"", true};
  return {endOfLineSeparator(settings.wrapMode)};
}

std::string joinedLines(const std::vector<ObservationPayload>& observations, const SettingsPayload& settings) {
  std::string text;
  for (std::size_t i = 0; i < observations.size(); ++i) {
    if (i > 0) {
      const Separator separator = separatorBetween(observations[i - 1], observations[i], settings);
      if (separator.dropsHyphen) text.pop_back();  // the previous text, just appended, ends in "-"
      text += separator.text;
    }
    text += observations[i].text;
  }
  return text;
}

std::string withSmartQuotes(const std::string& text) {
  std::u16string utf16 = uni::toUTF16(text);
  std::lock_guard<std::mutex> hold(spellCheckerLock());
  const auto results = platform::appkit::checkString(utf16, platform::appkit::kTextCheckingAllTypes);
  // From the last result to the first, so earlier ranges stay valid.
  for (auto it = results.rbegin(); it != results.rend(); ++it) {
    if (it->resultType != platform::appkit::kTextCheckingTypeQuote || !it->replacementString) continue;
    const std::size_t begin = it->location;
    const std::size_t end = begin + it->length;
    // True when `at` falls between the halves of a surrogate pair: with U+1F600 in units 4 and 5,
    // at = 5 looks back at unit 4, gets 0x1F600, and the result is skipped.
    const auto splitsPair = [&](std::size_t at) {
      const auto before = at > 0 ? uni::codePointAt(utf16, at - 1) : std::nullopt;
      return before && *before > 0xFFFF;
    };
    // The first test catches a length so large that begin + length wrapped round.
    if (end < begin || end > utf16.size() || splitsPair(begin) || splitsPair(end)) continue;
    utf16.replace(begin, it->length, *it->replacementString);
  }
  return uni::toUTF8(utf16);
}

// The lookahead leaves the next letter unconsumed, so it can start the following match:
// "a-\nb-\nc" becomes "abc" in one pass.
const uni::Regex& hyphenatedLineBreak() {
  static const uni::Regex regex(std::string_view(R"((\p{Ll})-[\t ]*\r?\n[\t ]*(?=\p{Ll}))"));
  return regex;
}
const uni::Regex& spaceBeforePunctuation() {
  static const uni::Regex regex(std::string_view(R"([\t ]+([,.;:!?]))"));
  return regex;
}
// Needs a letter after the mark, so "a,b" becomes "a, b" while "3,5" and "12:30" stay. The full
// stop is left out, which keeps names such as "page.txt" whole.
const uni::Regex& punctuationBeforeLetter() {
  static const uni::Regex regex(std::string_view(R"(([,;:!?])(?=\p{L}))"));
  return regex;
}
// Two line ends in a row are one blank line and stay; from three on, the run shrinks to two.
const uni::Regex& repeatedBlankLines() {
  static const uni::Regex regex(std::string_view(R"((?:[\t ]*\r?\n){3,})"));
  return regex;
}

// Ends with a well-formed line-break code point.
bool endsWithNewline(std::string_view text) { return uni::trimTrailing(text, uni::isNewline).size() < text.size(); }

}  // namespace

// Compares grapheme clusters, so an accented letter built from a base and a combining mark still
// counts as lowercase. The match on exactly "-" also lets joinedLines drop the hyphen by removing
// a single byte.
bool isHyphenatedLineBreak(std::string_view previous, std::string_view next) {
  if (next.empty()) return false;
  const uni::GraphemeMap before(previous);
  const std::size_t count = before.count();
  if (count < 2 || before.cluster(count - 1) != "-" || !uni::anyOf(before.cluster(count - 2), uni::isLowercaseLetter))
    return false;
  return uni::anyOf(uni::GraphemeMap(next).cluster(0), uni::isLowercaseLetter);
}

std::string textFromObservations(const std::vector<ObservationPayload>& observations, const SettingsPayload& settings) {
  std::string text = joinedLines(observations, settings);
  if (settings.usePostProcessing && settings.applySmartQuotes && !text.empty()) text = withSmartQuotes(text);
  return applyZyvOCRCommonFixes(text, settings.repairHyphenatedLineBreaks, settings.normalizePunctuationSpacing,
                                settings.collapseRepeatedBlankLines, settings.shouldRemoveAllBlankLines());
}

std::string applyZyvOCRCommonFixes(std::string_view text, bool repairHyphenatedLineBreaks,
                                   bool normalizePunctuationSpacing, bool collapseRepeatedBlankLines,
                                   bool removeAllBlankLines) {
  if (!repairHyphenatedLineBreaks && !normalizePunctuationSpacing && !collapseRepeatedBlankLines &&
      !removeAllBlankLines) {
    return std::string(text);
  }
  std::u16string utf16 = uni::toUTF16(text);
  if (repairHyphenatedLineBreaks) utf16 = hyphenatedLineBreak().replaceAll(utf16, u"$1");
  if (normalizePunctuationSpacing) {
    utf16 = spaceBeforePunctuation().replaceAll(utf16, u"$1");
    utf16 = punctuationBeforeLetter().replaceAll(utf16, u"$1 ");
  }
  // Removal wins over collapsing: once it has run, no blank lines are left to collapse.
  if (removeAllBlankLines) {
    return removingAllBlankLines(uni::toUTF8(utf16));
  }
  if (collapseRepeatedBlankLines) utf16 = repeatedBlankLines().replaceAll(utf16, u"\n\n");
  return uni::toUTF8(utf16);
}

std::string removingAllBlankLines(std::string_view text) {
  const std::u16string utf16 = uni::toUTF16(text);
  std::u16string out;
  std::size_t lineStart = 0;
  while (lineStart < utf16.size()) {
    std::size_t contentEnd = lineStart;
    while (contentEnd < utf16.size()) {
      const char16_t c = utf16[contentEnd];
      if (c == u'\n' || c == u'\r' || c == u'\u0085' || c == u'\u2028' || c == u'\u2029') break;
      ++contentEnd;
    }
    std::size_t lineEnd = contentEnd;
    if (lineEnd < utf16.size()) {
      // CR LF must count as one terminator. Taken apart, its LF would look like an empty line and
      // be dropped, turning "a\r\n" into "a\r".
      lineEnd += (utf16[lineEnd] == u'\r' && lineEnd + 1 < utf16.size() && utf16[lineEnd + 1] == u'\n') ? 2u : 1u;
    }
    const std::u16string_view content(utf16.data() + lineStart, contentEnd - lineStart);
    if (!uni::trim(content, uni::isHorizontalWhitespace).empty()) {
      out.append(utf16, lineStart, lineEnd - lineStart);
    }
    lineStart = lineEnd;
  }
  return uni::toUTF8(out);
}

std::string zyvOCRJoinTextBlocks(const std::vector<std::string>& blocks, bool removeAllBlankLines) {
  std::string result;
  if (!removeAllBlankLines) {
    // Empty blocks keep their place here: "a", "" and "b" give four line breaks between the
    // letters, where the branch below gives one.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      if (i > 0) result += "\n\n";
      result += blocks[i];
    }
    return result;
  }
  for (const auto& block : blocks) {
    const std::string cleaned = removingAllBlankLines(block);
    if (cleaned.empty()) continue;
    // A cleaned block keeps the terminator of its last line, so a break is added only where that
    // is missing.
    if (!result.empty() && !endsWithNewline(result)) result += '\n';
    result += cleaned;
  }
  return result;
}

std::string zyvOCRTerminalLineEnding(std::string_view text) {
  if (text.empty() || endsWithNewline(text)) return "";
  return "\n";
}

}  // namespace zyvocr
