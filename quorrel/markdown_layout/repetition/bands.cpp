#include "quorrel/markdown_layout/repetition/bands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/numeric/numeric.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/repetition/patterns.h"

namespace quorrel::markdown_layout::repetition {

namespace numeric = zyvocr::base::numeric;
namespace unicode = zyvocr::base::unicode;

namespace {

bool in_header_band(const types::ProjectedLine& line, float page_height) { return line.y <= 0.12f * page_height; }

bool in_footer_band(const types::ProjectedLine& line, float page_height) {
  return line.y + line.height >= 0.88f * page_height;
}

struct Occurrences {
  std::unordered_set<std::uint32_t> pages;
  bool chrome = false;
};

using Band = std::unordered_map<std::string, Occurrences>;

void note(Band& band, const std::string& key, std::uint32_t page_num, bool chrome) {
  Occurrences& entry = band[key];
  entry.pages.insert(page_num);
  entry.chrome = entry.chrome || chrome;
}

// The band's keys on enough pages; when four or more of them are plain texts, only the chrome ones.
void keep_repeated(const Band& band, std::size_t threshold, HeaderFooterSet& out) {
  std::size_t plain = 0;
  for (const auto& [key, entry] : band) {
    if (entry.pages.size() >= threshold && !entry.chrome) ++plain;
  }
  for (const auto& [key, entry] : band) {
    if (entry.pages.size() >= threshold && (plain < 4 || entry.chrome)) out.insert(key);
  }
}

}  // namespace

HeaderFooterSet compute_header_footer_set(std::span<const types::ParsedPage> pages) {
  HeaderFooterSet result;
  if (pages.size() < 2) return result;
  Band headers;
  Band footers;
  for (const types::ParsedPage& page : pages) {
    for (const types::ProjectedLine& line : page.projected_lines) {
      // Only lines in a band can repeat as headers or footers: body lines skip the key work.
      const bool header = in_header_band(line, page.height);
      const bool footer = in_footer_band(line, page.height);
      if (!header && !footer) continue;
      const std::string_view trimmed = unicode::trimWhiteSpace(line.text);
      if (trimmed.empty()) continue;
      const std::string key = normalize_for_repetition(trimmed);
      if (key.empty()) continue;
      const bool chrome = matches_chrome_pattern(trimmed);
      if (header) note(headers, key, page.pageNum, chrome);
      if (footer) note(footers, key, page.pageNum, chrome);
    }
  }
  const auto half = numeric::saturatingCast<std::size_t>(std::ceil(static_cast<float>(pages.size()) * 0.5f));
  const std::size_t threshold = std::max<std::size_t>(2, half);
  keep_repeated(headers, threshold, result);
  keep_repeated(footers, threshold, result);
  return result;
}

bool is_header_or_footer(const types::ProjectedLine& line, const types::ParsedPage& page, const HeaderFooterSet& set) {
  if (set.empty()) return false;
  if (!in_header_band(line, page.height) && !in_footer_band(line, page.height)) return false;
  return set.contains(normalize_for_repetition(unicode::trimWhiteSpace(line.text)));
}

std::unordered_set<std::size_t> detect_single_page_chrome(const types::ParsedPage& page, float min_gap) {
  std::unordered_set<std::size_t> result;
  const std::vector<types::ProjectedLine>& lines = page.projected_lines;
  const float height = page.height;
  if (lines.empty() || !(height > 0)) return result;

  std::vector<float> tops;
  std::vector<float> bottoms;
  std::vector<bool> chrome;
  for (const types::ProjectedLine& line : lines) {
    tops.push_back(line.y);
    bottoms.push_back(line.y + line.height);
    chrome.push_back(matches_chrome_pattern(line.text));
  }

  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view trimmed = unicode::trimWhiteSpace(lines[i].text);
    if (trimmed.empty()) continue;
    const bool header = bottoms[i] <= 0.15f * height;
    if (!header && !(tops[i] >= 0.85f * height)) continue;
    // The distance to the nearest line that is no chrome on the side facing the page's body.
    std::optional<float> gap;
    for (std::size_t j = 0; j < lines.size(); ++j) {
      if (j == i || chrome[j]) continue;
      const bool far_side = header ? tops[j] > bottoms[i] : bottoms[j] < tops[i];
      if (!far_side) continue;
      const float distance = header ? tops[j] - bottoms[i] : tops[i] - bottoms[j];
      gap = gap ? std::fmin(*gap, distance) : distance;
    }
    const float required = min_gap > 0 ? min_gap : std::fmax(lines[i].height, 1.0f);
    if (gap && *gap < required) continue;
    if (chrome[i] && unicode::codePointCount(trimmed) <= 200) result.insert(i);
  }
  return result;
}

}  // namespace quorrel::markdown_layout::repetition
