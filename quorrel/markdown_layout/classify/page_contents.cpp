#include "quorrel/markdown_layout/classify/page_contents.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "base/numeric/numeric.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/classify/page.h"
#include "quorrel/markdown_layout/cross_region/cross_region.h"
#include "quorrel/markdown_layout/headings/page_turn.h"
#include "quorrel/markdown_layout/headings/text_tests.h"
#include "quorrel/markdown_layout/lists/markers.h"

namespace quorrel::markdown_layout::classify {
namespace {

namespace numeric = zyvocr::base::numeric;
namespace unicode = zyvocr::base::unicode;

constexpr std::size_t kLongestLineBeforeTitle = 40;  // a longer line first means body text
constexpr std::size_t kProseLineChars = 80;
constexpr float kLeaderShare = 0.3f;  // below this share of letters a long line is leaders and numbers
constexpr int kProseLinesAfterTitle = 3;
// Pages whose entries say they are contents pages have at least this share of entry lines: a
// quarter allows for titles wrapped over two or three lines; the prose pages of bench/markdown's
// generated manual, whose lines end in "600" now and then, have 8 in 100.
constexpr float kLeastEntryShare = 0.25f;
constexpr std::size_t kMostPageDigits = 4;
constexpr std::size_t kMostRomanLetters = 6;
// Pieces of one row have vertical centres within this share of the lower piece's height
// (review/markdown/toc.pdf: a title and its page number 0.01 points apart).
constexpr float kSameRow = 0.5f;

bool is_leader(char32_t c) { return c == U'.' || c == U'\u2026' || c == U'\u00B7'; }
bool is_lower_roman(char32_t c) {
  return c == U'i' || c == U'v' || c == U'x' || c == U'l' || c == U'c' || c == U'd' || c == U'm';
}

float centre_of(const types::ProjectedLine& line) { return line.y + 0.5f * line.height; }

bool same_row(const types::ProjectedLine& a, const types::ProjectedLine& b) {
  const float height = std::fmax(std::fmin(a.height, b.height), 1.0f);
  return std::fabs(centre_of(a) - centre_of(b)) <= kSameRow * height;
}

bool has_letter(std::string_view text) {
  const std::u32string chars = unicode::toCodePoints(text);
  return std::any_of(chars.begin(), chars.end(), unicode::isAlphabetic);
}

// The share of letters among the text's characters; 0 for an empty text.
float letter_share(std::string_view text) {
  std::size_t letters = 0;
  std::size_t all = 0;
  for (std::size_t at = 0; at < text.size();) {
    const auto c = unicode::decodeUTF8(text, at);
    ++all;
    if (c && unicode::isAlphabetic(*c)) ++letters;
  }
  return all == 0 ? 0.0f : static_cast<float>(letters) / static_cast<float>(all);
}

}  // namespace

bool ends_in_page_number(std::string_view text) {
  const std::u32string chars = unicode::toCodePoints(unicode::trimWhiteSpace(text));
  std::size_t digits = 0;
  while (digits < chars.size() && chars[chars.size() - 1 - digits] >= U'0' && chars[chars.size() - 1 - digits] <= U'9') {
    ++digits;
  }
  std::size_t number = digits;
  if (digits == 0) {
    while (number < chars.size() && is_lower_roman(chars[chars.size() - 1 - number])) ++number;
    if (number == 0 || number > kMostRomanLetters) return false;
  } else if (digits > kMostPageDigits) {
    return false;
  }
  std::size_t at = chars.size() - number;
  bool space = false;
  std::size_t leaders = 0;
  while (at > 0 && (unicode::isWhiteSpace(chars[at - 1]) || is_leader(chars[at - 1]))) {
    --at;
    if (is_leader(chars[at])) {
      ++leaders;
    } else {
      space = true;
    }
  }
  // A Roman numeral is a page number after leaders, or after white space when it is one in its
  // standard form: a title may end in a word of those letters ('Roman civil').
  const bool roman_alone = digits == 0 && space &&
                           lists::is_standard_roman(unicode::fromCodePoints(chars.substr(chars.size() - number)));
  const bool set_off = digits > 0 ? space || leaders >= 2 : leaders >= 2 || roman_alone;
  return set_off && std::any_of(chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(at), unicode::isAlphabetic);
}

std::vector<types::ProjectedLine> contents_rows(std::vector<types::ProjectedLine> lines) {
  std::vector<bool> taken(lines.size(), false);
  std::vector<types::ProjectedLine> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (taken[i]) continue;
    std::vector<std::size_t> row{i};
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      if (!taken[j] && same_row(lines[i], lines[j])) row.push_back(j);
    }
    std::stable_sort(row.begin() + 1, row.end(), [&](std::size_t a, std::size_t b) {
      return numeric::totalOrderLess(lines[a].x, lines[b].x);
    });
    cross_region::Cluster cluster;
    cluster.left.push_back(std::cref(lines[i]));
    float right = lines[i].x + lines[i].width;
    std::string text = lines[i].text;
    for (std::size_t k = 1; k < row.size() && !ends_in_page_number(text); ++k) {
      const types::ProjectedLine& piece = lines[row[k]];
      if (!(piece.x >= right)) continue;  // not to the right of the row so far
      // After a title only its leaders and page number join: words there are another column's.
      if (has_letter(piece.text) && has_letter(text)) break;
      cluster.left.push_back(std::cref(piece));
      taken[row[k]] = true;
      right = piece.x + piece.width;
      text.append(" ").append(piece.text);
    }
    out.push_back(cluster.left.size() == 1 ? lines[i] : cross_region::fuse_cluster(cluster, lines[i].region_path));
  }
  return out;
}

bool is_contents_page(const types::ParsedPage& page) {
  const bool sideways = headings::page_reads_sideways(page);
  if (headings::page_is_toc(page)) {
    // Entries make up much of a contents page; prose lines that happen to end in a number ("at
    // 600") are a few among many.
    std::size_t lines = 0;
    std::size_t entries = 0;
    for (const types::ProjectedLine& line : page.projected_lines) {
      const std::string_view text = unicode::trimWhiteSpace(line.text);
      if (text.empty() || !headings::reads_upright(line, sideways)) continue;
      ++lines;
      if (ends_in_page_number(text)) ++entries;
    }
    if (static_cast<float>(entries) >= kLeastEntryShare * static_cast<float>(lines)) return true;
  }
  bool titled = false;
  int prose = 0;
  for (const types::ProjectedLine& line : page.projected_lines) {
    if (!headings::reads_upright(line, sideways)) continue;
    const std::string_view text = unicode::trimWhiteSpace(line.text);
    if (text.empty()) continue;
    const std::size_t chars = unicode::codePointCount(text);
    if (!titled) {
      if (headings::is_toc_title(text)) {
        titled = true;
      } else if (chars > kLongestLineBeforeTitle) {
        return false;
      }
      continue;
    }
    if (chars < kProseLineChars || letter_share(text) < kLeaderShare) continue;
    if (++prose == kProseLinesAfterTitle) return false;
  }
  return titled;
}

}  // namespace quorrel::markdown_layout::classify
