#include "quorrel/markdown_layout/classify/region_joins.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/paragraphs/dehyphenate.h"
#include "quorrel/markdown_layout/paragraphs/letters.h"
#include "quorrel/markdown_layout/tables/run_geometry.h"

namespace quorrel::markdown_layout::classify {
namespace {

namespace unicode = zyvocr::base::unicode;

// Characters after which a column's last paragraph is complete.
constexpr std::array<char32_t, 12> kClosing = {U'!', U'"',      U')',      U'.',      U':',      U';',
                                               U'?', U']',      U'\u3002', U'\u300D', U'\u300F', U'\u201D'};

bool plain(const blocks::Paragraph& p) { return !p.bold && !p.italic; }

bool starts_lower(std::string_view text) {
  const auto c = paragraphs::first_char(text);
  return c && paragraphs::is_lowercase_start(*c);
}

bool ends_open(std::string_view text) {
  const auto c = paragraphs::last_char(unicode::trimTrailing(text, unicode::isWhiteSpace));
  return !c || std::find(kClosing.begin(), kClosing.end(), *c) == kClosing.end();
}

// Joins `later` onto `earlier` when the texts call for it.
bool try_join(blocks::Paragraph& earlier, const blocks::Paragraph& later) {
  const std::string_view next = unicode::trimLeading(later.text, unicode::isWhiteSpace);
  // A text ending in a hyphen is open, so this also admits every word broken across the regions.
  if (!ends_open(earlier.text) || !starts_lower(next)) return false;
  paragraphs::dehyphenate_join(earlier.text, next, next);
  return true;
}

}  // namespace

std::vector<blocks::PositionedBlock> join_across_regions(std::vector<blocks::PositionedBlock> blocks,
                                                         const std::vector<std::size_t>& region_starts) {
  if (region_starts.size() < 2) return blocks;
  std::vector<blocks::PositionedBlock> out;
  out.reserve(blocks.size());
  auto start = region_starts.begin() + 1;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    while (start != region_starts.end() && *start < i) ++start;
    const bool at_start = start != region_starts.end() && *start == i;
    auto* later = std::get_if<blocks::Paragraph>(&blocks[i].block);
    auto* earlier = out.empty() ? nullptr : std::get_if<blocks::Paragraph>(&out.back().block);
    // Both sides plain: a bold or italic paragraph would wrap the other's words in its emphasis.
    if (at_start && later && earlier && plain(*later) && plain(*earlier) && try_join(*earlier, *later)) {
      if (blocks[i].bbox) out.back().bbox = tables::unite_boxes(out.back().bbox, *blocks[i].bbox);
      continue;
    }
    out.push_back(std::move(blocks[i]));
  }
  return out;
}

}  // namespace quorrel::markdown_layout::classify
