// The window of a file action as its controller sees it: a log of styled lines and a determinate
// progress bar. Whoever shows the window supplies them; the controller calls them on the main
// thread only.
#pragma once

#include <string>

namespace zyvocr {

// One log text in one of the two styles: small (grey, 10 points) or bold (11 points).
struct StyledText {
  enum class Style { small, bold };
  Style style = Style::small;
  std::string text;

  static StyledText small(std::string text) { return {Style::small, std::move(text)}; }
  static StyledText bold(std::string text) { return {Style::bold, std::move(text)}; }
  friend bool operator==(const StyledText&, const StyledText&) = default;
};

class TextView {
 public:
  virtual ~TextView() = default;
  // Appends to the text storage.
  virtual void append(const StyledText& text) = 0;
  virtual void scrollToEndOfDocument() = 0;

  // Appends, then scrolls to the end.
  void appendStatus(const StyledText& text) {
    append(text);
    scrollToEndOfDocument();
  }
};

class ProgressIndicator {
 public:
  virtual ~ProgressIndicator() = default;
  virtual void setDoubleValue(double value) = 0;
  virtual void setMaxValue(double maxValue) = 0;
  virtual void incrementBy(double delta) = 0;
};

}  // namespace zyvocr
