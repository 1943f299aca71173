/*
 * Replaces the markup characters in one pass over the input, so an ampersand it has just written
 * is not escaped again.
 */
#include "extensions/shared/markup.h"

namespace zyvocr {

std::string markupEscaped(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

}  // namespace zyvocr
