/*
 * Weighs the evidence that one line is a heading: a tag first, then a bookmark, then the font size
 * looked up in the heading map. Only the size has to pass the tests for captions, running text,
 * length and credits, since large type alone proves little. The function keeps no state, so the
 * caller must pass the line before and whether a contents title has been seen.
 */
#include "quorrel/markdown_layout/classify/heading_signals.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/headings/levels.h"
#include "quorrel/markdown_layout/headings/text_tests.h"
#include "quorrel/markdown_layout/paragraphs/dehyphenate.h"
#include "quorrel/markdown_layout/paragraphs/flow.h"
#include "quorrel/markdown_layout/paragraphs/letters.h"

namespace quorrel::markdown_layout::classify {
namespace {

namespace unicode = zyvocr::base::unicode;

constexpr std::size_t kMaxSizedHeadingChars = 140;
constexpr std::uint8_t kDeepestLevel = 6;

// The line reads on from the one above rather than heading what follows.
bool reads_on(const types::ProjectedLine& line, std::string_view t, const types::ProjectedLine& previous) {
  // Empty text has no first character and so does not count as a lower-case start.
  const auto first = paragraphs::first_char(t);
  const bool starts_lower = first && paragraphs::is_lowercase_start(*first);
  if (!starts_lower && !paragraphs::ends_broken_word(previous.text)) return false;
  if (paragraphs::paragraph_flow(previous, line, false)) return true;
  // Catches what the flow test refuses: "the trial." below "the results of" closes a sentence the
  // line above left open.
  return starts_lower && paragraphs::ends_sentence_final(t) && !paragraphs::ends_sentence_final(previous.text);
}

// The heading-map level of the line's size, when the line may be a heading by size at all.
std::optional<std::uint8_t> sized_level(const types::ProjectedLine& line, std::string_view t,
                                        const types::ProjectedLine* previous, const HeadingContext& context) {
  if (line.figure_text || context.heading_map.empty() || headings::is_caption_line(t)) return std::nullopt;
  const std::optional<std::uint8_t> level =
      headings::mapped_heading_level(context.heading_map, headings::line_size(line));
  if (!level) return std::nullopt;
  if (previous != nullptr && reads_on(line, t, *previous)) return std::nullopt;
  if (unicode::codePointCount(t) > kMaxSizedHeadingChars || headings::is_attribution_line(t)) return std::nullopt;
  // A line such as "Results: a long-" is prose cut at the line end, not a title.
  const bool has_break = t.find(". ") != std::string_view::npos || t.find(": ") != std::string_view::npos;
  if (has_break && t.ends_with('-')) return std::nullopt;
  if (line.size_estimated && paragraphs::ends_open_hyphen(t)) return std::nullopt;
  return level;
}

}  // namespace

HeadingSignals heading_signals(const types::ProjectedLine& line, std::string_view t,
                               const types::ProjectedLine* previous, bool toc_title_seen,
                               const HeadingContext& context) {
  HeadingSignals signals;
  signals.toc_title = headings::is_toc_title(t);
  // Later contents titles still report toc_title, but no longer count as candidates by it.
  const bool first_toc = signals.toc_title && !toc_title_seen;
  signals.suppressed = context.toc_page && !first_toc;
  // The tag is read even on a suppressed line, so a tagged heading on a contents page still
  // stands.
  std::optional<std::uint8_t> stated = headings::struct_heading_level(line, context.struct_nodes);
  if (!stated && !signals.suppressed) {
    stated = headings::outline_heading_level(line, context.outline, t, context.page_height);
  }
  const std::optional<std::uint8_t> sized = signals.suppressed ? std::nullopt : sized_level(line, t, previous, context);
  signals.candidate = first_toc || stated || sized;
  // A first contents title with neither a stated nor a sized level gets level 1.
  const std::uint8_t level = stated ? *stated : sized ? *sized : 1;
  // Brings a stated level outside the range to its nearest end: 0 becomes 1 and 9 becomes 6.
  signals.level = std::clamp<std::uint8_t>(level, 1, kDeepestLevel);
  return signals;
}

}  // namespace quorrel::markdown_layout::classify
