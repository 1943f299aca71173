#include "quorrel/markdown_layout/classify/flow_state.h"

#include <algorithm>
#include <array>
#include <span>

#include "base/unicode/lines.h"
#include "base/unicode/properties.h"
#include "quorrel/markdown_layout/blocks/splice.h"

namespace quorrel::markdown_layout::classify {
namespace {

namespace unicode = zyvocr::base::unicode;

constexpr std::array<std::string_view, 7> kCppMarkers = {"#include", "std::", "int main", "nullptr",
                                                         "->",       "::",    "template<"};
constexpr std::array<std::string_view, 15> kPythonMarkers = {
    "self.", "import ", "from ", "def ", "class ", "print(", "lambda ", "elif ", "f'", "f\"",
    "__",    " for ",   "len(",  "sorted(", "range("};
constexpr std::array<std::string_view, 10> kPythonBlockHeads = {"if ",   "for ",  "while ", "def ",    "class ",
                                                                "elif ", "else", "try",    "except", "with "};

std::size_t count_present(std::string_view code, std::span<const std::string_view> markers) {
  return static_cast<std::size_t>(std::count_if(markers.begin(), markers.end(), [&](std::string_view m) {
    return code.find(m) != std::string_view::npos;
  }));
}

bool has_python_block_header(std::string_view code) {
  std::size_t start = 0;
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

void FlowState::reset_list() {
  list_base.reset();
  list_item.reset();
  list_line.reset();
}

void FlowState::flush_paragraph(std::vector<blocks::PositionedBlock>& out) {
  if (!para) return;
  paragraphs::ParaAccum taken = std::move(*para);
  para.reset();
  if (unicode::trimWhiteSpace(taken.text).empty()) return;
  const auto bbox = taken.bbox;
  out.push_back({blocks::paragraph_from_accum(std::move(taken)), bbox});
}

void FlowState::flush_code(std::vector<blocks::PositionedBlock>& out) {
  if (!code) return;
  CodeAccum taken = std::move(*code);
  code.reset();
  if (taken.lines.empty()) return;
  auto lang = guess_code_language(unicode::joined(taken.lines, "\n"));
  out.push_back({blocks::Code{std::move(taken.lines), std::move(lang)}, taken.bbox});
}

void FlowState::emit_before(PendingInterruptions& pending, float y, std::vector<blocks::PositionedBlock>& out) {
  // Written as "not greater" so that a NaN key is emitted at once rather than blocking the queue.
  while (!pending.empty() && !(pending.front().first > y)) {
    Interruption interruption = std::move(pending.front().second);
    pending.pop_front();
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
