#include "quorrel/markdown_layout/inline/math_runs.h"

#include <cstddef>

namespace quorrel::markdown_layout::inline_md {
namespace {

// TAB, LF, FF, CR and space; vertical tab is not white space here.
bool is_ascii_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::vector<MathRun> math_runs(std::string_view text) {
  std::vector<MathRun> runs;
  std::size_t run_start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '$') {
      ++i;
      continue;
    }
    const std::size_t open = i++;  // a candidate that fails is skipped: scanning goes on after it
    if (open > 0 && text[open - 1] == '\\') continue;
    if (open + 1 >= text.size() || is_ascii_space(text[open + 1]) || text[open + 1] == '$') continue;
    const std::size_t close = text.find('$', open + 1);
    if (close == std::string_view::npos) continue;
    const std::string_view content = text.substr(open + 1, close - open - 1);
    if (is_ascii_space(content.back()) || content.back() == '\\') continue;
    const bool texlike = content.find_first_of("\\^{_") != std::string_view::npos;
    if (!texlike && close + 1 < text.size() && is_ascii_digit(text[close + 1])) continue;
    if (open > run_start) runs.push_back({false, text.substr(run_start, open - run_start)});
    runs.push_back({true, text.substr(open, close + 1 - open)});
    run_start = i = close + 1;
  }
  if (run_start < text.size()) runs.push_back({false, text.substr(run_start)});
  return runs;
}

}  // namespace quorrel::markdown_layout::inline_md
