#include "extensions/host/stderr_window.h"

#include <cmath>
#include <cstdio>

#include <unistd.h>

namespace zyvocr::extension_host {

StderrTextView::StderrTextView(std::FILE* out) : out_(out), bold_(::isatty(::fileno(out)) == 1) {}

std::string escapedControlCharacters(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  char buffer[16];
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n' && i + 1 == text.size()) {
      escaped += '\n';
    } else if (byte == '\n') {
      escaped += "\\n";
    } else if (byte == '\t') {
      escaped += "\\t";
    } else if (byte == '\r') {
      escaped += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      std::snprintf(buffer, sizeof buffer, "\\x%02X", byte);
      escaped += buffer;
    } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080 to U+009F: terminals take some of them as control sequences.
      std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned char>(text[i + 1]));
      escaped += buffer;
      ++i;
    } else {
      escaped += static_cast<char>(byte);
    }
  }
  return escaped;
}

void StderrTextView::append(const StyledText& text) {
  std::string line = escapedControlCharacters(text.text);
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
  if (line == shown_) return;
  shown_ = line;
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
}

}  // namespace zyvocr::extension_host
