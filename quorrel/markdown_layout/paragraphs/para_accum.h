// The paragraph that region classification accumulates line by line.
#pragma once

#include <optional>
#include <string>

#include "quorrel/types/projected_line.h"
#include "quorrel/types/rect.h"

namespace quorrel::markdown_layout::paragraphs {

// Bold and italic shared by every line of a paragraph.
struct Emphasis {
  bool bold = false;
  bool italic = false;
  bool operator==(const Emphasis&) const = default;
};

struct ParaAccum {
  std::string text;      // plain: each line's collapsed text, joined by dehyphenate_join
  std::string rendered;  // the same lines as inline Markdown, joined the same way
  types::ProjectedLine last_line;
  std::optional<types::Rect> bbox;  // union of the lines' boxes
  std::optional<Emphasis> emphasis;
  // The distance from the paragraph's second-to-last line down to its last one (note_line_step);
  // none while it has one line.
  std::optional<float> pitch = std::nullopt;
};

// A line's emphasis: its uniform style's bold and italic (monospace ignored); nothing when it has
// no uniform style or is struck through.
std::optional<Emphasis> line_emphasis(const types::ProjectedLine& line);

// The emphasis of a paragraph after adding a line: kept only when both have one and they agree.
std::optional<Emphasis> merge_emphasis(const std::optional<Emphasis>& paragraph, const std::optional<Emphasis>& line);

}  // namespace quorrel::markdown_layout::paragraphs
