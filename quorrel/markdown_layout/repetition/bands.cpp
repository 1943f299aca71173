#include "quorrel/markdown_layout/repetition/bands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/numeric/numeric.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/repetition/patterns.h"
#include "quorrel/markdown_layout/repetition/repeats.h"
#include "quorrel/markdown_layout/repetition/table_rows.h"

namespace quorrel::markdown_layout::repetition {

namespace numeric = zyvocr::base::numeric;
namespace unicode = zyvocr::base::unicode;

namespace {

// A zone with this many running texts that do not read like chrome holds table rows or
// repeated body text rather than headers: only its chrome-looking texts count.
constexpr std::size_t kPlainTextsOfABodyZone = 4;
// Single-page chrome lies in the top or bottom 15% of the page.
constexpr float kSinglePageChromeShare = 0.15f;
constexpr std::size_t kMaxChromeChars = 200;

enum class Zone { Header, Footer };

struct KeyLines {
  std::vector<ZoneLine> lines;
  bool chrome = false;  // one of its lines reads like chrome
};

// Ordered, so that the result does not hang on hash order anywhere.
using ZoneKeys = std::map<std::pair<Zone, std::string>, KeyLines>;

ZoneKeys zone_lines(const headings::PageSource& pages, std::span<const headings::HeadingSize> heading_map) {
  ZoneKeys keys;
  pages.for_each([&](const types::ParsedPage& page) {
    if (!(page.height > 0)) return;
    for (const types::ProjectedLine& line : page.projected_lines) {
      // Only lines in a zone can run as headers or footers: body lines skip the key work.
      const bool header = in_header_zone(line, page.height);
      const bool footer = in_footer_zone(line, page.height);
      if (!header && !footer) continue;
      const std::string_view trimmed = unicode::trimWhiteSpace(line.text);
      if (trimmed.empty()) continue;
      ZoneLine zone_line;
      zone_line.page_num = page.pageNum;
      zone_line.text = headings::normalize_repeat_key(trimmed);
      const std::string key = fold_digit_runs(zone_line.text);
      if (key.empty()) continue;
      zone_line.height = line.height;
      zone_line.chrome = matches_chrome_pattern(trimmed);
      zone_line.heading_sized = headings::mapped_heading_level(heading_map, headings::line_size(line)).has_value();
      const auto note = [&](Zone zone, float edge_distance) {
        KeyLines& entry = keys[{zone, key}];
        entry.chrome = entry.chrome || zone_line.chrome;
        entry.lines.push_back(zone_line);
        entry.lines.back().edge_distance = edge_distance;
      };
      if (header) note(Zone::Header, line.y);
      if (footer) note(Zone::Footer, page.height - (line.y + line.height));
    }
  });
  return keys;
}

}  // namespace

HeaderFooterSet compute_header_footer_set(const headings::PageSource& pages,
                                          std::span<const headings::HeadingSize> heading_map) {
  HeaderFooterSet result;
  if (pages.size() < 2) return result;
  const auto half = numeric::saturatingCast<std::size_t>(std::ceil(static_cast<float>(pages.size()) * 0.5f));
  const std::size_t threshold = std::max<std::size_t>(2, half);

  ZoneKeys keys = zone_lines(pages, heading_map);
  std::erase_if(keys, [&](const auto& entry) { return running_page_count(entry.second.lines) < threshold; });
  HeaderFooterSet candidates;
  for (const auto& [zone_key, entry] : keys) candidates.insert(zone_key.second);
  if (candidates.empty()) return result;

  // The pages on which each candidate does run: at the edge and apart from the body.
  std::unordered_map<std::string, std::size_t> running_pages;
  pages.for_each([&](const types::ParsedPage& page) {
    HeaderFooterSet on_page;
    for (const std::size_t i : running_lines(page, candidates)) {
      on_page.insert(normalize_for_repetition(unicode::trimWhiteSpace(page.projected_lines[i].text)));
    }
    for (const std::string& key : on_page) ++running_pages[key];
  });

  for (const Zone zone : {Zone::Header, Zone::Footer}) {
    std::vector<std::pair<std::string, bool>> running;
    for (const auto& [zone_key, entry] : keys) {
      if (zone_key.first == zone && running_pages[zone_key.second] >= threshold) {
        running.emplace_back(zone_key.second, entry.chrome);
      }
    }
    const auto plain = std::count_if(running.begin(), running.end(), [](const auto& r) { return !r.second; });
    for (const auto& [key, chrome] : running) {
      if (static_cast<std::size_t>(plain) < kPlainTextsOfABodyZone || chrome) result.insert(key);
    }
  }
  return result;
}

bool is_header_or_footer(const types::ProjectedLine& line, const types::ParsedPage& page, const HeaderFooterSet& set) {
  if (set.empty()) return false;
  const std::vector<types::ProjectedLine>& lines = page.projected_lines;
  const auto at = std::find_if(lines.begin(), lines.end(), [&](const types::ProjectedLine& l) { return &l == &line; });
  if (at == lines.end()) return false;
  return running_lines(page, set).contains(static_cast<std::size_t>(at - lines.begin()));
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
    if (trimmed.empty() || !chrome[i]) continue;
    const bool header = bottoms[i] <= kSinglePageChromeShare * height;
    if (!header && !(tops[i] >= (1.0f - kSinglePageChromeShare) * height)) continue;
    // The nearest line that is no chrome on the side facing the page's body (far side) and on the
    // side facing the page's edge (near side), and their distances.
    const auto nearest = [&](bool far_side) {
      std::optional<std::size_t> found;
      float gap = 0;
      for (std::size_t j = 0; j < lines.size(); ++j) {
        if (j == i || chrome[j]) continue;
        const bool below = tops[j] > bottoms[i];
        const bool above = bottoms[j] < tops[i];
        if (!(header == far_side ? below : above)) continue;
        const float distance = below ? tops[j] - bottoms[i] : tops[i] - bottoms[j];
        if (!found || distance < gap || std::isnan(gap)) {
          found = j;
          gap = distance;
        }
      }
      return std::pair{found, gap};
    };
    const auto [body, gap] = nearest(true);
    const float required = min_gap > 0 ? min_gap : std::fmax(lines[i].height, 1.0f);
    if (body && (gap < required || rows_of_one_table(lines[i], lines[*body]))) continue;
    // With text between it and the page's edge, the line is a banner only when it stands apart
    // from the body by more than from that text; one spaced like the lines around it is body text
    // (a line quoting a web address in markdown-injection.pdf).
    const auto [edge_text, edge_gap] = nearest(false);
    if (edge_text && body && !(gap >= edge_gap + required)) continue;
    if (unicode::codePointCount(trimmed) <= kMaxChromeChars) result.insert(i);
  }
  return result;
}

}  // namespace quorrel::markdown_layout::repetition
