/*
 * Two page limits come from the environment: each getter passes a variable's name and its default
 * to one lookup, which hands the text to a strict parser and falls back to the default when the
 * parser refuses it.
 */
#include "ZyvOCRHelper/export/export_page_thresholds.h"

#include <charconv>
#include <string>
#include <cstdlib>

namespace zyvocr {

std::optional<std::int64_t> parseExportPageThreshold(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Parsed with its sign so that the most negative 64-bit value is in range.
  std::string signedText = negative ? "-" : "";
  signedText.append(text);
  std::int64_t value = 0;
  // A number past 64 bits, such as 9223372036854775808, comes back as an error and is refused, not
  // clipped.
  const auto [end, error] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
  if (error != std::errc() || end != signedText.data() + signedText.size()) return std::nullopt;
  return value;
}

std::int64_t exportPageThreshold(const char* variable, std::int64_t defaultValue) {
  const char* text = std::getenv(variable);
  if (text == nullptr || *text == '\0') return defaultValue;
  const auto value = parseExportPageThreshold(text);
  if (!value) return defaultValue;
  // With 1 the limit already holds for a one-page document, so 0 or -5 means "from the first
  // page", not "off".
  return *value < 2 ? 1 : *value;
}

std::int64_t replacementPdfStreamingPageThreshold() {
  return exportPageThreshold("ZYV_EXPORT_STREAMING_PAGE_THRESHOLD", 1024);
}

std::int64_t replacementGenerationChildPageThreshold() {
  return exportPageThreshold("ZYV_EXPORT_GENERATION_CHILD_PAGE_THRESHOLD", 512);
}

}  // namespace zyvocr
