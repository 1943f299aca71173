/*
 * Decides which lines of a page text are table markup, and in which dialect. tableLineDetection
 * first builds a masked copy of the lines with comments and code blanked, then walks that copy
 * once with a nesting depth for HTML table tags, and tries the pipe-row rules only on lines that
 * no table element claims. Masked lines keep the indices of the normalised lines, so results refer
 * to normalised line numbers. The row parser, divider test and backtick helpers build on each
 * other and keep no state between calls.
 */
#include "ZyvOCRHelper/recognition/table_markup_detection.h"

#include <algorithm>
#include <set>
#include <utility>

#include "base/unicode/case.h"
#include "base/unicode/convert.h"
#include "base/unicode/graphemes.h"
#include "base/unicode/lines.h"
#include "base/unicode/properties.h"
#include "base/unicode/regex.h"

namespace zyvocr {
namespace {

namespace uni = base::unicode;

bool isLetterOrNumber(char32_t c) { return uni::isLetter(c) || uni::isNumber(c); }

std::string_view trimmedSpacesAndTabs(std::string_view text) { return uni::trim(text, uni::isHorizontalWhitespace); }

// An opening, closing or self-closing "table" tag, case-insensitive, with the plain (not
// Unicode-word) "\b". Group 1 holds the slash of a closing tag.
const uni::Regex& htmlTableTagExpression() {
  // The word boundary lets "<TABLE class=x>" match but not "<tablets>". The static is built once,
  // on first use.
  static const uni::Regex expression(std::u16string_view(u"<\\s*(/?)\\s*table\\b[^>]*>"), uni::kRegexCaseInsensitive);
  return expression;
}

// Rows whose cells all start with one of these commands read as a shell pipeline, not a table.
const std::set<std::string, std::less<>>& dividerlessTableShellCommands() {
  // Entries must be lower case, because outerPipeTableCellCount lowercases a cell before it looks
  // up its first word.
  static const std::set<std::string, std::less<>> commands{"awk", "cat", "cut", "grep", "head", "sed",
                                                           "sort", "tail", "tr", "uniq", "wc", "xargs"};
  return commands;
}

// Overwrites the half-open range with spaces and keeps the length, so UTF-16 offsets computed
// before the call stay valid after it.
void blank(std::u16string& text, std::size_t begin, std::size_t end) {
  std::fill(text.begin() + static_cast<std::ptrdiff_t>(begin), text.begin() + static_cast<std::ptrdiff_t>(end), u' ');
}

// Blanks the HTML comments of one line, unit for unit, carrying the inside-a-comment state.
void blankHtmlComments(std::u16string& line, bool& insideComment) {
  constexpr std::u16string_view open = u"<!--";
  constexpr std::u16string_view close = u"-->";
  const std::size_t length = line.size();
  std::size_t position = 0;
  while (position < length) {
    if (insideComment) {
      const std::size_t found = line.find(close, position);
      if (found == std::u16string::npos) {
        blank(line, position, length);
        return;
      }
      blank(line, position, found + close.size());
      insideComment = false;
      position = found + close.size();
    } else {
      const std::size_t opening = line.find(open, position);
      if (opening == std::u16string::npos) return;
      // The search starts behind the whole opener, so the hyphens of "<!-->" cannot close the
      // comment they open. For "a<!--b-->c" the eight units from "<" through ">" become spaces.
      const std::size_t found = line.find(close, opening + open.size());
      if (found == std::u16string::npos) {
        blank(line, opening, length);
        insideComment = true;
        return;
      }
      blank(line, opening, found + close.size());
      position = found + close.size();
    }
  }
}

// A closing line holds nothing but the marker, at least as often as the opener: four tildes close
// a fence of three, while three tildes followed by a word do not.
bool closesFence(std::string_view line, const MarkdownFence& fence) {
  const uni::GraphemeMap chars(trimmedSpacesAndTabs(line));
  if (chars.count() < fence.length) return false;
  for (std::size_t i = 0; i < chars.count(); ++i)
    if (chars.cluster(i).size() != 1 || chars.cluster(i)[0] != fence.marker) return false;
  return true;
}

// The masked copy of every line: comments, indented code, fenced code and inline code spans
// blanked or emptied, so that only live markup is left for the table rules.
std::vector<std::string> maskedLines(const std::vector<std::string>& lines) {
  // Every entry starts empty, so a path that continues without assigning leaves its line blank for
  // the table rules while the indices still line up.
  std::vector<std::string> masked(lines.size());
  bool insideComment = false;
  std::size_t t = 0;
  while (t < lines.size()) {
    std::u16string copy = uni::toUTF16(lines[t]);
    // This runs before the indentation test because insideComment has to be carried through
    // indented lines too. A fence marker inside a comment is already blanked here and opens
    // nothing.
    blankHtmlComments(copy, insideComment);
    if (copy.starts_with(u"    ") || copy.starts_with(u"\t")) {
      ++t;
      continue;
    }
    const std::string copyUTF8 = uni::toUTF8(copy);
    if (const auto fence = markdownFence(copyUTF8)) {
      // Everything through the closing line stays empty and skips the comment step.
      ++t;
      while (t < lines.size() && !closesFence(lines[t], *fence)) ++t;
      // Steps over the closing line. A fence that is never closed has by now consumed the rest of
      // the text.
      if (t < lines.size()) ++t;
      continue;
    }
    const std::vector<uni::Range16> spans = markdownInlineCodeSpans(copy);
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) blank(copy, it->begin, it->end);
    masked[t] = uni::toUTF8(copy);
    ++t;
  }
  return masked;
}

bool isBacktick(std::string_view character) { return character == "`"; }

}  // namespace

CharacterRange markdownBacktickRun(const uni::GraphemeMap& text, std::size_t from) {
  std::size_t end = from;
  while (end < text.count() && isBacktick(text.cluster(end))) ++end;
  return {from, std::max(from, end)};
}

std::optional<CharacterRange> matchingMarkdownCodeFence(const uni::GraphemeMap& text, CharacterRange opening) {
  // Only a run of exactly this length closes. With two opening backticks, a single backtick
  // further on is skipped as a whole run and the search goes on to the next pair.
  const std::size_t length = opening.size();
  if (length == 0) return std::nullopt;
  std::size_t i = opening.end;
  while (i < text.count()) {
    if (!isBacktick(text.cluster(i))) {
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
  const std::string_view trimmed = uni::trim(line, uni::isWhitespaceOrNewline);
  const uni::GraphemeMap chars(trimmed);
  // The text before each pipe becomes a cell, and the text after the last pipe is pushed at the
  // end. So "| a \| b | c |" first gives "", " a | b ", " c " and "", and dropping the empty outer
  // cells leaves two.
  std::vector<std::string> cells;
  std::string cell;
  bool escaped = false;
  bool sawPipe = false;
  std::size_t i = 0;
  while (i < chars.count()) {
    const std::string_view c = chars.cluster(i);
    // Only an escaped pipe loses its backslash. Any other escaped character keeps it, so in "\\|"
    // both backslashes stay in the cell and the pipe still splits.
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
      // A moved-from string has an unspecified value, so it is cleared before the next cell is
      // collected.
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
        // A run without a partner is plain text, and pipes after it split as usual. Taking the run
        // whole prevents a shorter part of it from being tried as an opener.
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
  // Only a truly empty outer cell is removed. A cell that holds a space survives, as does a last
  // cell that ends in an escaped pipe.
  if (chars.count() > 0 && chars.cluster(0) == "|" && cells.front().empty()) cells.erase(cells.begin());
  if (chars.count() > 0 && chars.cluster(chars.count() - 1) == "|" && !cells.empty() && cells.back().empty())
    cells.pop_back();
  // A single cell in outer pipes, such as "| a |", is not a row. flattenedTableLine handles that
  // shape separately.
  if (cells.size() <= 1) return std::nullopt;
  return cells;
}

bool isMarkdownTableDividerCell(std::string_view cell) {
  std::string_view rest = uni::trim(cell, uni::isWhitespaceOrNewline);
  if (!rest.empty() && rest.front() == ':') rest.remove_prefix(1);
  // A lone ":" was already consumed by the previous step, so the emptiness check is needed again
  // before back() is read.
  if (!rest.empty() && rest.back() == ':') rest.remove_suffix(1);
  // All hyphens: bytes and characters agree, since "-" followed by a combining mark is no "-".
  const uni::GraphemeMap chars(rest);
  if (chars.count() < 3) return false;
  for (std::size_t i = 0; i < chars.count(); ++i)
    if (chars.cluster(i) != "-") return false;
  return true;
}

bool isMarkdownTableDivider(std::string_view line) {
  const auto cells = markdownTableCells(line);
  // A single-column "|---|" fails here, since markdownTableCells needs two cells.
  if (!cells) return false;
  return std::all_of(cells->begin(), cells->end(), [](const std::string& c) { return isMarkdownTableDividerCell(c); });
}

std::optional<std::size_t> outerPipeTableCellCount(std::string_view line) {
  const std::string_view trimmed = uni::trim(line, uni::isWhitespaceOrNewline);
  const uni::GraphemeMap chars(trimmed);
  if (chars.count() == 0 || chars.cluster(0) != "|" || chars.cluster(chars.count() - 1) != "|") return std::nullopt;
  const auto cells = markdownTableCells(trimmed);
  if (!cells) return std::nullopt;

  // Blank cells are allowed, so "| ab | |" counts as 2. "| 1 | 2 |" is refused because no cell has
  // two letters or digits, and "| ab | -- |" because one cell is punctuation only.
  bool someCellHasTwo = false;
  for (const std::string& cell : *cells) {
    std::size_t kept = 0;
    for (char32_t c : uni::toCodePoints(cell))
      if (isLetterOrNumber(c)) ++kept;
    if (kept == 0 && !uni::allOf(cell, uni::isWhitespaceOrNewline)) return std::nullopt;  // punctuation only
    if (kept >= 2) someCellHasTwo = true;
  }
  if (!someCellHasTwo) return std::nullopt;

  // The first run of letters or digits in each cell is looked up. "| grep foo | sort -r |" is
  // refused, while "| grep foo | total |" keeps its count because one cell is not a command. A
  // blank cell also rules out the pipeline reading.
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
  const uni::GraphemeMap chars(trimmedSpacesAndTabs(line));
  if (chars.count() == 0 || (chars.cluster(0) != "`" && chars.cluster(0) != "~")) return std::nullopt;
  const std::string_view marker = chars.cluster(0);
  std::size_t count = 0;
  while (count < chars.count() && chars.cluster(count) == marker) ++count;
  // Text after the markers does not matter here: three backticks followed by "cpp" give length 3.
  if (count < 3) return std::nullopt;
  return MarkdownFence{marker[0], count};
}

std::vector<uni::Range16> markdownInlineCodeSpans(std::u16string_view text) {
  // runFrom[p]: backticks starting at p. laterMax[p]: the longest backtick run that starts at or
  // after p and before the next line terminator.
  const std::size_t n = text.size();
  // Both tables have an extra zero entry at n, so p + 1 and s + run can be read without a bounds
  // check. They are filled from right to left because each entry depends on the one after it.
  std::vector<std::size_t> runFrom(n + 1, 0);
  std::vector<std::size_t> laterMax(n + 1, 0);
  for (std::size_t p = n; p-- > 0;) {
    runFrom[p] = text[p] == u'`' ? runFrom[p + 1] + 1 : 0;
    const bool runStart = text[p] == u'`' && (p == 0 || text[p - 1] != u'`');
    laterMax[p] = uni::isNewline(text[p]) ? 0 : std::max(laterMax[p + 1], runStart ? runFrom[p] : 0);
  }
  std::vector<uni::Range16> spans;
  std::size_t s = 0;
  while (s < n) {
    if (text[s] != u'`') {
      ++s;
      continue;
    }
    // The expression tries the opening run from its full length R downwards and takes the first
    // length L that closes: within the run itself when R >= 2L, else at the first later run of at
    // least L backticks on the same line.
    const std::size_t run = runFrom[s];
    // With two backticks, a letter and one backtick, run is 2 and laterMax is 1, so length is 1
    // and the span is just the first two backticks. With two backticks on each side, length is 2
    // and the span covers all five units. A lone backtick with no partner gives 0.
    const std::size_t length = std::max(run / 2, std::min(run, laterMax[s + run]));
    if (length == 0) {
      ++s;
      continue;
    }
    std::size_t end = 0;
    if (run >= 2 * length) {
      end = s + 2 * length;
    } else {
      // This stops on the same line without a bounds check: length exceeds run / 2 here, so it
      // came from laterMax, which guarantees a long enough run ahead.
      std::size_t q = s + run;
      while (runFrom[q] < length) ++q;
      end = q + length;
    }
    spans.push_back({s, end});
    s = end;
  }
  return spans;
}

std::vector<HtmlTableTagEvent> htmlTableTagEvents(std::string_view line) {
  const std::u16string text = uni::toUTF16(line);
  const std::vector<uni::Range16> spans = markdownInlineCodeSpans(text);
  // Every tag ends with ">", so nothing after the last one can match; cutting it off keeps a
  // line of many unclosed "<table" from costing quadratic time.
  const std::size_t lastClose = text.rfind(u'>');
  if (lastClose == std::u16string::npos) return {};
  const std::u16string_view searched = std::u16string_view(text).substr(0, lastClose + 1);
  std::vector<HtmlTableTagEvent> events;
  for (const uni::RegexMatch& tag : htmlTableTagExpression().findAll(searched)) {
    // Half-open ranges overlap when each begins before the other ends, so a tag only partly
    // covered by a code span is dropped too.
    const bool insideCodeSpan = std::any_of(spans.begin(), spans.end(), [&](const uni::Range16& span) {
      return tag.range.begin < span.end && span.begin < tag.range.end;
    });
    if (insideCodeSpan) continue;
    HtmlTableTagEvent event;
    event.isClosing = !tag.groups.empty() && tag.groups[0] && tag.groups[0]->length() > 0;
    if (!event.isClosing) {
      const std::string matched = uni::toUTF8(std::u16string_view(text).substr(tag.range.begin, tag.range.length()));
      event.isSelfClosing = uni::trim(matched, uni::isWhitespaceOrNewline).ends_with("/>");
    }
    events.push_back(event);
  }
  return events;
}

TableLineDetection tableLineDetection(std::string_view text) {
  const std::vector<std::string> lines = uni::normalizedLines(text);
  const std::vector<std::string> masked = maskedLines(lines);
  const std::size_t n = lines.size();

  // Counts are taken for all lines up front because the rule for rows without a divider looks at
  // both neighbours.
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
    // Set when a tag on this line counts. Such a line never reaches the pipe-row rules, even if
    // the depth is back at 0 by its end.
    bool effective = false;
    for (const HtmlTableTagEvent& event : htmlTableTagEvents(masked[t])) {
      if (event.isClosing) {
        // A closing tag with nothing open is ignored, so the line can still qualify as a pipe row.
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
        // Inside an open table no mark is needed, because the enclosing range will cover this
        // line.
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
      // The divider must directly follow the header and have as many cells: "| a | b |" pairs with
      // "|---|---|" but not with three columns. Body rows may have a different number of cells.
      const auto header = markdownTableCells(masked[t]);
      const auto divider = header ? markdownTableCells(masked[t + 1]) : std::nullopt;
      if (header && divider && header->size() == divider->size() &&
          std::all_of(divider->begin(), divider->end(), [](const std::string& c) { return isMarkdownTableDividerCell(c); })) {
        marks[t] = TableLineDialect::markdown;
        marks[t + 1] = TableLineDialect::markdown;
        std::size_t u = t + 2;
        while (u < n && !uni::allOf(masked[u], uni::isWhitespaceOrNewline) && markdownTableCells(masked[u])) {
          marks[u] = TableLineDialect::markdown;
          ++u;
        }
        // Resumes at the first line after the body, so the header, divider and body rows are not
        // examined a second time.
        t = u;
        continue;
      }
    }
    ++t;
  }
  // A table that is never closed extends to the last line. A positive depth implies at least one
  // line, so n - 1 cannot wrap around.
  if (depth > 0) markHtml(startLine, n - 1);
  return result;
}

}  // namespace zyvocr
