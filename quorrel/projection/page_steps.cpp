/*
 * Prepares a page's item list, and later its lines, for placement on the grid. The item steps work
 * on the caller's vector in place: removing leaders changes which items count, and rounding
 * changes the widths and heights that the medians and the page-number test read, so the order of
 * the calls affects the results. The line steps look just at which lines are empty and produce
 * half-open index ranges. No state is kept between calls.
 */
#include "quorrel/projection/page_steps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "base/numeric/median.h"
#include "base/numeric/numeric.h"
#include "base/trace/format.h"
#include "base/trace/switches.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"

namespace quorrel::projection {
namespace {

namespace numeric = zyvocr::base::numeric;
namespace trace = zyvocr::base::trace;
namespace uni = zyvocr::base::unicode;
using types::ProjectedTextItem;

// More leaders than this (and more than kLeaderShare of the items) are page furniture of a table
// of contents, not text.
constexpr std::size_t kLeaderCount = 100;
constexpr double kLeaderShare = 0.05;

// A page number sits between kPageNumberLeftSlack left and kPageNumberRightSlack right of the
// page's middle, and is narrower than kPageNumberMaxWidth.
constexpr float kPageNumberLeftSlack = 5.0f;
constexpr float kPageNumberRightSlack = 20.0f;
constexpr float kPageNumberMaxWidth = 15.0f;

constexpr float kMinLineTolerance = 5.0f;

bool is_leader_character(char32_t c) { return c == U'.' || c == U'\u00B7' || c == U'\u2022'; }

bool is_dot_leader(const ProjectedTextItem& item) {
  // An empty text has no character that could fail the test, so it is ruled out first.
  return !item.item.text.empty() && uni::allOf(item.item.text, is_leader_character);
}

// One or two ASCII digits, then optionally one capital O.
bool looks_like_page_number(std::string_view text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  // "7", "12" and "12O" pass; "O" has no leading digit, "123" has three, and "1O2" leaves "O2" as
  // its rest.
  if (digits < 1 || digits > 2) return false;
  const std::string_view rest = text.substr(digits);
  return rest.empty() || rest == "O";
}

// Another item on the same line whose gap to `item`, on either side, lies between -0.5 and a
// quarter of the item's height.
bool has_neighbour_beside(const std::vector<ProjectedTextItem>& items, std::size_t at) {
  const types::TextItem& item = items[at].item;
  const float max_gap = 0.25f * item.height;
  // The small negative bound lets boxes that overlap by up to half a unit still count as touching.
  const auto gap_fits = [max_gap](float gap) { return gap >= -0.5f && gap <= max_gap; };
  for (std::size_t j = 0; j < items.size(); ++j) {
    if (j == at) continue;
    const types::TextItem& other = items[j].item;
    // Written as a negated comparison so that a NaN coordinate skips the pair instead of making a
    // neighbour.
    if (!(std::fabs(other.y - item.y) <= 0.5f * item.height)) continue;
    // With a height of 12 the largest gap is 3: an item ending at x 310 has a neighbour in one
    // starting at 313, but not in one starting at 314.
    if (gap_fits(other.x - (item.x + item.width)) || gap_fits(item.x - (other.x + other.width))) return true;
  }
  return false;
}

}  // namespace

void remove_dot_leaders(std::vector<ProjectedTextItem>& items) {
  const auto leaders = static_cast<std::size_t>(std::count_if(items.begin(), items.end(), is_dot_leader));
  // Both limits must be passed: 101 leaders go from a list of 1,000 items, where the share limit
  // is 50, but stay in one of 2,100, where it is 105.
  if (leaders > kLeaderCount && static_cast<double>(leaders) > kLeaderShare * static_cast<double>(items.size())) {
    std::erase_if(items, is_dot_leader);
  }
}

void round_item_sizes(std::vector<ProjectedTextItem>& items) {
  for (ProjectedTextItem& projected : items) {
    projected.item.width = std::round(projected.item.width);
    projected.item.height = std::round(projected.item.height);
  }
}

PageMedians page_medians(const std::vector<ProjectedTextItem>& items) {
  std::vector<float> character_widths;
  std::vector<float> heights;
  for (const ProjectedTextItem& projected : items) {
    const types::TextItem& item = projected.item;
    if (item.width > 0 && !item.text.empty()) {
      // Dividing by code points rather than bytes keeps multi-byte text from looking too narrow:
      // three characters stored in four bytes and 30 wide give 10, not 7.5.
      character_widths.push_back(item.width / static_cast<float>(uni::codePointCount(item.text)));
    }
    if (item.height > 0) heights.push_back(item.height);
  }
  PageMedians medians;
  // Only positive values were collected and the fallback is 1, which keeps zero out of both
  // medians; the width later serves as a divisor.
  medians.median_width = numeric::median(std::move(character_widths)).value_or(1.0f);
  medians.median_height = numeric::median(std::move(heights)).value_or(1.0f);
  // A median height of 14 gives a tolerance of 7, while 8 would give 4 and is raised to 5.
  medians.line_tolerance = std::fmax(0.5f * medians.median_height, kMinLineTolerance);
  return medians;
}

void mark_page_numbers(std::vector<ProjectedTextItem>& items, float page_width) {
  // The negated test also turns away a NaN width.
  if (!(page_width > 0)) return;
  const float middle = page_width / 2.0f;
  // Decide for every item first: marking never changes another item's outcome.
  std::vector<bool> marks(items.size(), false);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const types::TextItem& item = items[i].item;
    const float centre = item.x + 0.5f * item.width;
    // On a page 600 wide the centre must lie between 295 and 320, so an item at x 296 with width 8
    // qualifies by position. The neighbour scan walks the whole list and therefore comes last, run
    // just for items that pass the cheaper tests.
    marks[i] = centre > middle - kPageNumberLeftSlack && centre < middle + kPageNumberRightSlack &&
               looks_like_page_number(uni::trimWhiteSpace(item.text)) && item.width < kPageNumberMaxWidth &&
               !has_neighbour_beside(items, i);
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (marks[i]) items[i].is_page_number = true;
  }
}

std::vector<Block> split_into_blocks(const std::vector<Line>& lines) {
  std::vector<Block> blocks;
  bool open = false;
  std::size_t first = 0;
  std::size_t blank_run = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].empty()) {
      blank_run = 0;
      if (!open) {
        open = true;
        first = i;
      }
      continue;
    }
    ++blank_run;
    if (blank_run >= 2 && open) {
      blocks.push_back({first, i + 1});
      open = false;
    }
  }
  // A block still open here ended in at most one blank line, which it keeps.
  if (open) blocks.push_back({first, lines.size()});
  if (blocks.empty()) blocks.push_back({0, lines.size()});
  return blocks;
}

PageWidthMetrics page_width_metrics(float page_width) {
  PageWidthMetrics metrics;
  metrics.half_width = 0.5f * page_width;
  metrics.quarter_width = 0.25f * page_width;
  // A width of 600 gives 960. The saturating cast matters because a plain conversion of an
  // out-of-range float to an integer is undefined.
  metrics.key_threshold = numeric::roundedSaturatingCast<std::int32_t>(0.4f * page_width * 4.0f);
  metrics.tenth_width = 0.1f * page_width;
  return metrics;
}

std::string page_trace_text(const PageMedians& medians, const std::vector<Block>& blocks, std::size_t line_count) {
  std::string text = "[debug] median_width=" + trace::fixed(medians.median_width, 2) +
                     ", median_height=" + trace::fixed(medians.median_height, 2) + "\n";
  text += "[debug] " + std::to_string(blocks.size()) + " blocks, " + std::to_string(line_count) + " lines\n";
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    text += "[debug] block " + std::to_string(i) + ": lines " + std::to_string(blocks[i].first) + "-" +
            std::to_string(blocks[i].end) + "\n";
  }
  return text;
}

void trace_page(const PageMedians& medians, const std::vector<Block>& blocks, std::size_t line_count) {
  if (!trace::switchIsSet("QUORREL_DEBUG")) return;
  // One write for the whole block keeps it together when pages are projected concurrently.
  trace::writeTraceLine(page_trace_text(medians, blocks, line_count));
}

}  // namespace quorrel::projection
