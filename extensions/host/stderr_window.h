// A file action's window on standard error: log lines as they are appended (bold ones between
// terminal bold codes when standard error is a terminal) and the progress bar as
// "progress <value>/<max>" lines, written once a maximum has been set and whenever either changes.
// Control characters inside a line (a newline or an escape code in a file name) are shown escaped,
// so every log line stays one line and no file name can drive the terminal.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "extensions/shared/action_view.h"

namespace zyvocr::extension_host {

// The text with its control characters (C0 and C1, DEL) written as "\n", "\t", "\r", "\xNN" or
// "\u00NN"; a line break that ends the text stays.
std::string escapedControlCharacters(std::string_view text);

class StderrTextView : public TextView {
 public:
  explicit StderrTextView(std::FILE* out = stderr);
  void append(const StyledText& text) override;
  void scrollToEndOfDocument() override {}

  // The last failure line shown ("*** <message>", escaped, without its line break); empty when none.
  const std::string& lastFailureLine() const { return lastFailureLine_; }

 private:
  std::FILE* out_;
  bool bold_;
  std::string lastFailureLine_;
};

class StderrProgressIndicator : public ProgressIndicator {
 public:
  explicit StderrProgressIndicator(std::FILE* out = stderr) : out_(out) {}
  void setDoubleValue(double value) override;
  void setMaxValue(double maxValue) override;
  void incrementBy(double delta) override;

 private:
  void show();
  std::FILE* out_;
  double value_ = 0;
  std::optional<double> maxValue_;
  std::string shown_;
};

// A progress number as a person writes it: whole numbers without a fraction.
std::string progressNumber(double value);

}  // namespace zyvocr::extension_host
