/*
 * Writes log lines and progress lines to one stream, flushing after each so that a reader sees
 * them as they come. Log text is escaped before the bold codes are added, so the only escape
 * sequences that reach the terminal from the log are the ones added here.
 */
#include "extensions/host/stderr_window.h"

#include <cmath>
#include <cstdio>

#include <unistd.h>

#include "base/unicode/escape.h"

namespace zyvocr::extension_host {

StderrTextView::StderrTextView(std::FILE* out) : out_(out), bold_(::isatty(::fileno(out)) == 1) {}

namespace {

// "\n", "\t" and "\r" by name, other C0 controls and DEL as "\xNN", C1 controls (which terminals
// may act on) as "\u00NN".
void appendControlEscape(std::string& out, char32_t c) {
  char buffer[16];
  switch (c) {
    case U'\n': out += "\\n"; return;
    case U'\t': out += "\\t"; return;
    case U'\r': out += "\\r"; return;
    default: break;
  }
  std::snprintf(buffer, sizeof buffer, c < 0x80 ? "\\x%02X" : "\\u%04X", static_cast<unsigned>(c));
  out += buffer;
}

}  // namespace

std::string escapedControlCharacters(std::string_view text) {
  namespace unicode = base::unicode;
  // Only one closing line break is spared: "a\n\n" keeps its last break and shows the first as a
  // backslash and an n.
  const bool endsLine = text.ends_with('\n');
  if (endsLine) text.remove_suffix(1);
  return unicode::escapeCharacters(text, {unicode::isControl, appendControlEscape}) + (endsLine ? "\n" : "");
}

void StderrTextView::append(const StyledText& text) {
  std::string line = escapedControlCharacters(text.text);
  // Taken before the bold codes go in, so the stored line is free of them.
  if (line.starts_with("*** ")) lastFailureLine_ = line.ends_with('\n') ? line.substr(0, line.size() - 1) : line;
  if (bold_ && text.style == StyledText::Style::bold) {
    const bool endsLine = !line.empty() && line.back() == '\n';
    if (endsLine) line.pop_back();
    line = "\x1b[1m" + line + "\x1b[0m" + (endsLine ? "\n" : "");
  }
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
}

std::string progressNumber(double value) {
  // Below 2^53 in size, a whole double converts to long long exactly: 3.0 gives "3". Fractions,
  // larger values, infinities and NaN take the %.15g path, so 1.5 gives "1.5".
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9007199254740992.0) {
    return std::to_string(static_cast<long long>(value));
  }
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  return buffer;
}

void StderrProgressIndicator::setDoubleValue(double value) {
  value_ = value;
  show();
}

void StderrProgressIndicator::setMaxValue(double maxValue) {
  maxValue_ = maxValue;
  show();
}

void StderrProgressIndicator::incrementBy(double delta) {
  value_ += delta;
  show();
}

void StderrProgressIndicator::show() {
  if (!maxValue_) return;
  const std::string line = "progress " + progressNumber(value_) + "/" + progressNumber(*maxValue_) + "\n";
  // Compares the formatted text, so setting a maximum of 3 twice at value 0 writes "progress 0/3"
  // once.
  if (line == shown_) return;
  shown_ = line;
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
}

}  // namespace zyvocr::extension_host
