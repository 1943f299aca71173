// Finds the lines of a page text that belong to a Markdown pipe table or an HTML table element,
// ignoring look-alikes in fenced or indented code, inline code spans, HTML comments and shell
// pipelines between pipes. Also offers the Markdown pieces that table flattening reuses: pipe-row
// cells, divider rows, code fences and backtick runs. All functions are pure and thread-safe.
//
// Texts are UTF-8. "Characters" are user-perceived characters; regular-expression matches and the
// masks built from them are measured in UTF-16 code units.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/unicode/graphemes.h"
#include "base/unicode/regex.h"

namespace zyvocr {

enum class TableLineDialect { html, markdown };

struct TableLineDetection {
  // Zero-based index of a line (after line-break normalisation) -> its table markup. Lines that
  // are not keys are not table lines.
  std::map<std::size_t, TableLineDialect> dialectsByLineIndex;
};

// A code-fence opener: its marker character ('`' or '~') and how many times it repeats (>= 3).
struct MarkdownFence {
  char marker = '`';
  std::size_t length = 0;
  friend bool operator==(const MarkdownFence&, const MarkdownFence&) = default;
};

struct HtmlTableTagEvent {
  bool isClosing = false;
  bool isSelfClosing = false;
  friend bool operator==(const HtmlTableTagEvent&, const HtmlTableTagEvent&) = default;
};

// A half-open range of cluster indices of a base::unicode::GraphemeMap.
struct CharacterRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool empty() const { return begin == end; }
  std::size_t size() const { return end - begin; }
  friend bool operator==(const CharacterRange&, const CharacterRange&) = default;
};

// The table lines of a page text and their dialects.
TableLineDetection tableLineDetection(std::string_view text);

// The cells of a pipe row (outer pipes optional; escaped pipes and pipes inside code spans do not
// split), or nothing when the line is not a row of at least two cells. Cells keep their spaces.
std::optional<std::vector<std::string>> markdownTableCells(std::string_view line);

// True for a divider row such as "|---|:---:|".
bool isMarkdownTableDivider(std::string_view line);

// The cell count of a row in outer pipes that can be a row of a table without a divider: not
// punctuation-only cells, some cell with two letters or digits, not a shell pipeline.
std::optional<std::size_t> outerPipeTableCellCount(std::string_view line);

// The code fence that the line opens (after leading spaces and tabs), or nothing.
std::optional<MarkdownFence> markdownFence(std::string_view line);

// The run of backticks starting at character `from` (empty when that character is no backtick).
CharacterRange markdownBacktickRun(const base::unicode::GraphemeMap& text, std::size_t from);

// The first later backtick run of exactly the opening run's length, or nothing.
std::optional<CharacterRange> matchingMarkdownCodeFence(const base::unicode::GraphemeMap& text, CharacterRange opening);

// The UTF-16 ranges of the inline code spans of a text: exactly the matches of the ICU expression
// "(`+).*?\1" (a run of backticks, the shortest stretch of text on the same line, the same run
// again), found in linear time.
std::vector<base::unicode::Range16> markdownInlineCodeSpans(std::u16string_view text);

// The "table" tags of one line, in order, ignoring those inside inline code spans.
std::vector<HtmlTableTagEvent> htmlTableTagEvents(std::string_view line);

// Divider-cell test shared with flattening: trimmed, one optional ':' at each end, then >= 3 '-'.
bool isMarkdownTableDividerCell(std::string_view cell);

}  // namespace zyvocr
