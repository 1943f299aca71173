#include "quorrel/markdown_layout/headings/body_size.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/numeric/numeric.h"
#include "base/trace/format.h"
#include "base/trace/switches.h"
#include "base/unicode/case.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/headings/page_turn.h"
#include "quorrel/markdown_layout/headings/text_tests.h"
#include "quorrel/markdown_layout/paragraphs/collapse_whitespace.h"

namespace quorrel::markdown_layout::headings {

namespace numeric = zyvocr::base::numeric;
namespace trace = zyvocr::base::trace;
namespace unicode = zyvocr::base::unicode;

namespace {

// Points within which a line's size takes a mapped heading size: the sizes of one heading style
// drift by a few tenths between the lines a producer sets.
constexpr float kSizeTolerance = 0.6f;

// Groups kept in the order they were first seen, so that the trace lists equal weights the same
// way on every run.
template <typename Value>
class SizeGroups {
 public:
  Value& at(std::uint32_t key, float size) {
    const auto [it, added] = index_.try_emplace(key, groups_.size());
    if (added) groups_.push_back({size, Value{}});
    return groups_[it->second].second;
  }
  const std::vector<std::pair<float, Value>>& groups() const { return groups_; }

 private:
  std::unordered_map<std::uint32_t, std::size_t> index_;
  std::vector<std::pair<float, Value>> groups_;
};

void trace_body_size(float body, std::vector<std::pair<float, std::uint64_t>> weights) {
  std::stable_sort(weights.begin(), weights.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (weights.size() > 6) weights.resize(6);
  std::string out = "[MD body-size] body=" + trace::fixed(body, 2) + " top weights=[";
  for (std::size_t i = 0; i < weights.size(); ++i) {
    if (i > 0) out += ", ";
    out += "(" + trace::debugNumber(weights[i].first) + ", " + std::to_string(weights[i].second) + ")";
  }
  out += "]\n";
  trace::writeTraceLine(out);
}

struct HeadingStats {
  std::uint32_t lines = 0;
  std::uint32_t chars = 0;
  std::uint32_t letters = 0;
  std::uint32_t numbered = 0;  // lines that are numbered titles
};

bool heading_candidate(const types::ProjectedLine& line, bool sideways_page, float body_size) {
  if (!reads_upright(line, sideways_page) || line.figure_text || is_caption_line(line.text)) return false;
  const float margin = line.size_estimated ? 1.5f : 0.5f;
  return line_size(line) > body_size + margin;
}

// A heading size carries words: ten visible characters at least, half of them letters, and lines
// that average a short word at least (marks, initials and numbers set large are shorter) and no
// more than a paragraph line. One-word titles ("Method", "Scope") make a heading size as well as
// numbered ones ("1.2 Method") do; a size set only for numbered titles needs no ten characters (a
// lone "1 Formulas" in f2-math.pdf, "1 First").
constexpr std::uint32_t kLeastChars = 10;
constexpr float kLeastLetterShare = 0.5f;
constexpr float kLeastCharsPerLine = 5.0f;  // samples/sample.pdf: "Findings", "Method" and the like
constexpr float kMostCharsPerLine = 200.0f;

// A section number with a digit, then a word of two letters or more: "1 Formulas", "2.3 Scope",
// "A.1 Proof".
bool is_numbered_title(std::string_view text) {
  const std::string_view t = unicode::trimWhiteSpace(text);
  std::size_t end = 0;
  while (end < t.size()) {
    std::size_t next = end;
    const std::optional<char32_t> c = unicode::decodeUTF8(t, next);
    if (c && unicode::isWhiteSpace(*c)) break;
    end = next;
  }
  const std::string_view number = t.substr(0, end);
  const std::string_view rest = unicode::trimWhiteSpace(t.substr(end));
  if (number.find_first_of("0123456789") == std::string_view::npos || !is_section_number_prefix(number)) return false;
  std::size_t at = 0;
  const std::optional<char32_t> first = unicode::decodeUTF8(rest, at);
  if (!first || !unicode::isAlphabetic(*first)) return false;
  return unicode::anyOf(rest.substr(at), unicode::isAlphabetic);
}

bool qualifies(const HeadingStats& stats) {
  if (stats.chars < kLeastChars && !(stats.lines > 0 && stats.numbered == stats.lines)) return false;
  const float letter_share = static_cast<float>(stats.letters) / static_cast<float>(stats.chars);
  const float per_line = static_cast<float>(stats.chars) / static_cast<float>(std::max<std::uint32_t>(stats.lines, 1));
  return letter_share >= kLeastLetterShare && per_line >= kLeastCharsPerLine && per_line <= kMostCharsPerLine;
}

}  // namespace

std::optional<std::uint8_t> mapped_heading_level(std::span<const HeadingSize> heading_map, float size) {
  const auto entry = std::find_if(heading_map.begin(), heading_map.end(),
                                  [&](const HeadingSize& h) { return std::fabs(h.size - size) < kSizeTolerance; });
  if (entry == heading_map.end()) return std::nullopt;
  return entry->level;
}

std::uint32_t size_key(float size) { return numeric::roundedSaturatingCast<std::uint32_t>(size * 100.0f); }

float compute_body_size(const PageSource& pages) {
  SizeGroups<std::uint64_t> weights;
  pages.for_each([&](const types::ParsedPage& page) {
    const bool sideways = page_reads_sideways(page);
    for (const types::ProjectedLine& line : page.projected_lines) {
      if (!reads_upright(line, sideways)) continue;
      const float size = line_size(line);
      if (!(size > 0)) continue;
      weights.at(size_key(size), size) += std::max<std::uint64_t>(unicode::codePointCount(line.text), 1);
    }
  });
  float body = 0;
  if (!weights.groups().empty()) {
    std::uint64_t top = 0;
    for (const auto& [size, weight] : weights.groups()) top = std::max(top, weight);
    const auto threshold = numeric::saturatingCast<std::uint64_t>(static_cast<float>(top) * 0.5f);
    for (const auto& [size, weight] : weights.groups()) {
      if (weight >= threshold) body = std::fmax(body, size);
    }
  }
  if (trace::switchIsSet("QUORREL_DEBUG_MD")) trace_body_size(body, weights.groups());
  return body;
}

HeadingMap build_heading_map(const PageSource& pages, float body_size) {
  std::unordered_map<std::string, std::uint32_t> repeats;
  std::vector<bool> sideways;
  pages.for_each([&](const types::ParsedPage& page) {
    sideways.push_back(page_reads_sideways(page));
    for (const types::ProjectedLine& line : page.projected_lines) {
      if (heading_candidate(line, sideways.back(), body_size)) ++repeats[normalize_repeat_key(line.text)];
    }
  });

  SizeGroups<HeadingStats> stats;
  std::size_t p = 0;
  pages.for_each([&](const types::ParsedPage& page) {
    for (const types::ProjectedLine& line : page.projected_lines) {
      if (!heading_candidate(line, sideways[p], body_size) || repeats[normalize_repeat_key(line.text)] >= 3) continue;
      const float size = line_size(line);
      HeadingStats& group = stats.at(size_key(size), size);
      ++group.lines;
      if (is_numbered_title(line.text)) ++group.numbered;
      for (std::size_t i = 0; i < line.text.size();) {
        const std::optional<char32_t> c = unicode::decodeUTF8(line.text, i);
        if (c && unicode::isWhiteSpace(*c)) continue;
        ++group.chars;
        if (c && unicode::isAlphabetic(*c)) ++group.letters;
      }
    }
    ++p;
  });

  std::vector<float> sizes;
  for (const auto& [size, group] : stats.groups()) {
    if (qualifies(group)) sizes.push_back(size);
  }
  std::stable_sort(sizes.begin(), sizes.end(), [](float a, float b) { return numeric::totalOrderLess(b, a); });
  if (sizes.size() > 6) sizes.resize(6);
  HeadingMap map;
  for (std::size_t i = 0; i < sizes.size(); ++i) map.push_back({sizes[i], static_cast<std::uint8_t>(i + 1)});
  return map;
}

std::string normalize_repeat_key(std::string_view text) {
  return unicode::toLower(paragraphs::collapse_whitespace(text));
}

}  // namespace quorrel::markdown_layout::headings
