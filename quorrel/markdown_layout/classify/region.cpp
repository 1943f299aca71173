#include "quorrel/markdown_layout/classify/region.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>

#include "base/trace/debug_text.h"
#include "base/trace/format.h"
#include "base/trace/switches.h"
#include "base/unicode/convert.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/classify/heading_signals.h"
#include "quorrel/markdown_layout/classify/list_items.h"
#include "quorrel/markdown_layout/classify/page_contents.h"
#include "quorrel/markdown_layout/classify/region_tables.h"
#include "quorrel/markdown_layout/headings/page_turn.h"
#include "quorrel/markdown_layout/headings/text_tests.h"
#include "quorrel/markdown_layout/inline/escape.h"
#include "quorrel/markdown_layout/inline/links.h"
#include "quorrel/markdown_layout/inline/render.h"
#include "quorrel/markdown_layout/lists/markers.h"
#include "quorrel/markdown_layout/lists/ordered.h"
#include "quorrel/markdown_layout/paragraphs/collapse_whitespace.h"
#include "quorrel/markdown_layout/paragraphs/dehyphenate.h"
#include "quorrel/markdown_layout/paragraphs/flow.h"
#include "quorrel/markdown_layout/paragraphs/letters.h"
#include "quorrel/markdown_layout/paragraphs/para_accum.h"
#include "quorrel/markdown_layout/paragraphs/para_break.h"
#include "quorrel/markdown_layout/tables/line_accounting.h"
#include "quorrel/markdown_layout/tables/run_geometry.h"
#include "quorrel/markdown_layout/tables/run_trace.h"
#include "quorrel/projection/projected_lines.h"

namespace quorrel::markdown_layout::classify {
namespace {

namespace unicode = zyvocr::base::unicode;
namespace trace = zyvocr::base::trace;
using blocks::PositionedBlock;
using types::ProjectedLine;

constexpr std::size_t kMaxHeadingChars = 140;  // a heading continued past this reads as a paragraph
constexpr std::uint8_t kDeepestLevel = 6;
constexpr std::size_t kRuleMarks = 3;  // fewer decorative marks are dropped, not drawn as a rule

// Marks that draw a line rather than say something: "*", "-", "_", en and em dash, bullets, middle
// dot, squares, circles and stars.
constexpr std::array<char32_t, 13> kDecorativeMarks = {U'*',      U'-',      U'_',      U'\u2013', U'\u2014',
                                                       U'\u2022', U'\u00B7', U'\u25A0', U'\u25AA', U'\u25CF',
                                                       U'\u25E6', U'\u2605', U'\u2606'};

// The number of marks when the text is made only of decorative marks and white space.
std::optional<std::size_t> decorative_marks(std::string_view t) {
  std::size_t marks = 0;
  for (std::size_t at = 0; at < t.size();) {
    const auto c = unicode::decodeUTF8(t, at);
    if (c && unicode::isWhiteSpace(*c)) continue;
    if (!c || std::find(kDecorativeMarks.begin(), kDecorativeMarks.end(), *c) == kDecorativeMarks.end()) {
      return std::nullopt;
    }
    ++marks;
  }
  return marks;
}

std::string_view anchor_name(types::Anchor anchor) {
  switch (anchor) {
    case types::Anchor::Left:
      return "Left";
    case types::Anchor::Right:
      return "Right";
    case types::Anchor::Center:
      return "Center";
    case types::Anchor::Floating:
      return "Floating";
  }
  return "Left";
}

std::string first_chars(std::string_view text, std::size_t count) {
  return std::string(tables::first_chars(text, count));
}

// An open paragraph that ends in a broken word takes a lower-case continuation from just below,
// even where the two lines differ in kind (a footnote marker, a font change).
bool continues_broken_word(const ProjectedLine& last, const ProjectedLine& line) {
  if (!paragraphs::ends_open_hyphen(last.text) || last.region_path != line.region_path) return false;
  const auto start = paragraphs::first_char(unicode::trimLeading(line.text, unicode::isWhiteSpace));
  if (!start || !paragraphs::is_lowercase_start(*start)) return false;
  const float h = std::fmax(std::fmax(line.height, last.height), 1.0f);
  const float gap = line.y - (last.y + last.height);
  return gap >= -0.5f * h && gap <= 2.0f * h;
}

class RegionWalk {
 public:
  RegionWalk(std::span<const ProjectedLine> lines, std::vector<tables::TableRun> runs, PendingInterruptions pending,
             HeadingContext context, bool sideways_page, bool debug)
      : lines_(lines),
        runs_(std::move(runs)),
        pending_(std::move(pending)),
        context_(context),
        sideways_page_(sideways_page),
        debug_(debug) {
    std::set<std::size_t> covered;
    for (const tables::TableRun& run : runs_) {
      for (std::size_t i = run.first_line; i < run.end_line; ++i) covered.insert(i);
    }
    ordered_ = lists::detect_ordered_list_lines(lines_, covered);
    region_pitch_ = paragraphs::typical_pitch(lines_, covered);
  }

  std::vector<PositionedBlock> blocks() && {
    std::size_t next_run = 0;
    for (std::size_t i = 0; i < lines_.size();) {
      if (next_run < runs_.size() && runs_[next_run].first_line == i) {
        i = table_step(runs_[next_run++]);
      } else {
        line_step(i++);
      }
    }
    state_.flush_paragraph(out_);
    state_.flush_code(out_);
    state_.emit_before(pending_, std::numeric_limits<float>::infinity(), out_);
    return std::move(out_);
  }

 private:
  struct LastHeading {
    std::uint8_t level = 1;
    std::size_t line = 0;
  };
  enum class Continued { No, Extended, Reopened };

  static types::Rect box(const ProjectedLine& line) { return tables::line_box(line); }

  // Emits the run's table after the lines of its range that it left out; returns the line after
  // the run.
  std::size_t table_step(tables::TableRun& run) {
    state_.emit_before(pending_, lines_[run.first_line].y, out_);
    close_text();
    for (const std::size_t l : tables::lines_left_out(run, lines_)) {
      if (lines_[l].text.empty()) continue;
      const std::string text = inline_md::escape_inline(paragraphs::collapse_whitespace(lines_[l].text));
      out_.push_back({blocks::Paragraph{text, false, false}, box(lines_[l])});
    }
    out_.push_back({std::move(run.block), run.bbox});
    return run.end_line;
  }

  void close_text() {
    state_.flush_paragraph(out_);
    state_.flush_code(out_);
    state_.reset_list();
  }

  // The line the current one would continue: the open paragraph's last line, else the open list
  // item's.
  const ProjectedLine* previous_line() const {
    if (state_.para) return &state_.para->last_line;
    if (state_.list_line) return &lines_[*state_.list_line];
    return nullptr;
  }

  void line_step(std::size_t i) {
    const ProjectedLine& line = lines_[i];
    state_.emit_before(pending_, line.y, out_);
    const std::string_view t = unicode::trimWhiteSpace(line.text);
    // Blank lines, and lines turned against the way the page reads, are passed over without
    // closing what is open.
    if (t.empty() || !headings::reads_upright(line, sideways_page_)) {
      // The next line's step spans this one: no measure of the paragraph's spacing.
      if (state_.para) state_.para->pitch.reset();
      return;
    }
    if (debug_) {
      trace::writeTraceLine("[md] y=" + trace::fixed(line.y, 1) + " h=" + trace::fixed(line.height, 1) + " size=" +
                            trace::fixed(line.font_size, 2) + " anchor=" + std::string(anchor_name(line.anchor)) +
                            " indent=" + trace::fixed(line.indent, 1) + " text=" + trace::debugQuoted(t) + "\n");
    }
    if (line.mono && !prose_with_code_words(line)) {
      add_code_line(line);
      return;
    }
    state_.flush_code(out_);
    if (const auto marks = decorative_marks(t)) {
      decoration(line, t, *marks);
      return;
    }
    const HeadingSignals signals = heading_signals(line, t, previous_line(), toc_title_seen_, context_);
    toc_title_seen_ = toc_title_seen_ || signals.toc_title;
    if (signals.candidate) {
      const Continued continued = continue_heading(i, t, signals.level);
      if (continued == Continued::Extended) return;
      if (continued == Continued::No) {
        push_heading(i, t, signals.level, "size/outline");
        return;
      }
    } else if (!lists::parse_list_marker(t) && t.find(". ") == std::string_view::npos && wrap_heading(i, t)) {
      return;
    }
    body_line(i, t, signals.suppressed);
  }

  // A line set mostly in a typewriter face that holds words of another face too is prose with code
  // words in it (a URL broken over two lines, a call named in a sentence), unless it goes on with
  // an open code block (a listing with its comments in italics).
  bool prose_with_code_words(const ProjectedLine& line) const {
    if (state_.code) return false;
    bool mono = false;
    bool other = false;
    for (const types::TextItem& item : line.items) {
      if (unicode::trimWhiteSpace(item.text).empty()) continue;
      (projection::is_mono_item(item) ? mono : other) = true;
    }
    return mono && other;
  }

  void add_code_line(const ProjectedLine& line) {
    state_.flush_paragraph(out_);
    state_.reset_list();
    if (!state_.code) state_.code.emplace();
    state_.code->add_line(line);
  }

  void decoration(const ProjectedLine& line, std::string_view t, std::size_t marks) {
    state_.flush_paragraph(out_);
    state_.reset_list();
    last_heading_.reset();
    const bool rule = marks >= kRuleMarks;
    if (rule) out_.push_back({blocks::Rule{}, box(line)});
    if (debug_) {
      trace::writeTraceLine(std::string("[md decorative] ") + (rule ? "rule" : "drop") + " '" + first_chars(t, 40) +
                            "'\n");
    }
  }

  // The heading this line would continue: the last block, a heading of `level` (any level when
  // none is given) set on the line last added to it, with no paragraph open since.
  blocks::PositionedBlock* heading_to_continue(const ProjectedLine& line, std::optional<std::uint8_t> level) {
    if (state_.para || !last_heading_ || out_.empty()) return nullptr;
    if (level && *level != last_heading_->level) return nullptr;
    const auto* heading = std::get_if<blocks::Heading>(&out_.back().block);
    if (heading == nullptr || heading->level != last_heading_->level) return nullptr;
    if (!paragraphs::continues_heading(lines_[last_heading_->line], line)) return nullptr;
    return &out_.back();
  }

  static std::size_t joined_length(const blocks::Heading& heading, std::string_view t) {
    return unicode::codePointCount(heading.text) + unicode::codePointCount(t) + 1;
  }

  // A heading candidate below a heading of its level: joined to it while the heading stays short;
  // past that, the heading was the start of a paragraph after all, and is reopened as one.
  Continued continue_heading(std::size_t i, std::string_view t, std::uint8_t level) {
    blocks::PositionedBlock* block = heading_to_continue(lines_[i], level);
    if (block == nullptr) return Continued::No;
    auto& heading = std::get<blocks::Heading>(block->block);
    if (joined_length(heading, t) <= kMaxHeadingChars) {
      const std::string u = paragraphs::collapse_whitespace(t);
      paragraphs::dehyphenate_join(heading.text, u, u);
      last_heading_ = LastHeading{level, i};
      return Continued::Extended;
    }
    const ProjectedLine& first = lines_[last_heading_->line];
    std::string text = std::move(heading.text);
    out_.pop_back();
    // The heading's text is plain; the paragraph's Markdown needs it escaped.
    std::string rendered = inline_md::escape_inline(text);
    state_.para = paragraphs::ParaAccum{std::move(text), std::move(rendered), first, box(first), std::nullopt};
    last_heading_.reset();
    return Continued::Reopened;
  }

  // A line below a heading that flows on from it, neither a list item nor a sentence run: the
  // heading's box takes it in, and its text too while the heading stays short.
  bool wrap_heading(std::size_t i, std::string_view t) {
    blocks::PositionedBlock* block = heading_to_continue(lines_[i], std::nullopt);
    if (block == nullptr) return false;
    block->bbox = tables::unite_boxes(block->bbox, box(lines_[i]));
    auto& heading = std::get<blocks::Heading>(block->block);
    const std::size_t combined = joined_length(heading, t);
    if (combined > kMaxHeadingChars) return false;
    if (debug_) {
      trace::writeTraceLine("[MD heading-wrap-uncond] merge h" + std::to_string(heading.level) + " '" +
                            first_chars(heading.text, 40) + "' <- '" + first_chars(t, 60) +
                            "' (prev_idx=" + std::to_string(last_heading_->line) + " cur_idx=" + std::to_string(i) +
                            " combined=" + std::to_string(combined) + ")\n");
    }
    inline_md::append_inline_continuation(heading.text, t, paragraphs::collapse_whitespace(t));
    last_heading_ = LastHeading{heading.level, i};
    return true;
  }

  // Closes what is open and emits the line as a heading that later lines may continue.
  void push_heading(std::size_t i, std::string_view t, std::uint8_t level, std::string_view kind) {
    state_.flush_paragraph(out_);
    state_.reset_list();
    if (debug_) {
      trace::writeTraceLine("[MD heading-emit " + std::string(kind) + "] h" + std::to_string(level) +
                            " idx=" + std::to_string(i) + " '" + first_chars(t, 80) +
                            "' size=" + trace::fixed(lines_[i].font_size, 2) + "\n");
    }
    out_.push_back({blocks::Heading{paragraphs::collapse_whitespace(t), level}, box(lines_[i])});
    last_heading_ = LastHeading{level, i};
  }

  // A heading level below every mapped size.
  std::uint8_t unmapped_level() const {
    return static_cast<std::uint8_t>(std::min<std::size_t>(context_.heading_map.size() + 1, kDeepestLevel));
  }

  void body_line(std::size_t i, std::string_view t, bool suppressed) {
    const ProjectedLine& line = lines_[i];
    // A contents entry is a line of its own whatever it starts with; a title wrapped onto it joins,
    // with the hanging indent of its lines after the first.
    const bool entry = context_.toc_page && ends_in_page_number(t);
    if (!entry && list_line(i, t, suppressed)) return;
    const ProjectedLine* previous = previous_line();
    const ProjectedLine* next = i + 1 < lines_.size() ? &lines_[i + 1] : nullptr;
    if (!entry && !suppressed && headings::looks_like_bold_heading(line, previous, next)) {
      push_heading(i, t, unmapped_level(), "bold");
      return;
    }
    if (!state_.para || !join_paragraph(line, t, context_.toc_page)) {
      state_.flush_paragraph(out_);
      state_.reset_list();
      state_.para = paragraphs::ParaAccum{paragraphs::collapse_whitespace(t), inline_md::render_line_inline(line),
                                          line, box(line), paragraphs::line_emphasis(line)};
      state_.para->pitch = paragraphs::opening_pitch(region_pitch_, line);
    }
    if (entry) state_.flush_paragraph(out_);
  }

  // A list item, or a line continuing the open one.
  bool list_line(std::size_t i, std::string_view t, bool suppressed) {
    if (const auto marker = lists::parse_list_marker(t)) {
      list_item(i, t, marker->marker, marker->ordered, marker->body, suppressed);
      return true;
    }
    if (ordered_.contains(i)) {
      if (const auto marker = lists::split_ordered_marker_for_emit(t)) {
        list_item(i, t, marker->marker, true, marker->body, suppressed);
        return true;
      }
    }
    return continue_list_item(i, t);
  }

  bool continue_list_item(std::size_t i, std::string_view t) {
    if (!state_.list_item || !state_.list_line || *state_.list_item >= out_.size()) return false;
    auto* item = std::get_if<blocks::ListItem>(&out_[*state_.list_item].block);
    if (item == nullptr || !paragraphs::paragraph_flow(lines_[*state_.list_line], lines_[i], true)) return false;
    // A line that starts left of the item's marker is the text after the list.
    const auto& item_box = out_[*state_.list_item].bbox;
    if (item_box && box(lines_[i]).x < item_box->x - lists::kSameLevelIndent) return false;
    inline_md::append_inline_continuation(item->text, t, inline_md::render_line_inline(lines_[i]));
    out_[*state_.list_item].bbox = tables::unite_boxes(out_[*state_.list_item].bbox, box(lines_[i]));
    state_.list_line = i;
    return true;
  }

  // With `hanging` (a contents page, whose entries end at their page numbers), a line indented
  // further than the one above, or set apart by space, still joins it.
  bool join_paragraph(const ProjectedLine& line, std::string_view t, bool hanging) {
    paragraphs::ParaAccum& para = *state_.para;
    if (!hanging && paragraphs::starts_new_paragraph(para, line)) return false;
    if (!paragraphs::paragraph_flow(para.last_line, line, hanging) && !continues_broken_word(para.last_line, line)) {
      return false;
    }
    const std::string u = paragraphs::collapse_whitespace(t);
    if (u.empty()) return true;
    para.bbox = tables::unite_boxes(para.bbox, box(line));
    const std::string rendered = inline_md::render_line_inline(line);
    if (para.text.empty()) {
      para.text += u;
      para.rendered += rendered;
      para.emphasis = paragraphs::line_emphasis(line);
    } else {
      paragraphs::dehyphenate_join(para.text, u, u);
      inline_md::append_line_continuation(para.rendered, para.last_line, line, u, rendered);
      para.emphasis = paragraphs::merge_emphasis(para.emphasis, paragraphs::line_emphasis(line));
    }
    paragraphs::note_line_step(para, line);
    para.last_line = line;
    return true;
  }

  void list_item(std::size_t i, std::string_view t, const std::string& marker, bool ordered, std::string_view body,
                 bool suppressed) {
    const ProjectedLine& line = lines_[i];
    if (ordered && !suppressed && headings::looks_like_numbered_bold_heading(line, body, previous_line())) {
      state_.flush_paragraph(out_);
      state_.reset_list();
      out_.push_back({blocks::Heading{paragraphs::collapse_whitespace(t), unmapped_level()}, box(line)});
      return;
    }
    state_.flush_paragraph(out_);
    state_.list_item = out_.size();
    state_.list_line = i;
    blocks::ListItem item{.marker = marker,
                          .text = list_item_text(line, marker, body),
                          .ordered = ordered,
                          .depth = nest_list_item(state_.list_levels, line.indent)};
    out_.push_back({std::move(item), box(line)});
  }

  std::span<const ProjectedLine> lines_;
  std::vector<tables::TableRun> runs_;
  std::optional<paragraphs::RegionPitch> region_pitch_;
  PendingInterruptions pending_;
  HeadingContext context_;
  bool sideways_page_ = false;
  bool debug_ = false;
  std::set<std::size_t> ordered_;
  FlowState state_;
  std::vector<PositionedBlock> out_;
  std::optional<LastHeading> last_heading_;
  bool toc_title_seen_ = false;
};

}  // namespace

std::vector<blocks::PositionedBlock> classify_region(std::span<const types::ProjectedLine> lines,
                                                     std::vector<std::pair<float, Interruption>> interruptions,
                                                     const types::ParsedPage& page, const tables::RuleSegments& rules,
                                                     std::span<const headings::HeadingSize> heading_map,
                                                     std::span<const types::OutlineTarget> outline, bool toc_page,
                                                     bool debug,
                                                     std::optional<std::vector<tables::TableRun>> text_runs) {
  std::vector<tables::TableRun> runs = region_table_runs(lines, rules, page.width, page.height, std::move(text_runs));
  PendingInterruptions pending = pending_interruptions(std::move(interruptions), runs, lines);
  const HeadingContext context{page.structNodes, outline, heading_map, page.height, toc_page};
  return RegionWalk(lines, std::move(runs), std::move(pending), context, headings::page_reads_sideways(page), debug)
      .blocks();
}

}  // namespace quorrel::markdown_layout::classify
