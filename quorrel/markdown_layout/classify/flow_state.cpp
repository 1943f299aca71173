/*
 * Collects a region's open paragraph and code lines and turns them into output blocks when they
 * are closed, directly or because an interruption falls due. Indentation is worked out only when a
 * code block closes, since the leftmost line is not known before then, and the language guess then
 * reads the indented text. Each flush empties its accumulator before deciding whether there is
 * anything to emit, so flushing with nothing open does nothing.
 */
#include "quorrel/markdown_layout/classify/flow_state.h"

#include <algorithm>
#include <array>
#include <span>

#include "base/numeric/median.h"
#include "base/numeric/numeric.h"
#include "base/unicode/convert.h"
#include "base/unicode/lines.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/blocks/splice.h"
#include "quorrel/markdown_layout/tables/run_geometry.h"

namespace quorrel::markdown_layout::classify {
namespace {

namespace unicode = zyvocr::base::unicode;
namespace numeric = zyvocr::base::numeric;

// A code line is indented by at most this many spaces: a wider gap is a line set apart on the page
// rather than indentation.
constexpr std::size_t kMostIndentSpaces = 40;

// Each marker counts once however often it occurs. "std::" also contains "::", so one "std::"
// alone reaches the two markers needed for "cpp".
constexpr std::array<std::string_view, 7> kCppMarkers = {"#include", "std::", "int main", "nullptr",
                                                         "->",       "::",    "template<"};
// The spaces are part of the match: "[x for x in range(3)]" shows " for " and "range(", which is
// enough for "python".
constexpr std::array<std::string_view, 15> kPythonMarkers = {
    "self.", "import ", "from ", "def ", "class ", "print(", "lambda ", "elif ", "f'", "f\"",
    "__",    " for ",   "len(",  "sorted(", "range("};
// "else", "try" and "except" have no trailing space because a colon may follow them directly.
constexpr std::array<std::string_view, 10> kPythonBlockHeads = {"if ",   "for ",  "while ", "def ",    "class ",
                                                                "elif ", "else", "try",    "except", "with "};

std::size_t count_present(std::string_view code, std::span<const std::string_view> markers) {
  return static_cast<std::size_t>(std::count_if(markers.begin(), markers.end(), [&](std::string_view m) {
    return code.find(m) != std::string_view::npos;
  }));
}

bool has_python_block_header(std::string_view code) {
  std::size_t start = 0;
  // The bound includes the end so that an empty last line is a valid, empty substring; the last
  // step then sets start to size + 1 and ends the loop.
  while (start <= code.size()) {
    const std::size_t end = std::min(code.find('\n', start), code.size());
    const std::string_view line = code.substr(start, end - start);
    const std::string_view head = unicode::trimLeading(line, unicode::isWhiteSpace);
    const std::string_view tail = unicode::trimTrailing(line, unicode::isWhiteSpace);
    if (tail.ends_with(':') && std::any_of(kPythonBlockHeads.begin(), kPythonBlockHeads.end(),
                                           [&](std::string_view h) { return head.starts_with(h); })) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace

void CodeAccum::add_line(const types::ProjectedLine& line) {
  // Leading space is kept, because indented_lines compares it with the indentation measured on the
  // page.
  const std::string_view text = unicode::trimTrailing(line.text, unicode::isWhiteSpace);
  lines.emplace_back(text);
  const types::Rect box = tables::line_box(line);
  bbox = tables::unite_boxes(bbox, box);
  // Pushed for blank lines too, so that `lefts` stays parallel to `lines`. `advances` skips lines
  // without characters or width and may be shorter.
  lefts.push_back(box.x);
  const std::size_t chars = unicode::codePointCount(text);
  if (chars > 0 && box.width > 0.0f) advances.push_back(box.width / static_cast<float>(chars));
}

std::vector<std::string> CodeAccum::indented_lines() && {
  // A median, so that a few lines with an odd width do not shift the columns of the whole block.
  const std::optional<float> advance = numeric::median(advances);
  // The total order keeps the comparison consistent when a left edge is NaN, which a plain < would
  // not.
  const auto leftmost = std::min_element(lefts.begin(), lefts.end(), [](float a, float b) {
    return numeric::totalOrderLess(a, b);
  });
  // Without a usable character width the lines are returned as stored, with whatever leading space
  // their text holds.
  if (!advance || !(*advance > 0.0f) || leftmost == lefts.end() || lefts.size() != lines.size()) {
    return std::move(lines);
  }
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A line whose text holds its own leading spaces keeps them; its box may or may not start at
    // them, so the larger of the two indentations is the one the page shows.
    const std::string_view body = unicode::trimLeading(lines[i], unicode::isWhiteSpace);
    const std::size_t own = unicode::codePointCount(lines[i]) - unicode::codePointCount(body);
    // With the leftmost line at 72 and characters 6 wide, a line at 96 gets (96 - 72) / 6 = 4
    // spaces, even if its text holds only 2 of its own.
    const float columns = (lefts[i] - *leftmost) / *advance;
    const std::size_t placed = std::min(numeric::roundedSaturatingCast<std::size_t>(columns), kMostIndentSpaces);
    out.push_back(std::string(std::max(own, placed), ' ').append(body));
  }
  return out;
}

// `list_item` is a position in the output, so it must not outlive the list: it would go on
// pointing at an old item.
void FlowState::reset_list() {
  list_levels.clear();
  list_item.reset();
  list_line.reset();
}

void FlowState::flush_paragraph(std::vector<blocks::PositionedBlock>& out) {
  if (!para) return;
  paragraphs::ParaAccum taken = std::move(*para);
  // Moving from an optional leaves it engaged; without the reset the next flush would see a
  // paragraph still open. It comes before the blank test so that a blank paragraph is closed as
  // well as dropped.
  para.reset();
  if (unicode::trimWhiteSpace(taken.text).empty()) return;
  // Copied first, because the braces below are evaluated left to right and the accumulator is
  // moved away before the box is read.
  const auto bbox = taken.bbox;
  out.push_back({blocks::paragraph_from_accum(std::move(taken)), bbox});
}

void FlowState::flush_code(std::vector<blocks::PositionedBlock>& out) {
  if (!code) return;
  CodeAccum taken = std::move(*code);
  code.reset();
  if (taken.lines.empty()) return;
  const auto bbox = taken.bbox;
  std::vector<std::string> lines = std::move(taken).indented_lines();
  // Must run before the lines are moved into the block.
  auto lang = guess_code_language(unicode::joined(lines, "\n"));
  out.push_back({blocks::Code{std::move(lines), std::move(lang)}, bbox});
}

// With keys 50, 120 and 300 and y = 130, the first two are emitted and 300 waits. A NaN y compares
// false as well and empties the queue.
void FlowState::emit_before(PendingInterruptions& pending, float y, std::vector<blocks::PositionedBlock>& out) {
  // Written as "not greater" so that a NaN key is emitted at once rather than blocking the queue.
  while (!pending.empty() && !(pending.front().first > y)) {
    Interruption interruption = std::move(pending.front().second);
    pending.pop_front();
    // The open blocks go out first because their lines stand above the interruption; text after it
    // starts a new block.
    flush_paragraph(out);
    flush_code(out);
    reset_list();
    out.push_back(interruption_block(std::move(interruption)));
  }
}

blocks::PositionedBlock interruption_block(Interruption interruption) {
  if (auto* rule = std::get_if<RuleInterruption>(&interruption)) return {blocks::Rule{}, rule->bbox};
  if (auto* figure = std::get_if<FigureInterruption>(&interruption)) {
    return {blocks::Figure{figure->image.id, figure->image.format}, figure->image.bbox};
  }
  return std::move(std::get<BlockInterruption>(interruption).block);
}

// The order decides between languages: JSON is tested first, so strings holding "std::" do not
// make it "cpp". A single Python marker needs a block header beside it: "def f(x):" passes, while
// the words "from here on" give nothing.
std::optional<std::string> guess_code_language(std::string_view code) {
  const std::string_view start = unicode::trimLeading(code, unicode::isWhiteSpace);
  if (!start.empty() && (start.front() == '{' || start.front() == '[') && code.find("\":") != std::string_view::npos) {
    return "json";
  }
  if (count_present(code, kCppMarkers) >= 2) return "cpp";
  const std::size_t python = count_present(code, kPythonMarkers);
  if (python >= 2 || (python == 1 && has_python_block_header(code))) return "python";
  return std::nullopt;
}

}  // namespace quorrel::markdown_layout::classify
