// The flow state of one region's walk: what is open (paragraph, code block, list) and the pending
// interruptions, with the operations that close the open block and emit the interruptions due.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quorrel/markdown_layout/blocks/blocks.h"
#include "quorrel/markdown_layout/paragraphs/para_accum.h"
#include "quorrel/types/image.h"
#include "quorrel/types/projected_line.h"
#include "quorrel/types/rect.h"

namespace quorrel::markdown_layout::classify {

// A rule, a figure or a finished block placed into a region's text flow by its top y.
struct RuleInterruption {
  types::Rect bbox;
};
struct FigureInterruption {
  types::ImageRef image;  // its id, format and box are read
};
struct BlockInterruption {
  blocks::PositionedBlock block;
};
using Interruption = std::variant<RuleInterruption, FigureInterruption, BlockInterruption>;

// The block an interruption becomes: a rule or a figure with its box, or the finished block.
blocks::PositionedBlock interruption_block(Interruption interruption);

// Interruptions sorted by the y at which they enter the flow, consumed from the front.
using PendingInterruptions = std::deque<std::pair<float, Interruption>>;

struct CodeAccum {
  std::vector<std::string> lines;  // one per source line, trimmed at the end
  std::optional<types::Rect> bbox;  // union of the lines' boxes
  // Where each line starts and how wide one character of it is: the page shows a code line's
  // indentation as space before it, which its text often does not hold.
  std::vector<float> lefts;
  std::vector<float> advances;

  void add_line(const types::ProjectedLine& line);
  // The lines, each indented by as many spaces as its start lies characters right of the block's
  // leftmost line (at most 40), or by its own leading white space where that is more.
  std::vector<std::string> indented_lines() &&;
};

struct FlowState {
  std::optional<std::size_t> list_item;  // position in the output of the open list item
  std::optional<std::size_t> list_line;  // the last region line that went into it
  std::optional<paragraphs::ParaAccum> para;
  std::optional<CodeAccum> code;
  std::vector<float> list_levels;  // marker indents of the current list's open levels, outermost first

  void reset_list();
  // Closes the open paragraph: a Paragraph block with its box, unless its text is blank.
  void flush_paragraph(std::vector<blocks::PositionedBlock>& out);
  // Closes the open code block: a Code block with its language guess and box, unless it has no
  // lines.
  void flush_code(std::vector<blocks::PositionedBlock>& out);
  // Emits, in order, every pending interruption whose key is not greater than y (a NaN key
  // included), each after closing the paragraph, the code block and the list.
  void emit_before(PendingInterruptions& pending, float y, std::vector<blocks::PositionedBlock>& out);
};

// "json", "cpp" or "python" by the markers the code shows; nothing when it shows too few.
std::optional<std::string> guess_code_language(std::string_view code);

}  // namespace quorrel::markdown_layout::classify
