/*
 * Finds TeX formulas in two independent ways. math_runs scans raw text for dollar signs, trying
 * display_end at each candidate and the single-dollar rules only when that finds nothing.
 * display_formula scans no text for formulas: it relies on the isMath flag of a line's items, so
 * dollar signs in an unflagged item count as ordinary text there. Its result is what
 * render_display_formula turns into Markdown.
 */
#include "quorrel/markdown_layout/inline/math_runs.h"

#include <cstddef>

#include "base/unicode/properties.h"

namespace quorrel::markdown_layout::inline_md {
namespace {

namespace unicode = zyvocr::base::unicode;

// TAB, LF, FF, CR and space; vertical tab is not white space here.
bool is_ascii_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The end of a display formula opening at `open` ("$$"), after its closing "$$"; 0 when there is
// none.
std::size_t display_end(std::string_view text, std::size_t open) {
  if (open + 1 >= text.size() || text[open + 1] != '$') return 0;
  const std::size_t close = text.find("$$", open + 2);
  if (close == std::string_view::npos) return 0;
  // Blank content counts as no formula. The 0 cannot be mistaken for an end, since even "$$x$$" at
  // offset 0 ends at 5.
  if (unicode::trimWhiteSpace(text.substr(open + 2, close - open - 2)).empty()) return 0;
  return close + 2;
}

// An equation number as TeX sets it beside a display: "(12)", "(2.3)", "(A.1)", "(4a)".
std::optional<std::string_view> equation_number(std::string_view text) {
  constexpr std::size_t kLongestNumber = 8;
  // The limit counts the parentheses, which leaves six characters between them; the lower bound
  // keeps "()" out.
  if (text.size() < 3 || text.size() > kLongestNumber || text.front() != '(' || text.back() != ')') {
    return std::nullopt;
  }
  const std::string_view inner = text.substr(1, text.size() - 2);
  bool digit = false;
  for (const char c : inner) {
    if (!is_ascii_digit(c) && !is_ascii_letter(c) && c != '.') return std::nullopt;
    digit = digit || is_ascii_digit(c);
  }
  if (!digit) return std::nullopt;
  return inner;
}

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
    std::size_t end = display_end(text, open);
    if (end == 0) {
      // In "$$x$" the first sign fails here because another follows it; the second then opens
      // "$x$", giving a plain "$" and a formula.
      if (open + 1 >= text.size() || is_ascii_space(text[open + 1]) || text[open + 1] == '$') continue;
      const std::size_t close = text.find('$', open + 1);
      if (close == std::string_view::npos) continue;
      const std::string_view content = text.substr(open + 1, close - open - 1);
      // The content has at least one character for back() to read, because a "$" right after the
      // opening sign was ruled out above.
      if (is_ascii_space(content.back()) || content.back() == '\\') continue;
      const bool texlike = content.find_first_of("\\^{_") != std::string_view::npos;
      // "$5,$6" stops here: its content "5," has no TeX character and a 6 follows the closing
      // sign. "$x^2$3" passes because of its "^".
      if (!texlike && close + 1 < text.size() && is_ascii_digit(text[close + 1])) continue;
      end = close + 1;
    }
    // Plain text is written only once a formula is certain, so the signs of failed candidates stay
    // inside the plain run around them.
    if (open > run_start) runs.push_back({false, text.substr(run_start, open - run_start)});
    runs.push_back({true, text.substr(open, end - open)});
    run_start = i = end;
  }
  if (run_start < text.size()) runs.push_back({false, text.substr(run_start)});
  return runs;
}

std::optional<DisplayFormula> display_formula(const types::ProjectedLine& line) {
  std::optional<DisplayFormula> found;
  std::optional<std::string_view> other;
  for (const types::TextItem& item : line.items) {
    const std::string_view text = unicode::trimWhiteSpace(item.text);
    if (text.empty()) continue;
    // The length check keeps a lone "$" or "$$" from counting as a formula with nothing in it.
    if (item.isMath && text.size() > 2 && text.front() == '$' && text.back() == '$') {
      if (!found) {
        found.emplace();
      } else {
        found->tex += " \\qquad ";
      }
      found->tex += text.substr(1, text.size() - 2);
    } else if (other) {
      return std::nullopt;
    } else {
      // The one other text may come before or after the formulas, so it is judged as a number only
      // after the loop.
      other = text;
    }
  }
  if (found && other) {
    const std::optional<std::string_view> number = equation_number(*other);
    if (!number) return std::nullopt;
    found->tag = *number;
  }
  return found;
}

std::string render_display_formula(const DisplayFormula& formula) {
  std::string out = "$$";
  out += formula.tex;
  if (!formula.tag.empty()) {
    out += " \\tag{";
    out += formula.tag;
    out += '}';
  }
  out += "$$";
  return out;
}

}  // namespace quorrel::markdown_layout::inline_md
