// Turns table markup in page texts and observations into plain searchable text: cells become
// words separated by single spaces, divider rows vanish, HTML tags and comments disappear,
// character references are decoded and code-span backticks are removed. Also offers the text
// cleaners this is built from. Pure and thread-safe; texts are UTF-8.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ZyvOCRHelper/protocol/settings_records.h"
#include "ZyvOCRHelper/recognition/html_entities.h"
#include "ZyvOCRHelper/recognition/table_markup_detection.h"

namespace zyvocr {

struct HtmlTagStrippingResult {
  std::string text;
  std::size_t removedTagCount = 0;
  friend bool operator==(const HtmlTagStrippingResult&, const HtmlTagStrippingResult&) = default;
};

// The lower-case tag names that strippingRecognizedHtmlTags removes (HTML, obsolete HTML, OCR
// layout markup, SVG and MathML). Built once on first use.
const std::set<std::string, std::less<>>& recognizedHtmlTagNames();

// Removes "<!-- ... -->" comments, also across lines; keeps the number of lines ("\r" and "\r\n"
// come back as "\n"). An unclosed comment runs to the end of the text.
std::string strippingHtmlComments(std::string_view text);

// Replaces each tag with a recognised name by one space plus the line breaks it contained.
HtmlTagStrippingResult strippingRecognizedHtmlTags(std::string_view text);

// NFKC, then the whitespace-separated words joined by single spaces.
std::string normalizedSearchableText(std::string_view text);

// Removes the backtick runs that delimit code spans, keeping the spans' contents.
std::string removingMarkdownCodeSpanDelimiters(std::string_view text);

// One table line as searchable text (possibly empty). No dialect behaves like markdown.
std::string flattenedTableLine(std::string_view line, std::optional<TableLineDialect> dialect);

// Removes comments and recognised tags inside each run of consecutive table lines of one dialect.
// Lines outside the runs and the number of lines never change.
std::vector<std::string> sanitizingContiguousTableLineGroups(
    const std::vector<std::string>& lines, const std::map<std::size_t, TableLineDialect>& dialectsByLineIndex);

// The page text with its table lines flattened and, when it has any, its blank lines removed.
// A text without table lines comes back unchanged.
std::string textFlatteningTableFormatting(std::string_view text);

// Lower-case alphanumeric words joined by single spaces, for loose comparison of table text.
std::string tableComparisonText(std::string_view text);

// The observations with their table lines flattened (matched against the page text they were
// read from); same boxes and table flags, observations whose text becomes empty dropped.
std::vector<ObservationPayload> observationsFlatteningTableFormatting(const std::vector<ObservationPayload>& observations,
                                                                      std::string_view sourceText);

}  // namespace zyvocr
