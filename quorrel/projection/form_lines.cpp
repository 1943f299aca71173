/*
 * Turns the placed text items of a page into text lines from top to bottom, each holding its items
 * from left to right. form_lines runs the stages in a fixed order: row order, baseline merge,
 * grouping, sorting, joining inside lines, merging of overlapping lines, blank lines. Each stage
 * looks mostly at neighbours, the last item or the last line, so it depends on the order the stage
 * before it left. Joining two items moves text, words, link targets and boxes into the earlier
 * one, and an empty Line in the result stands for a blank line.
 */
#include "quorrel/projection/form_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "base/numeric/numeric.h"
#include "base/trace/format.h"
#include "base/trace/switches.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/bidi/bidi.h"
#include "quorrel/projection/font_style.h"
#include "quorrel/projection/reading_order.h"
#include "quorrel/projection/text_measure.h"

namespace quorrel::projection::form_lines {
namespace {

namespace numeric = zyvocr::base::numeric;
namespace trace = zyvocr::base::trace;
namespace uni = zyvocr::base::unicode;
using types::ProjectedTextItem;
using types::Rect;
using types::TextItem;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Baseline merge: fragments of one run share y and height within this, and follow each other
// with a gap from kFragmentMinGap up to (not including) kFragmentMaxGap.
constexpr float kFragmentTolerance = 0.1f;
constexpr float kFragmentMinGap = -0.5f;
constexpr float kFragmentMaxGap = 0.1f;

// Line grouping: items overlapping horizontally by more than max(median width / 3, 5) collide.
constexpr float kMinCollision = 5.0f;
// Font sizes up to this are unreliable (a size-1 font scaled by the text matrix).
constexpr float kMinTrustedFontSize = 1.5f;
// A line may be at most kLineHeightFactor times its smallest trusted item height high (at least
// kMinLineHeightShare of the median height).
constexpr float kLineHeightFactor = 1.8f;
constexpr float kMinLineHeightShare = 0.6f;
// A re-laid rotated item joins a line whose top is within max(2 x median height, 20).
constexpr float kRotatedReachHeights = 2.0f;
constexpr float kMinRotatedReach = 20.0f;

// Joins inside a line: pieces of one word or number lie within kSameRowDy of each other
// vertically; touching pieces are at most kTightGap apart.
constexpr float kSameRowDy = 1.5f;
constexpr float kTightGap = 1.0f;
// A decimal part may reach back over its whole number by up to this much and still belong to it.
constexpr float kDecimalMinGap = -2.0f;

// Blank lines: at most this many stand for one vertical gap.
constexpr std::uint64_t kMaxBlankLines = 10;

constexpr std::size_t kOverlapTraceChars = 60;
constexpr std::size_t kLineTraceChars = 70;

// y grows down the page, so the lower edge is the larger value.
float bottom(const TextItem& item) { return item.y + item.height; }

// Works on edges rather than sizes: x 0 width 10 joined with x 8 width 12 gives x 0 width 20, with
// the overlap counted once.
Rect union_of(const Rect& a, const Rect& b) {
  const float x = std::fmin(a.x, b.x);
  const float y = std::fmin(a.y, b.y);
  const float right = std::fmax(a.x + a.width, b.x + b.width);
  const float low = std::fmax(a.y + a.height, b.y + b.height);
  return {x, y, right - x, low - y};
}

Rect box_of(const TextItem& item) { return {item.x, item.y, item.width, item.height}; }

void set_box(TextItem& item, const Rect& box) {
  item.x = box.x;
  item.y = box.y;
  item.width = box.width;
  item.height = box.height;
}

// Moves the words of `from` to the end of `to`, so `from` must not be read for its words
// afterwards.
void append_words(TextItem& to, TextItem& from) {
  // Link targets of the words stay beside them (empty when no link reaches either item).
  if (!to.wordLinks.empty() || !from.wordLinks.empty()) {
    // Entry i of wordLinks belongs to word i, so both lists are padded to their word counts before
    // they are joined. With two unlinked words in `to` and one linked word in `from`, the result
    // has two empty entries and then the link. This has to come before the words are appended,
    // while words.size() still counts only the words of `to`.
    to.wordLinks.resize(to.words.size());
    from.wordLinks.resize(from.words.size());
    to.wordLinks.insert(to.wordLinks.end(), std::make_move_iterator(from.wordLinks.begin()),
                        std::make_move_iterator(from.wordLinks.end()));
  }
  to.words.insert(to.words.end(), std::make_move_iterator(from.words.begin()), std::make_move_iterator(from.words.end()));
}

// Where a space drawn in the page's text meets two neighbouring items, `left` and `right`: between
// them (the one read first ended at it), and after the pair once joined (the one read last ended
// at it). Right-to-left text is read from the right.
struct DrawnSpaces {
  bool between = false;
  bool after = false;
};

// Equal flags give the same answer in either direction, so the reading direction is worked out
// only when they differ. If only the left item has the flag, left-to-right text has the space
// between the two, and right-to-left text has it after the pair.
DrawnSpaces drawn_spaces(const TextItem& left, const TextItem& right) {
  if (left.drawnSpaceAfter == right.drawnSpaceAfter) return {left.drawnSpaceAfter, left.drawnSpaceAfter};
  if (bidi::is_rtl_pieces({std::string_view(left.text), std::string_view(right.text)})) {
    return {right.drawnSpaceAfter, left.drawnSpaceAfter};
  }
  return {left.drawnSpaceAfter, right.drawnSpaceAfter};
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char32_t c) { return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'); }
// U+00AA is the first alphabetic character beyond ASCII, so anything below it is settled without
// the Unicode lookup.
bool is_letter(char32_t c) { return is_ascii_letter(c) || (c >= 0xAA && uni::isAlphabetic(c)); }

// Starts inside out, so that the first item sets both edges. The extent of an empty line stays
// that way and overlaps nothing.
struct Extent {
  float top = kInfinity;
  float bottom = -kInfinity;
};

Extent extent_of(const Line& line) {
  Extent extent;
  for (const ProjectedTextItem& projected : line) {
    extent.top = std::fmin(extent.top, projected.item.y);
    extent.bottom = std::fmax(extent.bottom, bottom(projected.item));
  }
  return extent;
}

// The sort is stable: items at the same x keep the order they came in.
void sort_by_x(Line& line) {
  std::stable_sort(line.begin(), line.end(), [](const ProjectedTextItem& a, const ProjectedTextItem& b) {
    return numeric::totalOrderLess(a.item.x, b.item.x);
  });
}

// Item texts with white space trimmed, joined with "|", cut to `limit` characters.
std::string joined_texts(const Line& line, std::size_t limit) {
  std::string text;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (i > 0) text += '|';
    text += uni::trimWhiteSpace(line[i].item.text);
  }
  // The limit applies to the joined text, so the separators count towards it.
  return std::string(first_characters(text, limit));
}

std::string right_aligned(std::size_t value, std::size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// ---- line grouping ----------------------------------------------------------------------------

// The line being grouped, with running facts so that each new item is checked against the line
// without walking all its items again (a page can put thousands of items on one line).
struct OpenLine {
  Line items;
  float top = 0;
  float bottom = 0;
  bool has_page_number = false;
  bool has_other = false;
  // Smallest height among items whose height can be trusted: a known font size above the
  // unreliable range, or a height below the page's median.
  std::optional<float> smallest_trusted_height;

  // Keeps the running facts in step with `items`, so items must enter the line through here.
  // `item` refers into `projected`, which is why the move into the list comes last.
  void add(ProjectedTextItem projected, float median_height) {
    const TextItem& item = projected.item;
    const float item_bottom = item.y + item.height;
    // The first item replaces the initial zeros; taking the minimum with 0 would stretch the line
    // up to the top of the page.
    top = items.empty() ? item.y : std::fmin(top, item.y);
    bottom = items.empty() ? item_bottom : std::fmax(bottom, item_bottom);
    (projected.is_page_number ? has_page_number : has_other) = true;
    // With a median height of 10, an item of font size 1 and height 12 is not trusted, but one of
    // font size 1 and height 8 is, since it is below the median.
    if ((item.fontSize && *item.fontSize > kMinTrustedFontSize) || item.height < median_height) {
      smallest_trusted_height =
          smallest_trusted_height ? std::fmin(*smallest_trusted_height, item.height) : item.height;
    }
    items.push_back(std::move(projected));
  }
};

// Measures the shared width of `next` and each member; it is negative when they lie apart. With a
// threshold of 10, items at 0..50 and 45..80 share 5 and do not collide, and neither does a pair
// sharing exactly 10.
bool collides(const Line& line, const TextItem& next, float threshold) {
  return std::any_of(line.begin(), line.end(), [&](const ProjectedTextItem& member) {
    const TextItem& k = member.item;
    return std::fmin(right_edge(next), right_edge(k)) - std::fmax(next.x, k.x) > threshold;
  });
}

// Grouping keeps page numbers and other text on separate lines, whichever of them comes first.
// Several page numbers may share a line.
bool page_number_mismatch(const OpenLine& line, const ProjectedTextItem& next) {
  return next.is_page_number ? line.has_other : line.has_page_number;
}

// Tests the height the line would have with `next` in it, against a limit taken from the items
// already there. With a median of 10, a smallest trusted height of 8 allows 14.4, a height of 2
// allows 6 because of the lower bound, and no trusted height allows 18.
bool too_tall(const OpenLine& line, const TextItem& next, float median_height) {
  const float limit =
      line.smallest_trusted_height
          ? std::fmax(kMinLineHeightShare * median_height, kLineHeightFactor * *line.smallest_trusted_height)
          : kLineHeightFactor * median_height;
  return std::fmax(line.bottom, bottom(next)) - std::fmin(line.top, next.y) > limit;
}

// An item belongs to the line when its middle or its top edge falls within the line's span, edges
// included. The middle catches an item that starts slightly above the line, the top one that hangs
// below it.
bool joins(const OpenLine& line, const ProjectedTextItem& next, float median_height) {
  const TextItem& item = next.item;
  const auto within = [&line](float value) { return value >= line.top && value <= line.bottom; };
  if (next.was_rotated &&
      std::fabs(item.y - line.top) < std::fmax(kRotatedReachHeights * median_height, kMinRotatedReach)) {
    return true;
  }
  return within(item.y + 0.5f * item.height) || within(item.y);
}

// ---- joins inside a line --------------------------------------------------------------------

enum class Join { None, Tight, Spaced };

// A gap narrower than the average character of the previous item is a word space. An item 30 wide
// with 5 characters averages 6, so a gap of 5.9 joins with a space and a gap of 6 does not join.
// An item without characters uses its whole width as the average.
Join spacing_rule(const TextItem& previous, float gap, float dy, bool table_numbers) {
  const std::size_t characters = character_count(previous.text);
  const float average = previous.width / (characters == 0 ? 1.0f : static_cast<float>(characters));
  if (dy <= kSameRowDy && !table_numbers && gap < average) return Join::Spaced;
  return Join::None;
}

// Tight is tried first, since a gap of at most kTightGap would often pass the spacing rule too and
// gain an unwanted space.
Join tight_rule(const TextItem& previous, float gap, float dy, bool table_numbers) {
  if (gap <= kTightGap && !table_numbers && dy <= kSameRowDy) return Join::Tight;
  return spacing_rule(previous, gap, dy, table_numbers);
}

// Between two letters, a gap above zero must never join tightly: "the" and "cat" 0.5 apart become
// "the cat", while at a gap of 0 they are pieces of one word. Where a letter is followed by
// something else, such as a digit or a closing quote, a gap up to kTightGap still joins tightly.
// Two table numbers get None on every path, which keeps the cells of neighbouring columns apart.
Join choose_join(const TextItem& previous, const TextItem& current, float gap, float dy) {
  const bool table_numbers = looks_like_table_number(previous.text) && looks_like_table_number(current.text);
  const auto last = last_character(previous.text);
  if (gap > 0 && last && is_letter(*last) && !current.text.empty()) {
    const auto first = first_character(current.text);
    if (first && is_ascii_letter(*first)) return spacing_rule(previous, gap, dy, table_numbers);
    if (first && *first >= 0xAA) {
      if (uni::isAlphabetic(*first) || dy > kSameRowDy || table_numbers || gap > kTightGap) {
        return spacing_rule(previous, gap, dy, table_numbers);
      }
      return Join::Tight;
    }
  }
  return tight_rule(previous, gap, dy, table_numbers);
}

// Recognises "12" followed by ".50". A digit is required after the point, so a lone full stop does
// not count as a decimal part.
bool is_decimal_split(const TextItem& previous, const TextItem& current, float gap, float dy) {
  const std::string& p = previous.text;
  const std::string& c = current.text;
  return dy <= kSameRowDy && gap >= kDecimalMinGap && gap <= kTightGap && !p.empty() && is_ascii_digit(p.back()) &&
         c.size() >= 2 && c[0] == '.' && is_ascii_digit(c[1]);
}

// The caller must have joined the texts already. The item keeps the x, y and height of its first
// piece, so later pieces are compared with that y, while the width now ends at the right edge of
// the piece just added.
void complete_join(ProjectedTextItem& previous, ProjectedTextItem& current, const DrawnSpaces& spaces) {
  previous.item.width = right_edge(current.item) - previous.item.x;
  previous.item.drawnSpaceAfter = spaces.after;
  append_words(previous.item, current.item);
  previous.source_box = union_of(previous.source_box, current.source_box);
}

// Expects the items sorted by x. Each one is compared only with the last rebuilt item, which grows
// as pieces join it, so a run of pieces collapses into one item.
Line join_line(Line line) {
  Line rebuilt;
  rebuilt.reserve(line.size());
  for (ProjectedTextItem& current : line) {
    if (rebuilt.empty()) {
      rebuilt.push_back(std::move(current));
      continue;
    }
    ProjectedTextItem& previous = rebuilt.back();
    const float dy = std::fabs(current.item.y - previous.item.y);
    const float gap = current.item.x - right_edge(previous.item);
    // A space drawn between the two stays, however tightly a kern sets them.
    const DrawnSpaces spaces = drawn_spaces(previous.item, current.item);
    // This comes before choose_join because "12" and ".50" both look like table numbers, and
    // choose_join would keep them apart.
    if (!spaces.between && is_decimal_split(previous.item, current.item, gap, dy)) {
      previous.item.text += current.item.text;
      complete_join(previous, current, spaces);
      continue;
    }
    const Join join = choose_join(previous.item, current.item, gap, dy);
    // Words set in another style or struck through were cut apart by extraction so that each
    // keeps its font and mark; only pieces of one word are joined across such a change.
    const bool restyled = (join == Join::Spaced || spaces.between) &&
                          (font_style(previous.item) != font_style(current.item) ||
                           previous.item.strikethrough != current.item.strikethrough);
    // A drawn space does not cause a join by itself: when the gap is too wide, the items stay
    // separate whatever the flag says.
    if (join == Join::None || restyled) {
      rebuilt.push_back(std::move(current));
      continue;
    }
    // Recognised words are whole words, however close a small page sets them.
    const bool words = types::is_recognised(previous.item) && types::is_recognised(current.item);
    // Even a Tight join gets a space here if one was drawn between the items or if both are
    // recognised words.
    join_in_reading_order(previous.item.text, current.item.text,
                          join == Join::Spaced || spaces.between || words ? " " : "");
    complete_join(previous, current, spaces);
  }
  return rebuilt;
}

// ---- overlap merge --------------------------------------------------------------------------

bool items_collide(const Line& a, const Line& b) {
  for (const ProjectedTextItem& p : a) {
    for (const ProjectedTextItem& q : b) {
      // Touching edges count as a collision here, with no tolerance, unlike the grouping test,
      // which allows some overlap.
      if (p.item.x <= right_edge(q.item) && q.item.x <= right_edge(p.item)) return true;
    }
  }
  return false;
}

// ---- blank lines ------------------------------------------------------------------------------

Extent height_band(const Line& line, float median_height) {
  // Items lower than half the median height, such as small raised marks, are left out so that they
  // do not narrow the gap to the next line. If nothing else is on the line, its full extent is
  // used.
  Extent band;
  bool any = false;
  for (const ProjectedTextItem& projected : line) {
    // Written as a negated comparison so that a NaN height is skipped as well.
    if (!(projected.item.height >= 0.5f * median_height)) continue;
    any = true;
    band.top = std::fmin(band.top, projected.item.y);
    band.bottom = std::fmax(band.bottom, bottom(projected.item));
  }
  return any ? band : extent_of(line);
}

}  // namespace

// Accepts "1,234.5*", "$-12" and "45%". Rejects "1.2.3" for its second point, "-$5" for the order
// of its signs, and "7*", because only one character is left once the mark is trimmed.
bool looks_like_table_number(std::string_view text) {
  const auto is_trailing_mark = [](char32_t c) { return uni::isWhiteSpace(c) || c == U'*' || c == U'\u2020' || c == U'\u2021'; };
  const std::string_view stripped = uni::trimTrailing(uni::trimWhiteSpace(text), is_trailing_mark);
  if (character_count(stripped) < 2) return false;
  std::size_t at = 0;
  if (at < stripped.size() && stripped[at] == '$') ++at;
  if (at < stripped.size() && stripped[at] == '-') ++at;
  // Digits and commas, one decimal point, and a per-cent sign only as the last character.
  bool digit = false;
  bool point = false;
  for (; at < stripped.size(); ++at) {
    const char c = stripped[at];
    const bool last = at + 1 == stripped.size();
    if (is_ascii_digit(c)) {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else if (c != ',' && !(c == '%' && last)) {
      return false;
    }
  }
  // Text such as "-," passes the loop without a digit and is no number.
  return digit;
}

// Rows are whole-number buckets because "closer than the tolerance" is not transitive and could
// not serve as a sort order. With a tolerance of 5, y 101 and 102 both fall in bucket 20 and are
// ordered by x, while 103 falls in bucket 21 and follows them.
void order_in_row_buckets(std::vector<ProjectedTextItem>& items, float line_tolerance) {
  std::vector<std::int64_t> buckets(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    buckets[i] = numeric::roundedSaturatingCast<std::int64_t>(items[i].item.y / line_tolerance);
  }
  // Sorts indices against the buckets computed above, so that each item is moved only once, at the
  // end.
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (buckets[a] != buckets[b]) return buckets[a] < buckets[b];
    return numeric::totalOrderLess(items[a].item.x, items[b].item.x);
  });
  std::vector<ProjectedTextItem> sorted;
  sorted.reserve(items.size());
  for (std::size_t i : order) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

// Joins fragments without a space. Only neighbours in the given order are compared, so the items
// must already be in row order, and each one is measured against the box merged so far.
std::vector<ProjectedTextItem> merge_baselines(std::vector<ProjectedTextItem> items) {
  std::vector<ProjectedTextItem> merged;
  merged.reserve(items.size());
  for (ProjectedTextItem& current : items) {
    if (!merged.empty()) {
      ProjectedTextItem& last = merged.back();
      const TextItem& l = last.item;
      const TextItem& c = current.item;
      const float gap = c.x - right_edge(l);
      // Pieces with a drawn space between them are two words, joined inside their line.
      const DrawnSpaces spaces = drawn_spaces(l, c);
      if (!spaces.between && std::fabs(c.y - l.y) <= kFragmentTolerance &&
          std::fabs(c.height - l.height) <= kFragmentTolerance && gap >= kFragmentMinGap && gap < kFragmentMaxGap) {
        last.item.text += current.item.text;
        // `spaces` was worked out before the text and flag of `last` changed; computing it here
        // would mix in the joined text.
        last.item.drawnSpaceAfter = spaces.after;
        append_words(last.item, current.item);
        set_box(last.item, union_of(box_of(last.item), box_of(current.item)));
        last.source_box = union_of(last.source_box, current.source_box);
        continue;
      }
    }
    merged.push_back(std::move(current));
  }
  return merged;
}

// Only one line is open at a time, and a closed line is never reopened, so the result depends on
// the row order of the items. A median width of 30 gives a collision threshold of 10; one of 9
// gives the minimum of 5.
std::vector<Line> group_lines(std::vector<ProjectedTextItem> items, const PageMedians& medians) {
  const float threshold = std::fmax(medians.median_width / 3.0f, kMinCollision);
  std::vector<Line> lines;
  OpenLine open;
  for (ProjectedTextItem& next : items) {
    if (!open.items.empty()) {
      const TextItem& item = next.item;
      // These checks overrule joins(), so even a rotated item within reach starts a new line if it
      // collides or makes the line too tall.
      const bool breaks = collides(open.items, item, threshold) || page_number_mismatch(open, next) ||
                          too_tall(open, item, medians.median_height);
      if (!breaks && joins(open, next, medians.median_height)) {
        open.add(std::move(next), medians.median_height);
        continue;
      }
      lines.push_back(std::move(open.items));
      // Resets the running facts along with the items, so nothing of the closed line affects the
      // next one.
      open = OpenLine{};
    }
    open.add(std::move(next), medians.median_height);
  }
  if (!open.items.empty()) lines.push_back(std::move(open.items));
  return lines;
}

// A line is ranked by the y of its leftmost item, not by its highest one, so the items have to be
// sorted before the lines. Empty lines go last.
void sort_lines(std::vector<Line>& lines) {
  for (Line& line : lines) sort_by_x(line);
  const auto first_y = [](const Line& line) { return line.empty() ? kInfinity : line.front().item.y; };
  std::stable_sort(lines.begin(), lines.end(),
                   [&](const Line& a, const Line& b) { return numeric::totalOrderLess(first_y(a), first_y(b)); });
}

void join_within_lines(std::vector<Line>& lines) {
  for (Line& line : lines) line = join_line(std::move(line));
}

// Puts side-by-side pieces of one row back together when grouping had split them. A line is
// compared only with the last output line, and lines that merely touch vertically stay apart.
std::vector<Line> merge_overlapping_lines(std::vector<Line> lines, bool trace) {
  std::vector<Line> output;
  Extent last_extent;
  bool last_needs_sort = false;
  for (Line& line : lines) {
    const Extent extent = extent_of(line);
    if (!output.empty() && last_extent.bottom > extent.top && last_extent.top < extent.bottom &&
        !items_collide(line, output.back())) {
      if (trace) {
        trace::writeTraceLine("[form_lines:overlap-merge] py=" + trace::fixed(last_extent.top, 1) + ".." +
                              trace::fixed(last_extent.bottom, 1) + " cy=" + trace::fixed(extent.top, 1) + ".." +
                              trace::fixed(extent.bottom, 1) + "\n    prev=" +
                              joined_texts(output.back(), kOverlapTraceChars) + "\n    cur =" +
                              joined_texts(line, kOverlapTraceChars) + "\n");
      }
      Line& target = output.back();
      target.insert(target.end(), std::make_move_iterator(line.begin()), std::make_move_iterator(line.end()));
      // The extent grows with the merge: 100..110 and 105..115 become 100..115, and the next line
      // is tested against that whole span.
      last_extent = {std::fmin(last_extent.top, extent.top), std::fmax(last_extent.bottom, extent.bottom)};
      last_needs_sort = true;
      continue;
    }
    // The collision test needs no order, so the sort waits until no more lines can be merged into
    // this one.
    if (last_needs_sort) sort_by_x(output.back());
    last_needs_sort = false;
    output.push_back(std::move(line));
    last_extent = extent;
  }
  // The last line has no follower to trigger its sort in the loop.
  if (last_needs_sort) sort_by_x(output.back());
  return output;
}

std::vector<Line> insert_blank_lines(std::vector<Line> lines, float median_height) {
  std::vector<Line> final_lines;
  final_lines.reserve(lines.size());
  Extent previous;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Extent band = height_band(lines[i], median_height);
    if (i > 0) {
      const float gap = band.top - previous.bottom;
      // The unit for a gap is the lower of the two line heights, but at least the median, so low
      // lines do not turn ordinary spacing into blank lines.
      const float threshold =
          std::fmax(std::fmin(band.bottom - band.top, previous.bottom - previous.top), median_height);
      if (gap > threshold) {
        // With a threshold of 10, a gap of 32 gives k = 3 and two blank lines. A gap of 12 gives k
        // = 1 and still one blank line, since it is above the threshold.
        const auto k = numeric::roundedSaturatingCast<std::uint64_t>(gap / threshold);
        const std::uint64_t blanks = k < 2 ? 1 : std::min(k - 1, kMaxBlankLines);
        for (std::uint64_t n = 0; n < blanks; ++n) final_lines.emplace_back();
      }
    }
    previous = band;
    final_lines.push_back(std::move(lines[i]));
  }
  return final_lines;
}

// Blank lines must come last: the overlap merge looks only at the line directly before, and
// sort_lines would move empty lines to the end.
std::vector<Line> form_lines(std::vector<ProjectedTextItem> items, const PageMedians& medians) {
  const bool trace = trace::switchIsSet("QUORREL_DEBUG_LINES");
  order_in_row_buckets(items, medians.line_tolerance);
  std::vector<Line> lines = group_lines(merge_baselines(std::move(items)), medians);
  sort_lines(lines);
  trace_lines(trace, medians.median_height, "after_group", lines);
  join_within_lines(lines);
  lines = merge_overlapping_lines(std::move(lines), trace);
  trace_lines(trace, medians.median_height, "after_overlap_merge", lines);
  return insert_blank_lines(std::move(lines), medians.median_height);
}

std::string lines_trace_text(float median_height, std::string_view label, const std::vector<Line>& lines) {
  std::string text = "[form_lines:" + std::string(label) + "] " + std::to_string(lines.size()) +
                     " lines (mh=" + trace::fixed(median_height, 1) + ")\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Blank lines are not printed, but they count in the header and in the indices, so the printed
    // numbers match positions in `lines`.
    if (lines[i].empty()) continue;
    const Extent extent = extent_of(lines[i]);
    text += "  [" + right_aligned(i, 2) + "] y=" + trace::fixed(extent.top, 1) + ".." + trace::fixed(extent.bottom, 1) +
            " n=" + std::to_string(lines[i].size()) + " " + joined_texts(lines[i], kLineTraceChars) + "\n";
  }
  return text;
}

void trace_lines(bool enabled, float median_height, std::string_view label, const std::vector<Line>& lines) {
  // Returns before the text is built, so a run without tracing does not pay for it.
  if (!enabled) return;
  // One write for the whole block keeps it together when pages are projected concurrently.
  trace::writeTraceLine(lines_trace_text(median_height, label, lines));
}

}  // namespace quorrel::projection::form_lines
