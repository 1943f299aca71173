#include <cstddef>
#include <string_view>

#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/classify/page.h"
#include "quorrel/markdown_layout/headings/page_turn.h"
#include "quorrel/markdown_layout/headings/text_tests.h"

namespace quorrel::markdown_layout::classify {
namespace {

namespace unicode = zyvocr::base::unicode;

constexpr std::size_t kLongestLineBeforeTitle = 40;  // a longer line first means body text
constexpr std::size_t kProseLineChars = 80;
constexpr float kLeaderShare = 0.3f;  // below this share of letters a long line is leaders and numbers
constexpr int kProseLinesAfterTitle = 3;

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

bool is_contents_page(const types::ParsedPage& page) {
  if (headings::page_is_toc(page)) return true;
  const bool sideways = headings::page_reads_sideways(page);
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
