/*
 * Compares two texts as bags of words, to tell how many words of the first are still in the
 * second. On the PDF side, pdftotext's output is cut into pages, stripped of running lines and
 * counted; on the Markdown side, the steps are markdownToHtml, htmlText and countWords. Both sides
 * end in countWords, so case and word boundaries are treated alike before wordsKept matches them.
 */
#include "tests/support/words_kept.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <set>

#include "base/process/process.h"
#include "base/unicode/case.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"

namespace zyvocr::testing {
namespace {

namespace unicode = base::unicode;

constexpr std::chrono::seconds kToolTimeout{60};
// How many lines at each end of a page may be running headers and footers.
constexpr std::size_t kEdgeLines = 3;

// args leaves out the program, whose path is put in front here. A program that is not found and
// one that exits with an error both give nothing, so a caller cannot tell them apart.
std::optional<std::string> runTool(std::string_view name, std::vector<std::string> args,
                                   std::optional<std::string> input = std::nullopt) {
  const auto program = base::process::findProgram(name);
  if (!program) return std::nullopt;
  args.insert(args.begin(), program->string());
  const base::process::Result result = base::process::executeAndWait(args, std::move(input), kToolTimeout);
  if (!result.status.success()) return std::nullopt;
  return result.stdoutBytes;
}

// Empty pieces are kept: "a\n" gives "a" and "", and an empty text gives one empty piece.
std::vector<std::string> splitOn(std::string_view text, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    out.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

// A line with its digit runs folded to "#", trimmed and lower-cased: what repeats on every page.
std::string chromeKey(std::string_view line) {
  const std::string lower = unicode::toLower(unicode::trimWhiteSpace(line));
  std::string out;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    const bool digit = lower[i] >= '0' && lower[i] <= '9';
    if (!digit) {
      out += lower[i];
    } else if (i == 0 || lower[i - 1] < '0' || lower[i - 1] > '9') {
      // Reached just for the first digit of a run, so "Page 9" and "Page 10" share the key "page
      // #".
      out += '#';
    }
  }
  return out;
}

bool isPageNumber(std::string_view key) {
  return key == "#" || key == "page #" || key == "# of #" || key == "page # of #";
}

// Drops a hyphen and the line break after it between two letters or numbers ("infor-\nmation").
std::string joinLineEndHyphens(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, 2, "-\n") == 0 && !out.empty()) {
      // The last character may take several bytes: step back over UTF-8 continuation bytes to its
      // first one, as from A9 to C3 for "é".
      std::size_t before = out.size() - 1;
      while (before > 0 && (static_cast<unsigned char>(out[before]) & 0xC0) == 0x80) --before;
      std::size_t at = before;
      const auto previous = unicode::decodeUTF8(out, at);
      std::size_t next = i + 2;
      while (next < text.size() && (text[next] == ' ' || text[next] == '\t' || text[next] == '\n')) ++next;
      std::size_t probe = next;
      const auto following = next < text.size() ? unicode::decodeUTF8(text, probe) : std::nullopt;
      // A hyphen stays when punctuation or the end of the text follows the break; then it is
      // copied below and the scan goes on with the line break.
      if (previous && following && unicode::isAlphanumeric(*previous) && unicode::isAlphanumeric(*following)) {
        i = next;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

// name comes without "&" and ";". "#233" and "#xE9" both give "é"; a name that is not in the table
// goes back out as it was written.
void appendEntity(std::string& out, std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kNamed = {
      {{"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}}};
  for (const auto& [entity, text] : kNamed) {
    if (name == entity) {
      out += text;
      return;
    }
  }
  if (name.size() > 1 && name.front() == '#') {
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
    // The number must use up all the digits: "#12a", "#x" and values over 32 bits stay as text.
    if (error == std::errc{} && end == digits.data() + digits.size()) {
      unicode::appendCodePoint(out, static_cast<char32_t>(value));
      return;
    }
  }
  out.append("&").append(name).append(";");
}

}  // namespace

WordCounts countWords(std::string_view text) {
  WordCounts out;
  const std::string lower = unicode::toLower(text);
  std::string word;
  std::size_t i = 0;
  while (i < lower.size()) {
    const std::size_t start = i;
    // Malformed UTF-8 ends a word just as punctuation does.
    const auto c = unicode::decodeUTF8(lower, i);
    if (c && unicode::isAlphanumeric(*c)) {
      word.append(lower, start, i - start);
    } else if (!word.empty()) {
      ++out[word];
      word.clear();
    }
  }
  if (!word.empty()) ++out[word];
  return out;
}

std::optional<WordCounts> pdftotextWords(const std::filesystem::path& pdf) {
  const auto text = runTool("pdftotext", {"-enc", "UTF-8", pdf.string(), "-"});
  if (!text) return std::nullopt;
  return pageTextWords(splitOn(*text, '\f'));
}

// Needs two passes, since a running line shows itself only by comparison: the first counts the
// pages that have each edge line, the second trims and collects.
WordCounts pageTextWords(const std::vector<std::string>& pageTexts) {
  std::vector<std::vector<std::string>> pages;
  for (const std::string& page : pageTexts) {
    std::vector<std::string> lines;
    for (std::string& line : splitOn(page, '\n')) {
      if (!unicode::trimWhiteSpace(line).empty()) lines.push_back(std::move(line));
    }
    if (!lines.empty()) pages.push_back(std::move(lines));
  }
  // A header or footer may take two of pdftotext's lines ("Audit Review" and "Issue 7").
  std::map<std::string, std::size_t> edges;
  for (const auto& page : pages) {
    // A set, so that a page adds at most 1 to a key: the line of a one-line page is both its top
    // and its bottom, yet must not look repeated.
    std::set<std::string> keys;
    for (std::size_t i = 0; i < std::min<std::size_t>(kEdgeLines, page.size()); ++i) {
      keys.insert(chromeKey(page[i]));
      keys.insert(chromeKey(page[page.size() - 1 - i]));
    }
    for (const std::string& key : keys) ++edges[key];
  }
  const auto repeated = [&](const std::string& line) { return pages.size() > 1 && edges[chromeKey(line)] >= 2; };
  std::string kept;
  for (const auto& page : pages) {
    // Trimming works inwards from both ends and stops at the first line that does not repeat, so
    // the same words in the middle of a page stay.
    auto first = page.begin();
    auto last = page.end();
    while (first != last && repeated(*first)) ++first;
    while (first != last && repeated(*(last - 1))) --last;
    // A producer may write its page-number footer anywhere in the content.
    for (auto it = first; it != last; ++it) {
      if (!isPageNumber(chromeKey(*it))) kept.append(*it).append("\n");
    }
  }
  // Joining comes after trimming and over all pages at once, so a word broken by a page break
  // becomes whole when the footer and header between its halves are gone.
  return countWords(joinLineEndHyphens(kept));
}

std::optional<std::string> markdownToHtml(std::string_view markdown) {
  return runTool("cmark-gfm", {"-e", "table", "-e", "strikethrough", "--unsafe"}, std::string(markdown));
}

// Tags leave no space behind: "<b>in</b>put" gives "input", so markup inside a word does not split
// it. Neighbouring table cells stay apart only through white space in the HTML itself.
std::string htmlText(std::string_view html) {
  std::string out;
  // The numbers a viewer puts before the items of each open ordered list; 0 for a bullet list.
  std::vector<long> lists;
  std::size_t i = 0;
  while (i < html.size()) {
    if (html[i] == '<') {
      const std::size_t end = html.find('>', i);
      if (end == std::string_view::npos) break;
      const std::string_view tag = html.substr(i + 1, end - i - 1);
      if (tag.starts_with("ol")) {
        long start = 1;
        if (const auto at = tag.find("start=\""); at != std::string_view::npos) {
          std::from_chars(tag.data() + at + 7, tag.data() + tag.size(), start);
        }
        lists.push_back(start);
      } else if (tag == "ul") {
        lists.push_back(0);
      } else if ((tag == "/ol" || tag == "/ul") && !lists.empty()) {
        lists.pop_back();
      } else if ((tag == "li" || tag.starts_with("li ")) && !lists.empty() && lists.back() > 0) {
        // back() is the innermost open list, so a nested bullet list leaves the outer count alone:
        // after item 2 with bullets inside it, the next item gets "3. ".
        out += std::to_string(lists.back()++) + ". ";
      }
      i = end + 1;
    } else if (html[i] == '&') {
      const std::size_t end = html.find(';', i);
      // An "&" with no ";" in the next ten characters is plain text. Just the "&" is copied, so a
      // tag soon after it is still seen.
      if (end == std::string_view::npos || end - i > 10) {
        out += html[i++];
        continue;
      }
      appendEntity(out, html.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      out += html[i++];
    }
  }
  return out;
}

int countTags(std::string_view html, std::string_view tag) {
  int n = 0;
  const std::string open = "<" + std::string(tag);
  for (auto at = html.find(open); at != std::string_view::npos; at = html.find(open, at + 1)) {
    // The character after the name decides, so "<thead>" does not count as "th".
    const std::size_t after = at + open.size();
    if (after < html.size() && (html[after] == '>' || html[after] == ' ')) ++n;
  }
  return n;
}

int countHeadings(std::string_view html) {
  int n = 0;
  for (const char* tag : {"h1", "h2", "h3", "h4", "h5", "h6"}) n += countTags(html, tag);
  return n;
}

WordsKept wordsKept(const WordCounts& reference, const WordCounts& got) {
  WordsKept out;
  for (const auto& [word, count] : reference) {
    out.total += count;
    const auto found = got.find(word);
    // Capped at the reference's count: for a word it has 3 times, 2 in got means 2 kept and 1
    // lost, while 5 in got means 3 kept.
    const std::size_t present = found == got.end() ? 0 : std::min(count, found->second);
    out.kept += present;
    if (present < count) out.lost[word] = count - present;
  }
  return out;
}

std::string describe(const WordCounts& words) {
  std::string out;
  for (const auto& [word, count] : words) {
    if (!out.empty()) out += ' ';
    out += word;
    if (count > 1) out += "\u00D7" + std::to_string(count);
  }
  return out;
}

}  // namespace zyvocr::testing
