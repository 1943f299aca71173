/*
 * Turns table markup into plain searchable words. textFlatteningTableFormatting does this for one
 * text: it detects the table lines, removes comments and tags per group of neighbouring lines,
 * then flattens each line by its dialect. observationsFlatteningTableFormatting does the same for
 * a list of observations, matching their lines in order against the source text to learn which
 * ones come from a table. Both rely on line indices, so the stripping steps must keep the number
 * of lines, and callers fall back to the unstripped lines when the count differs.
 */
#include "ZyvOCRHelper/recognition/table_markup_flattening.h"

#include <algorithm>
#include <utility>

#include "base/unicode/case.h"
#include "base/unicode/convert.h"
#include "base/unicode/graphemes.h"
#include "base/unicode/lines.h"
#include "base/unicode/properties.h"

namespace zyvocr {
namespace {

namespace uni = base::unicode;

// The hyphen and underscore are needed for names such as "annotation-xml" and "table_cell".
bool isTagNameCharacter(std::string_view character) {
  return uni::isASCIILetter(character) || uni::isASCIIDigit(character) || character == "-" || character == "_";
}

// Words of a text split at the code points of a class, empty parts dropped, joined by one space.
std::string joinedWords(std::string_view text, uni::CodePointPredicate isSeparator) {
  std::u32string out;
  bool pendingSpace = false;
  for (char32_t c : uni::toCodePoints(text)) {
    if (isSeparator(c)) {
      // A separator only requests a space, and the next kept character writes it. Leading and
      // trailing separators therefore leave nothing, and "  a \t b " becomes "a b".
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out.push_back(U' ');
    pendingSpace = false;
    out.push_back(c);
  }
  return uni::fromCodePoints(out);
}

bool isNotAlphanumeric(char32_t c) { return !uni::isAlphanumeric(c); }

std::string strippingCommentsAndTags(std::string_view text) {
  // Comments go first, so tags inside them disappear with them and are not counted as removed
  // tags. Both steps keep the line breaks of the text.
  return strippingRecognizedHtmlTags(strippingHtmlComments(text)).text;
}

// Decoded and normalised: the searchable form of a table fragment.
std::string searchableFragment(std::string_view text) { return normalizedSearchableText(decodingHtmlEntities(text)); }

bool startsOrEndsWithPipe(const uni::GraphemeMap& chars, bool& starts, bool& ends) {
  // A lone "|" sets both flags, so callers that cut off both ends must allow for a text of one
  // character.
  starts = chars.count() > 0 && chars.cluster(0) == "|";
  ends = chars.count() > 0 && chars.cluster(chars.count() - 1) == "|";
  return starts || ends;
}

// The dialect of every line of a text: that of the nearest detected table line at or before it,
// the first detected line's for lines before it, none when the text has no table line.
std::vector<std::optional<TableLineDialect>> lineDialects(const TableLineDetection& detection, std::size_t lineCount) {
  std::vector<std::optional<TableLineDialect>> dialects(lineCount);
  const auto& marks = detection.dialectsByLineIndex;
  if (marks.empty()) return dialects;
  std::optional<TableLineDialect> current = marks.begin()->second;
  for (std::size_t i = 0; i < lineCount; ++i) {
    if (const auto it = marks.find(i); it != marks.end()) current = it->second;
    dialects[i] = current;
  }
  return dialects;
}

}  // namespace

const std::set<std::string, std::less<>>& recognizedHtmlTagNames() {
  // Entries must be lower case, because strippingRecognizedHtmlTags lowercases a name before the
  // lookup. A tag whose name is not listed stays in the text as written.
  static const std::set<std::string, std::less<>> names{
      "a", "abbr", "address", "area", "article", "aside", "audio", "b", "base", "bdi", "bdo", "blockquote", "body", "br",
      "button", "canvas", "caption", "cite", "code", "col", "colgroup", "data", "datalist", "dd", "del", "details",
      "dfn", "dialog", "div", "dl", "dt", "em", "embed", "fieldset", "figcaption", "figure", "footer", "form", "h1",
      "h2", "h3", "h4", "h5", "h6", "head", "header", "hgroup", "hr", "html", "i", "iframe", "img", "input", "ins",
      "kbd", "label", "legend", "li", "link", "main", "map", "mark", "menu", "meta", "meter", "nav", "noscript",
      "object", "ol", "optgroup", "option", "output", "p", "picture", "pre", "progress", "q", "rp", "rt", "ruby", "s",
      "samp", "script", "search", "section", "select", "slot", "small", "source", "span", "strong", "style", "sub",
      "summary", "sup", "table", "tbody", "td", "template", "textarea", "tfoot", "th", "thead", "time", "title", "tr",
      "track", "u", "ul", "var", "video", "wbr", "acronym", "applet", "basefont", "bgsound", "big", "blink", "center",
      "content", "dir", "font", "frame", "frameset", "image", "keygen", "marquee", "menuitem", "nobr", "noembed",
      "noframes", "param", "plaintext", "rb", "rtc", "shadow", "spacer", "strike", "tt", "xmp", "bbox", "block", "cell",
      "column", "formula", "latex", "line", "markdown", "ocr", "page", "paragraph", "region", "row", "table-cell",
      "table_cell", "text", "svg", "g", "path", "rect", "circle", "ellipse", "polyline", "polygon", "math", "mi", "mn",
      "mo", "ms", "mtext", "mrow", "mfrac", "msqrt", "mroot", "msub", "msup", "msubsup", "munder", "mover",
      "munderover", "mtable", "mtr", "mtd", "semantics", "annotation", "annotation-xml"};
  return names;
}

std::string strippingHtmlComments(std::string_view text) {
  // "<!--" and "-->" are ASCII, so byte positions find exactly what UTF-16 positions would.
  constexpr std::string_view open = "<!--";
  constexpr std::string_view close = "-->";
  std::vector<std::string> out;
  bool insideComment = false;
  // Each input line yields one output line, even when a comment swallows it whole, so indices stay
  // aligned. Unlike the masking used for detection, the comment is cut out: "a<!--x-->b" becomes
  // "ab".
  for (const std::string& line : uni::normalizedLines(text)) {
    std::string kept;
    std::size_t position = 0;
    // A non-empty line leaves this loop only through a break. An empty line skips it and keeps the
    // comment state for the next line.
    while (!line.empty()) {
      if (insideComment) {
        const std::size_t found = line.find(close, position);
        if (found == std::string::npos) break;
        position = found + close.size();
        insideComment = false;
      } else {
        const std::size_t opening = line.find(open, position);
        if (opening == std::string::npos) {
          kept += std::string_view(line).substr(position);
          break;
        }
        kept += std::string_view(line).substr(position, opening - position);
        // Searching behind the opener keeps "<!-->" from closing itself.
        const std::size_t found = line.find(close, opening + open.size());
        if (found == std::string::npos) {
          insideComment = true;
          break;
        }
        position = found + close.size();
      }
    }
    out.push_back(std::move(kept));
  }
  return uni::joined(out, "\n");
}

HtmlTagStrippingResult strippingRecognizedHtmlTags(std::string_view text) {
  const uni::GraphemeMap chars(text);
  const std::size_t n = chars.count();
  HtmlTagStrippingResult result;
  std::string& out = result.text;
  std::size_t i = 0;
  // Takes the index by reference and moves it, so white space is accepted before and after the
  // slash, as in "< / td >".
  auto skipWhitespace = [&](std::size_t& j) {
    while (j < n && uni::isWhitespaceCharacter(chars.cluster(j))) ++j;
  };
  while (i < n) {
    if (chars.cluster(i) != "<") {
      out += chars.cluster(i);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    skipWhitespace(j);
    if (j < n && chars.cluster(j) == "/") ++j;
    skipWhitespace(j);
    // Only the "<" is written and the scan moves on by one character, so whatever follows is
    // looked at afresh and may start a tag itself.
    if (j >= n || !uni::isASCIILetter(chars.cluster(j))) {
      out += '<';
      ++i;
      continue;
    }
    const std::size_t nameBegin = j;
    ++j;
    while (j < n && isTagNameCharacter(chars.cluster(j))) ++j;
    const bool knownName = recognizedHtmlTagNames().contains(uni::asciiLowercased(chars.slice(nameBegin, j)));
    // The name scan stops at the first character that cannot belong to a name. For "<b:x>" that is
    // a colon, so the text is kept although "b" is a listed name.
    const bool nameEnds =
        j >= n || uni::isWhitespaceCharacter(chars.cluster(j)) || chars.cluster(j) == "/" || chars.cluster(j) == ">";
    if (!knownName || !nameEnds) {
      out += '<';
      ++i;
      continue;
    }
    // Find the tag's end; quoted attribute values may hold ">" and "<".
    std::string_view quote;
    std::size_t k = j;
    bool closed = false;
    bool abandoned = false;
    // A quote is closed only by the same character that opened it, so an apostrophe inside double
    // quotes changes nothing.
    for (; k < n; ++k) {
      const std::string_view c = chars.cluster(k);
      if (!quote.empty()) {
        if (c == quote) quote = {};
      } else if (c == "\"" || c == "'") {
        quote = c;
      } else if (c == ">") {
        closed = true;
        break;
      } else if (c == "<") {
        abandoned = true;
        break;
      }
    }
    // The space keeps neighbouring cells apart: "<td>a</td><td>b</td>" becomes " a  b ", and later
    // normalisation collapses the spaces.
    if (closed) {
      // Keep the tag's line breaks so that the text keeps its number of lines.
      out += ' ';
      for (char b : chars.slice(i + 1, k))
        if (b == '\n' || b == '\r') out += b;
      ++result.removedTagCount;
      i = k + 1;
    } else if (abandoned) {
      // Copies up to the new "<" and resumes there, so that one can still be a tag: "<b <i>x"
      // keeps "<b " and loses only "<i>". Since k is beyond i, the loop always advances.
      out += chars.slice(i, k);
      i = k;
    } else {
      // Neither ">" nor a bare "<" was found, possibly because a quote never closed. The whole
      // rest is copied as it stands and the scan ends.
      out += chars.slice(i, n);
      i = n;
    }
  }
  return result;
}

std::string normalizedSearchableText(std::string_view text) {
  // NFKC folds compatibility forms, such as full-width letters, into their ordinary ones. After
  // that, line breaks and runs of white space become single spaces.
  return joinedWords(uni::normalize(text, uni::NormalizationForm::nfkc), uni::isWhitespaceOrNewline);
}

std::string removingMarkdownCodeSpanDelimiters(std::string_view text) {
  const uni::GraphemeMap chars(text);
  std::string out;
  std::size_t i = 0;
  while (i < chars.count()) {
    const std::string_view c = chars.cluster(i);
    if (c == "\\") {
      // An escaped backtick opens nothing; the escape stays as written.
      out += chars.slice(i, std::min(i + 2, chars.count()));
      // The limit matters for a backslash at the very end, which has no character after it.
      i = std::min(i + 2, chars.count());
    } else if (c == "`") {
      const CharacterRange run = markdownBacktickRun(chars, i);
      if (const auto closing = matchingMarkdownCodeFence(chars, run)) {
        // Only the delimiters go and the content is copied unread, so a backslash inside a code
        // span stays. A run without a partner of equal length is kept as text.
        out += chars.slice(run.end, closing->begin);
        i = closing->end;
      } else {
        out += chars.slice(run.begin, run.end);
        i = run.end;
      }
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::string flattenedTableLine(std::string_view line, std::optional<TableLineDialect> dialect) {
  if (dialect == TableLineDialect::html) return searchableFragment(line);
  // This has to precede the cell split, because a divider also parses as a row and its hyphens
  // would end up in the text.
  if (isMarkdownTableDivider(line)) return {};
  if (const auto cells = markdownTableCells(line)) {
    std::vector<std::string> words;
    for (const std::string& cell : *cells) {
      std::string flat = searchableFragment(removingMarkdownCodeSpanDelimiters(cell));
      // Blank cells are dropped, so "| a | | b |" becomes "a b" with a single space.
      if (!flat.empty()) words.push_back(std::move(flat));
    }
    return uni::joined(words, " ");
  }
  const std::string_view trimmed = uni::trim(line, uni::isWhitespaceOrNewline);
  const uni::GraphemeMap chars(trimmed);
  bool starts = false;
  bool ends = false;
  if (startsOrEndsWithPipe(chars, starts, ends)) {
    const std::size_t begin = starts ? 1 : 0;
    // For a lone "|", begin is 1 and chars.count() - 1 is 0. Taking the larger value gives an
    // empty slice instead of a reversed range.
    const std::size_t end = std::max(begin, ends ? chars.count() - 1 : chars.count());
    return searchableFragment(removingMarkdownCodeSpanDelimiters(chars.slice(begin, end)));
  }
  return searchableFragment(line);
}

std::vector<std::string> sanitizingContiguousTableLineGroups(
    const std::vector<std::string>& lines, const std::map<std::size_t, TableLineDialect>& dialectsByLineIndex) {
  // Starts as a copy, so lines outside the groups, and groups whose line count changes, come back
  // unchanged.
  std::vector<std::string> result = lines;
  std::size_t i = 0;
  while (i < lines.size()) {
    const auto first = dialectsByLineIndex.find(i);
    if (first == dialectsByLineIndex.end()) {
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    // Lines of a group are cleaned together because a tag or comment may run over a line break. A
    // gap or a change of dialect ends the group, so an unclosed comment cannot reach beyond it.
    while (j < lines.size()) {
      const auto it = dialectsByLineIndex.find(j);
      if (it == dialectsByLineIndex.end() || it->second != first->second) break;
      ++j;
    }
    const std::vector<std::string> group(lines.begin() + static_cast<std::ptrdiff_t>(i),
                                         lines.begin() + static_cast<std::ptrdiff_t>(j));
    std::vector<std::string> cleaned = uni::normalizedLines(strippingCommentsAndTags(uni::joined(group, "\n")));
    // Results are written back by index, which is only valid if cleaning kept the number of lines.
    if (cleaned.size() == group.size())
      std::move(cleaned.begin(), cleaned.end(), result.begin() + static_cast<std::ptrdiff_t>(i));
    i = j;
  }
  return result;
}

std::string textFlatteningTableFormatting(std::string_view text) {
  const TableLineDetection detection = tableLineDetection(text);
  const auto& marks = detection.dialectsByLineIndex;
  // Without a table the text is returned exactly as it came, with its own line breaks and blank
  // lines.
  if (marks.empty()) return std::string(text);
  // tableLineDetection splits with the same function, so its indices fit these lines.
  const std::vector<std::string> lines = uni::normalizedLines(text);
  const std::vector<std::string> sanitized = sanitizingContiguousTableLineGroups(lines, marks);
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto it = marks.find(i);
    std::string line = it == marks.end() ? lines[i] : flattenedTableLine(sanitized[i], it->second);
    // Once the text has a table, blank lines are dropped everywhere, including those between
    // ordinary paragraphs.
    if (!uni::allOf(line, uni::isWhitespaceOrNewline)) kept.push_back(std::move(line));
  }
  return uni::joined(kept, "\n");
}

std::string tableComparisonText(std::string_view text) {
  // Reduces a text to lower-case words without punctuation, so that differences in markup and
  // spacing do not prevent a match: "Total: 1,200" becomes "total 1 200".
  const std::string searchable = normalizedSearchableText(decodingHtmlEntities(strippingCommentsAndTags(text)));
  const std::string lower = uni::toLower(uni::normalize(searchable, uni::NormalizationForm::nfkc));
  return joinedWords(lower, isNotAlphanumeric);
}

std::vector<ObservationPayload> observationsFlatteningTableFormatting(const std::vector<ObservationPayload>& observations,
                                                                      std::string_view sourceText) {
  const std::vector<std::string> sourceLines = uni::normalizedLines(sourceText);
  const TableLineDetection detection = tableLineDetection(sourceText);
  const auto& sourceMarks = detection.dialectsByLineIndex;
  const bool anyMarkedObservation =
      std::any_of(observations.begin(), observations.end(), [](const ObservationPayload& o) { return o.isTable == true; });
  // With no table in the source and no observation marked as one, there is nothing to flatten.
  if (sourceMarks.empty() && !anyMarkedObservation) return observations;

  const std::vector<std::string> sanitizedSource = sanitizingContiguousTableLineGroups(sourceLines, sourceMarks);
  const std::size_t sourceCount = sourceLines.size();
  // Comparison forms of the source lines, computed once each.
  std::vector<std::string> sanitizedSearchable(sourceCount);
  std::vector<std::string> rawSearchable(sourceCount);
  // Filled only for source lines that belong to a table, which limits the loose match below to
  // table lines.
  std::vector<std::optional<std::string>> sanitizedComparison(sourceCount);
  for (std::size_t t = 0; t < sourceCount; ++t) {
    sanitizedSearchable[t] = normalizedSearchableText(sanitizedSource[t]);
    rawSearchable[t] = normalizedSearchableText(sourceLines[t]);
    if (sourceMarks.contains(t)) sanitizedComparison[t] = tableComparisonText(sanitizedSource[t]);
  }

  // Raw lines of every observation, their dialects, and the lines with comments and tags removed
  // over the whole page (a tag may span two observations).
  std::vector<std::vector<std::string>> rawLines;
  std::vector<std::vector<std::optional<TableLineDialect>>> rawDialects;
  std::vector<std::string> allRaw;
  for (const ObservationPayload& o : observations) {
    rawLines.push_back(uni::normalizedLines(o.text));
    rawDialects.push_back(lineDialects(tableLineDetection(o.text), rawLines.back().size()));
    allRaw.insert(allRaw.end(), rawLines.back().begin(), rawLines.back().end());
  }
  std::vector<std::string> allStripped = uni::normalizedLines(strippingCommentsAndTags(uni::joined(allRaw, "\n")));
  // allStripped is read in step with the raw lines, so a different count would shift every later
  // line. The raw lines are the fallback.
  if (allStripped.size() != allRaw.size()) allStripped = allRaw;

  std::vector<ObservationPayload> result;
  // The first source line that may still be matched. It only moves forward, which keeps ordinary
  // lines in reading order.
  std::size_t cursor = 0;
  std::size_t strippedIndex = 0;
  for (std::size_t oi = 0; oi < observations.size(); ++oi) {
    const ObservationPayload& observation = observations[oi];
    const bool markedTable = observation.isTable == true;
    std::vector<std::string> newLines;
    for (std::size_t li = 0; li < rawLines[oi].size(); ++li) {
      const std::string& raw = rawLines[oi][li];
      // The index must advance once per raw line, so this stands before any continue.
      const std::string& stripped = allStripped[strippedIndex++];

      std::optional<std::size_t> match;
      if (!uni::allOf(stripped, uni::isWhitespaceOrNewline)) {
        // An exact match anywhere from the cursor on is preferred. The loose comparison runs only
        // if there is none.
        const std::string searchable = normalizedSearchableText(stripped);
        for (std::size_t t = cursor; t < sourceCount && !match; ++t)
          if (sanitizedSearchable[t] == searchable) match = t;
        if (!match) {
          const std::string comparison = tableComparisonText(stripped);
          std::string compact = comparison;
          std::erase(compact, ' ');
          // Containment works both ways, so "total" matches a source row "total 1 200" and a
          // longer line can match one cell. At least two characters are required because a single
          // one would be contained in almost any row.
          if (uni::graphemeCount(compact) >= 2) {
            for (std::size_t t = cursor; t < sourceCount && !match; ++t) {
              const auto& candidate = sanitizedComparison[t];
              if (candidate && !candidate->empty() &&
                  (candidate->find(comparison) != std::string::npos || comparison.find(*candidate) != std::string::npos))
                match = t;
            }
          }
        }
      } else {
        // A line with only tags or comments is blank once stripped and would equal any other blank
        // line. Comparing raw forms lets a line like "<tr>" find its own source line.
        const std::string searchable = normalizedSearchableText(raw);
        for (std::size_t t = cursor; t < sourceCount && !match; ++t)
          if (rawSearchable[t] == searchable) match = t;
      }

      bool tableSourceLine = false;
      if (match) {
        tableSourceLine = sourceMarks.contains(*match);
        // Several observation lines may match lines of one table, so a table match keeps the cursor.
        if (!tableSourceLine) cursor = *match + 1;
      }

      // The source's verdict comes first, then the detection on the observation's own text if it
      // is marked as a table, and finally the shape of the raw line. The dialect is used only if
      // the line is flattened below.
      std::optional<TableLineDialect> dialect;
      if (tableSourceLine) {
        dialect = sourceMarks.at(*match);
      } else if (markedTable && rawDialects[oi][li]) {
        dialect = rawDialects[oi][li];
      } else {
        const uni::GraphemeMap chars(uni::trim(raw, uni::isWhitespaceOrNewline));
        bool starts = false;
        bool ends = false;
        startsOrEndsWithPipe(chars, starts, ends);
        if (starts && ends && markdownTableCells(raw)) {
          dialect = TableLineDialect::markdown;
        } else if (strippingRecognizedHtmlTags(strippingHtmlComments(raw)).removedTagCount > 0) {
          dialect = TableLineDialect::html;
        }
      }

      if (markedTable || tableSourceLine) {
        // Lines that held only markup vanish, while lines outside tables are kept raw, blank ones
        // included.
        if (uni::allOf(stripped, uni::isWhitespaceOrNewline)) continue;
        std::string flat = flattenedTableLine(stripped, dialect);
        if (!uni::allOf(flat, uni::isWhitespaceOrNewline)) newLines.push_back(std::move(flat));
      } else {
        newLines.push_back(raw);
      }
    }
    std::string text = uni::joined(newLines, "\n");
    // An observation with no text left is omitted, so the result can be shorter than the input and
    // its indices need not correspond.
    if (text.empty()) continue;
    // Copying the observation carries over its other fields, and only the text is replaced.
    ObservationPayload flattened = observation;
    flattened.text = std::move(text);
    result.push_back(std::move(flattened));
  }
  return result;
}

}  // namespace zyvocr
