/*
 * Normalises line breaks, splits text into lines and joins parts again. The pieces are returned as
 * owned strings, so they do not depend on the input staying alive.
 */
#include "base/unicode/lines.h"

#include "base/unicode/convert.h"
#include "base/unicode/properties.h"

namespace zyvocr::base::unicode {

std::string normalizedLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      // Skips the LF of a CR LF pair, so the pair yields one break: "a\r\n\rb" becomes "a\n\nb".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::vector<std::string> splitAtNewlines(std::string_view text) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const auto c = decodeUTF8(text, i);
    if (c && isNewline(*c)) {
      lines.emplace_back();
    } else {
      // The original bytes are copied, not the decoded value, which keeps ill-formed sequences
      // unchanged.
      lines.back().append(text.substr(start, i - start));
    }
  }
  return lines;
}

std::vector<std::string> splitOnLineFeed(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      // The rest after the last LF is always added, even when empty: "a\n" gives "a" and "".
      lines.emplace_back(text.substr(start));
      return lines;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::vector<std::string> normalizedLines(std::string_view text) { return splitOnLineFeed(normalizedLineBreaks(text)); }

std::string joined(std::span<const std::string> parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace zyvocr::base::unicode
