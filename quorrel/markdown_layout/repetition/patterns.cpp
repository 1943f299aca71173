/*
 * Judges by wording alone whether a text reads like page chrome, and builds the key under which
 * repeated texts are compared. matches_chrome_pattern trims and lower-cases the text, then tries
 * one test after another until one accepts it. The tests with lower-case needles rely on that
 * lowered copy. Position on the page plays no part here; bands.cpp combines it with these answers.
 */
#include "quorrel/markdown_layout/repetition/patterns.h"

#include <cstddef>
#include <string>

#include "base/unicode/case.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/headings/body_size.h"

namespace quorrel::markdown_layout::repetition {

namespace unicode = zyvocr::base::unicode;

namespace {

// The public DOI resolver, as addresses in banners name it.
constexpr std::string_view kDoiHost = "doi.org";

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

// Bytes of a multi-byte UTF-8 character do not count, so an accented letter next to a word or year
// acts as a boundary.
bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// True for an empty text; the caller has already turned that away.
bool all_digits(std::string_view text) {
  for (const char c : text) {
    if (!is_digit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool is_dash(char32_t c) { return c == U'-' || c == U'\u2013' || c == U'\u2014'; }

bool web_or_notice(std::string_view lc) {
  // Both strings need names because the list below holds only views, which must not outlive them.
  const std::string doi_address = std::string(kDoiHost) + "/";
  const std::string dx_host = "dx." + std::string(kDoiHost);
  if (lc.starts_with("www.")) return true;
  for (const std::string_view needle :
       {std::string_view("http://"), std::string_view("https://"), std::string_view(" www."), std::string_view("doi:"),
        std::string_view(doi_address), std::string_view(dx_host), std::string_view("please cite this article"),
        std::string_view("contents lists available at"), std::string_view("available online at"),
        std::string_view("downloaded from")}) {
    if (lc.find(needle) != std::string_view::npos) return true;
  }
  return false;
}

bool copyright(std::string_view t, std::string_view lc) {
  return t.find("\u00a9") != std::string_view::npos || lc.find("copyright ") != std::string_view::npos ||
         lc.find("all rights reserved") != std::string_view::npos;
}

// "vol" after a non-alphanumeric byte (or at the start), then a space, comma or full stop, and a
// digit somewhere after those four bytes.
bool volume_line(std::string_view lc) {
  // The bound guarantees the byte after "vol" and at least one more in which to find a digit.
  for (std::size_t i = 0; i + 4 < lc.size(); ++i) {
    if (i > 0 && is_ascii_alnum(lc[i - 1])) continue;
    if (lc.substr(i, 3) != "vol") continue;
    const char after = lc[i + 3];
    if (after != ' ' && after != ',' && after != '.') continue;
    for (std::size_t j = i + 4; j < lc.size(); ++j) {
      if (is_digit(static_cast<unsigned char>(lc[j]))) return true;
    }
  }
  return false;
}

// "page" and a number, alone, with " of " and a count, or followed by a sign that sets it apart
// ("Page 3 - Annual report"). A number followed by a word is a title or a contents entry ("Page 2
// Heading.....2" in a table of contents), not chrome.
bool page_label(std::string_view lc) {
  if (!lc.starts_with("page ") || lc.size() <= 5 || !is_digit(static_cast<unsigned char>(lc[5]))) return false;
  std::size_t at = 5;
  while (at < lc.size() && is_digit(static_cast<unsigned char>(lc[at]))) ++at;
  std::string_view rest = lc.substr(at);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  if (rest.empty() || rest.starts_with("of ")) return true;
  // Four bytes hold the longest UTF-8 character, so the first one is whole; a later one may be
  // cut, but only the first is read.
  const std::u32string next = unicode::toCodePoints(rest.substr(0, 4));
  return !next.empty() && !unicode::isLetter(next.front()) && !is_digit(next.front());
}

}  // namespace

std::string normalize_for_repetition(std::string_view text) {
  // zone_lines in bands.cpp takes these two steps separately to keep the numbers as printed, and
  // its keys are matched with those made here, so both places must change together.
  return fold_digit_runs(headings::normalize_repeat_key(text));
}

std::string fold_digit_runs(std::string_view lowered) {
  std::string key;
  key.reserve(lowered.size());
  for (std::size_t i = 0; i < lowered.size(); ++i) {
    if (!is_digit(static_cast<unsigned char>(lowered[i]))) {
      key += lowered[i];
    } else if (i == 0 || !is_digit(static_cast<unsigned char>(lowered[i - 1]))) {
      key += '#';
    }
  }
  return key;
}

bool matches_chrome_pattern(std::string_view text) {
  const std::string_view t = unicode::trimWhiteSpace(text);
  if (t.empty()) return false;
  const std::string lc = unicode::toLower(t);
  if (web_or_notice(lc) || copyright(t, lc)) return true;
  if (page_label(lc)) return true;
  // "2019" passes as a bare number, "12345" does not.
  if (t.size() < 5 && all_digits(t)) return true;
  if (volume_line(lc)) return true;
  // A year or a range alone is common in body text, so both are required. The limit counts bytes,
  // not characters.
  return t.size() <= 120 && has_year(lc) && has_digit_range(t);
}

bool has_year(std::string_view text) {
  for (std::size_t i = 0; i + 4 <= text.size(); ++i) {
    const std::string_view century = text.substr(i, 2);
    if (century != "19" && century != "20") continue;
    if (!is_digit(static_cast<unsigned char>(text[i + 2])) || !is_digit(static_cast<unsigned char>(text[i + 3]))) {
      continue;
    }
    if (i > 0 && is_ascii_alnum(text[i - 1])) continue;
    // "2019-20" holds a year, since a dash may follow; "2019a" and "12019" do not.
    if (i + 4 < text.size() && is_ascii_alnum(text[i + 4])) continue;
    return true;
  }
  return false;
}

bool has_digit_range(std::string_view text) {
  const std::u32string chars = unicode::toCodePoints(text);
  const std::size_t n = chars.size();
  const auto run_end = [&](std::size_t from) {
    while (from < n && is_digit(chars[from])) ++from;
    return from;
  };
  const auto skip_spaces = [&](std::size_t from) {
    while (from < n && chars[from] == U' ') ++from;
    return from;
  };
  std::size_t i = 0;
  while (true) {
    while (i < n && !is_digit(chars[i])) ++i;
    const std::size_t first = i;
    const std::size_t first_end = run_end(first);
    // Also ends the scan when no digit is left, as first is then n. A number that closes the text
    // has no room for a dash.
    if (first_end >= n) return false;
    // Moving on before the tests below means each continue resumes after this number, so the loop
    // ends.
    i = first_end;
    std::size_t k = skip_spaces(first_end);
    if (k >= n || !is_dash(chars[k])) continue;
    k = skip_spaces(k + 1);
    if (k >= n || !is_digit(chars[k])) continue;
    const std::size_t second_end = run_end(k);
    // The length is tested first, which makes reading the second digit valid.
    const bool year_first = first_end - first == 4 && ((chars[first] == U'1' && chars[first + 1] == U'9') ||
                                                       (chars[first] == U'2' && chars[first + 1] == U'0'));
    // A year span such as '2019-20' is no range; scanning goes on after it.
    if (year_first && second_end - k <= 2) {
      // Resuming after the second number keeps the "20" of "2019-20-25" from opening a range
      // "20-25". In "2019-20; 112-130" the scan goes on to find 112-130, and "2019-2021" counts as
      // a range because its second number has four digits.
      i = second_end;
      continue;
    }
    return true;
  }
}

}  // namespace quorrel::markdown_layout::repetition
