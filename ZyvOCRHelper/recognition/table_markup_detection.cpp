#include "ZyvOCRHelper/recognition/table_markup_detection.h"

#include <unicode/regex.h>

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>

#include "base/unicode/case.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"

namespace zyvocr::recognition {
namespace {

namespace tu = textunits;
namespace uni = base::unicode;

icu::UnicodeString toICU(std::string_view utf8) {
  const std::u16string utf16 = uni::toUTF16(utf8);
  return icu::UnicodeString(utf16.data(), static_cast<std::int32_t>(utf16.size()));
}

std::string fromICU(const icu::UnicodeString& text) {
  return uni::toUTF8(std::u16string_view(text.getBuffer(), static_cast<std::size_t>(text.length())));
}

bool isLetterOrNumber(char32_t c) { return uni::isLetter(c) || uni::isNumber(c); }

std::string_view trimmedSpacesAndTabs(std::string_view text) { return uni::trim(text, uni::isHorizontalWhitespace); }

// "(`+).*?\1": a run of backticks, the shortest stretch of other text, and the same run again.
// ICU syntax, no options; "." does not cross a line break.
const icu::RegexPattern& markdownInlineCodeSpanExpression() {
  static const std::unique_ptr<icu::RegexPattern> pattern = [] {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(icu::UnicodeString(u"(`+).*?\\1"), 0, parseError, status));
    if (U_FAILURE(status)) throw std::logic_error("inline code span expression does not compile");
    return p;
  }();
  return *pattern;
}

// An opening, closing or self-closing "table" tag. Plain ICU "\b" (not Unicode word boundaries),
// matched case-insensitively; group 1 holds the slash of a closing tag.
const icu::RegexPattern& htmlTableTagExpression() {
  static const std::unique_ptr<icu::RegexPattern> pattern = [] {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> p(icu::RegexPattern::compile(
        icu::UnicodeString(u"<\\s*(/?)\\s*table\\b[^>]*>"), UREGEX_CASE_INSENSITIVE, parseError, status));
    if (U_FAILURE(status)) throw std::logic_error("table tag expression does not compile");
    return p;
  }();
  return *pattern;
}

// Rows whose cells all start with one of these commands read as a shell pipeline, not a table.
const std::set<std::string, std::less<>>& dividerlessTableShellCommands() {
  static const std::set<std::string, std::less<>> commands{"awk", "cat", "cut", "grep", "head", "sed",
                                                           "sort", "tail", "tr", "uniq", "wc", "xargs"};
  return commands;
}

struct UTF16Range {
  std::int32_t begin = 0;
  std::int32_t end = 0;
};

template <typename OnMatch>
void forEachMatch(const icu::RegexPattern& pattern, const icu::UnicodeString& text, OnMatch onMatch) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
  if (U_FAILURE(status)) throw std::runtime_error("Regular expression matching failed.");
  while (matcher->find(status) && U_SUCCESS(status)) onMatch(*matcher);
  if (U_FAILURE(status)) throw std::runtime_error("Regular expression matching failed.");
}

std::vector<UTF16Range> inlineCodeSpanRanges(const icu::UnicodeString& text) {
  std::vector<UTF16Range> ranges;
  forEachMatch(markdownInlineCodeSpanExpression(), text, [&](icu::RegexMatcher& m) {
    UErrorCode status = U_ZERO_ERROR;
    ranges.push_back({m.start(status), m.end(status)});
  });
  return ranges;
}

void blank(icu::UnicodeString& text, std::int32_t begin, std::int32_t end) {
  for (std::int32_t i = begin; i < end; ++i) text.setCharAt(i, u' ');
}

// Blanks the HTML comments of one line, unit for unit, carrying the inside-a-comment state.
void blankHtmlComments(icu::UnicodeString& line, bool& insideComment) {
  static const icu::UnicodeString open(u"<!--");
  static const icu::UnicodeString close(u"-->");
  const std::int32_t length = line.length();
  std::int32_t position = 0;
  while (position < length) {
    if (insideComment) {
      const std::int32_t found = line.indexOf(close, position);
      if (found < 0) {
        blank(line, position, length);
        return;
      }
      blank(line, position, found + close.length());
      insideComment = false;
      position = found + close.length();
    } else {
      const std::int32_t opening = line.indexOf(open, position);
      if (opening < 0) return;
      const std::int32_t found = line.indexOf(close, opening + open.length());
      if (found < 0) {
        blank(line, opening, length);
        insideComment = true;
        return;
      }
      blank(line, opening, found + close.length());
      position = found + close.length();
    }
  }
}

bool closesFence(std::string_view line, const MarkdownFence& fence) {
  const tu::CharacterView chars(trimmedSpacesAndTabs(line));
  if (chars.size() < fence.length) return false;
  for (std::size_t i = 0; i < chars.size(); ++i)
    if (chars[i].size() != 1 || chars[i][0] != fence.marker) return false;
  return true;
}

// The masked copy of every line: comments, indented code, fenced code and inline code spans
// blanked or emptied, so that only live markup is left for the table rules.
std::vector<std::string> maskedLines(const std::vector<std::string>& lines) {
  std::vector<std::string> masked(lines.size());
  bool insideComment = false;
  std::size_t t = 0;
  while (t < lines.size()) {
    icu::UnicodeString copy = toICU(lines[t]);
    blankHtmlComments(copy, insideComment);
    if (copy.startsWith(icu::UnicodeString(u"    ")) || copy.startsWith(icu::UnicodeString(u"\t"))) {
      ++t;
      continue;
    }
    const std::string copyUTF8 = fromICU(copy);
    if (const auto fence = markdownFence(copyUTF8)) {
      // Everything through the closing line stays empty and skips the comment step.
      ++t;
      while (t < lines.size() && !closesFence(lines[t], *fence)) ++t;
      if (t < lines.size()) ++t;
      continue;
    }
    const std::vector<UTF16Range> spans = inlineCodeSpanRanges(copy);
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) blank(copy, it->begin, it->end);
    masked[t] = fromICU(copy);
    ++t;
  }
  return masked;
}

bool isBacktick(std::string_view character) { return character == "`"; }

}  // namespace

CharacterRange markdownBacktickRun(const tu::CharacterView& text, std::size_t from) {
  std::size_t end = from;
  while (end < text.size() && isBacktick(text[end])) ++end;
  return {from, std::max(from, end)};
}

std::optional<CharacterRange> matchingMarkdownCodeFence(const tu::CharacterView& text, CharacterRange opening) {
  const std::size_t length = opening.size();
  if (length == 0) return std::nullopt;
  std::size_t i = opening.end;
  while (i < text.size()) {
    if (!isBacktick(text[i])) {
      ++i;
      continue;
    }
    const CharacterRange run = markdownBacktickRun(text, i);
    if (run.size() == length) return run;
    i = run.end;
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> markdownTableCells(std::string_view line) {
  const std::string_view trimmed = tu::trimmedWhitespaceAndNewlines(line);
  const tu::CharacterView chars(trimmed);
  std::vector<std::string> cells;
  std::string cell;
  bool escaped = false;
  bool sawPipe = false;
  std::size_t i = 0;
  while (i < chars.size()) {
    const std::string_view c = chars[i];
    if (escaped) {
      if (c != "|") cell += '\\';
      cell += c;
      escaped = false;
      ++i;
    } else if (c == "\\") {
      escaped = true;
      ++i;
    } else if (c == "|") {
      cells.push_back(std::move(cell));
      cell.clear();
      sawPipe = true;
      ++i;
    } else if (isBacktick(c)) {
      const CharacterRange run = markdownBacktickRun(chars, i);
      if (const auto closing = matchingMarkdownCodeFence(chars, run)) {
        // The whole span, pipes and backslashes included, belongs to this cell.
        cell += chars.slice(run.begin, closing->end);
        i = closing->end;
      } else {
        cell += chars.slice(run.begin, run.end);
        i = run.end;
      }
    } else {
      cell += c;
      ++i;
    }
  }
  if (escaped) cell += '\\';
  cells.push_back(std::move(cell));
  if (!sawPipe) return std::nullopt;
  if (!chars.empty() && chars[0] == "|" && cells.front().empty()) cells.erase(cells.begin());
  if (!chars.empty() && chars[chars.size() - 1] == "|" && !cells.empty() && cells.back().empty()) cells.pop_back();
  if (cells.size() <= 1) return std::nullopt;
  return cells;
}

bool isMarkdownTableDividerCell(std::string_view cell) {
  std::string_view rest = tu::trimmedWhitespaceAndNewlines(cell);
  if (!rest.empty() && rest.front() == ':') rest.remove_prefix(1);
  if (!rest.empty() && rest.back() == ':') rest.remove_suffix(1);
  // All hyphens: bytes and characters agree, since "-" followed by a combining mark is no "-".
  const tu::CharacterView chars(rest);
  if (chars.size() < 3) return false;
  for (std::size_t i = 0; i < chars.size(); ++i)
    if (chars[i] != "-") return false;
  return true;
}

bool isMarkdownTableDivider(std::string_view line) {
  const auto cells = markdownTableCells(line);
  if (!cells) return false;
  return std::all_of(cells->begin(), cells->end(), [](const std::string& c) { return isMarkdownTableDividerCell(c); });
}

std::optional<std::size_t> outerPipeTableCellCount(std::string_view line) {
  const std::string_view trimmed = tu::trimmedWhitespaceAndNewlines(line);
  const tu::CharacterView chars(trimmed);
  if (chars.empty() || chars[0] != "|" || chars[chars.size() - 1] != "|") return std::nullopt;
  const auto cells = markdownTableCells(trimmed);
  if (!cells) return std::nullopt;

  bool someCellHasTwo = false;
  for (const std::string& cell : *cells) {
    std::size_t kept = 0;
    for (char32_t c : uni::toCodePoints(cell))
      if (isLetterOrNumber(c)) ++kept;
    if (kept == 0 && !tu::isBlank(cell)) return std::nullopt;  // punctuation only
    if (kept >= 2) someCellHasTwo = true;
  }
  if (!someCellHasTwo) return std::nullopt;

  bool allCommands = true;
  for (const std::string& cell : *cells) {
    std::string word;
    for (char32_t c : uni::toCodePoints(uni::toLower(cell))) {
      if (isLetterOrNumber(c)) {
        word += uni::fromCodePoints(std::u32string_view(&c, 1));
      } else if (!word.empty()) {
        break;
      }
    }
    if (word.empty() || !dividerlessTableShellCommands().contains(word)) {
      allCommands = false;
      break;
    }
  }
  if (allCommands) return std::nullopt;
  return cells->size();
}

std::optional<MarkdownFence> markdownFence(std::string_view line) {
  const tu::CharacterView chars(trimmedSpacesAndTabs(line));
  if (chars.empty() || (chars[0] != "`" && chars[0] != "~")) return std::nullopt;
  const std::string_view marker = chars[0];
  std::size_t count = 0;
  while (count < chars.size() && chars[count] == marker) ++count;
  if (count < 3) return std::nullopt;
  return MarkdownFence{marker[0], count};
}

std::vector<HtmlTableTagEvent> htmlTableTagEvents(std::string_view line) {
  const icu::UnicodeString text = toICU(line);
  const std::vector<UTF16Range> spans = inlineCodeSpanRanges(text);
  std::vector<HtmlTableTagEvent> events;
  forEachMatch(htmlTableTagExpression(), text, [&](icu::RegexMatcher& m) {
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t begin = m.start(status);
    const std::int32_t end = m.end(status);
    for (const UTF16Range& span : spans)
      if (begin < span.end && span.begin < end) return;
    HtmlTableTagEvent event;
    event.isClosing = m.end(1, status) > m.start(1, status);
    if (!event.isClosing) {
      const std::string tag = fromICU(m.group(status));
      const std::string_view trimmedTag = tu::trimmedWhitespaceAndNewlines(tag);
      event.isSelfClosing = trimmedTag.ends_with("/>");
    }
    events.push_back(event);
  });
  return events;
}

TableLineDetection tableLineDetection(std::string_view text) {
  const std::vector<std::string> lines = tu::normalizedLines(text);
  const std::vector<std::string> masked = maskedLines(lines);
  const std::size_t n = lines.size();

  std::vector<std::optional<std::size_t>> cellCounts(n);
  for (std::size_t i = 0; i < n; ++i) cellCounts[i] = outerPipeTableCellCount(masked[i]);

  TableLineDetection result;
  auto& marks = result.dialectsByLineIndex;
  auto markHtml = [&](std::size_t from, std::size_t through) {
    for (std::size_t i = from; i <= through; ++i) marks[i] = TableLineDialect::html;
  };

  std::size_t depth = 0;
  std::size_t startLine = 0;  // meaningful while depth > 0
  std::size_t t = 0;
  while (t < n) {
    bool effective = false;
    for (const HtmlTableTagEvent& event : htmlTableTagEvents(masked[t])) {
      if (event.isClosing) {
        if (depth == 0) continue;
        effective = true;
        if (depth > 1) {
          --depth;
        } else {
          depth = 0;
          markHtml(startLine, t);
        }
      } else if (event.isSelfClosing) {
        effective = true;
        if (depth == 0) marks[t] = TableLineDialect::html;
      } else {
        effective = true;
        if (depth == 0) startLine = t;
        ++depth;
      }
    }
    if (effective || depth > 0) {
      ++t;
      continue;
    }

    // Rows without a divider: a neighbour with the same qualifying cell count.
    if (cellCounts[t]) {
      const bool previousMatches = t > 0 && cellCounts[t - 1] == cellCounts[t];
      const bool nextMatches = t + 1 < n && cellCounts[t + 1] == cellCounts[t];
      if (previousMatches || nextMatches) marks[t] = TableLineDialect::markdown;
    }

    // Header and divider, then the body rows up to the first blank or non-row line.
    if (t + 1 < n) {
      const auto header = markdownTableCells(masked[t]);
      const auto divider = header ? markdownTableCells(masked[t + 1]) : std::nullopt;
      if (header && divider && header->size() == divider->size() &&
          std::all_of(divider->begin(), divider->end(), [](const std::string& c) { return isMarkdownTableDividerCell(c); })) {
        marks[t] = TableLineDialect::markdown;
        marks[t + 1] = TableLineDialect::markdown;
        std::size_t u = t + 2;
        while (u < n && !tu::isBlank(masked[u]) && markdownTableCells(masked[u])) {
          marks[u] = TableLineDialect::markdown;
          ++u;
        }
        t = u;
        continue;
      }
    }
    ++t;
  }
  if (depth > 0) markHtml(startLine, n - 1);
  return result;
}

}  // namespace zyvocr::recognition
