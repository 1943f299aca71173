#include "quorrel/markdown_layout/tables/escape.h"

#include <cstddef>

#include "quorrel/markdown_layout/inline/escape.h"
#include "quorrel/markdown_layout/inline/math_runs.h"

namespace quorrel::markdown_layout::tables {
namespace {

// The byte length of the line break starting at `at`, 0 when there is none.
std::size_t line_break_length(std::string_view text, std::size_t at) {
  const char c = text[at];
  if (c == '\n') return 1;
  if (c == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
  // U+2028 and U+2029: E2 80 A8 and E2 80 A9.
  if (c == '\xE2' && text.substr(at, 2) == "\xE2\x80" && at + 2 < text.size() &&
      (text[at + 2] == '\xA8' || text[at + 2] == '\xA9')) {
    return 3;
  }
  return 0;
}

void append_cell_run(std::string& out, std::string_view run, bool math) {
  std::size_t i = 0;
  while (i < run.size()) {
    if (const std::size_t n = line_break_length(run, i); n > 0) {
      out += ' ';
      i += n;
      continue;
    }
    const char c = run[i];
    if (c == '|' || (!math && c == '\\')) {
      out += '\\';
    } else if (c == '<' && inline_md::opens_html_tag(run, i)) {
      if (math) {
        out += inline_md::kMathTagGuard;
        ++i;
        continue;
      }
      out += '\\';
    }
    out += c;
    ++i;
  }
}

}  // namespace

std::string escape_table_cell(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const inline_md::MathRun& run : inline_md::math_runs(text)) append_cell_run(out, run.text, run.math);
  return out;
}

std::string escape_html_cell(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t i = 0;
  while (i < text.size()) {
    if (const std::size_t n = line_break_length(text, i); n > 0) {
      out += ' ';
      i += n;
      continue;
    }
    switch (text[i]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += text[i];
    }
    ++i;
  }
  return out;
}

}  // namespace quorrel::markdown_layout::tables
