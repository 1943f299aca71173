#include "extensions/host/stderr_window.h"

#include <cmath>

#include <unistd.h>

namespace zyvocr::extension_host {

StderrTextView::StderrTextView(std::FILE* out) : out_(out), bold_(::isatty(::fileno(out)) == 1) {}

void StderrTextView::append(const StyledText& text) {
  std::string line = text.text;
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
