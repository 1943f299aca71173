/*
 * Turns a typed page number and an environment variable into values for the commands, with an
 * empty result when there is nothing usable.
 */
#include "pdfium/tools/qprobe_args.h"

#include <charconv>
#include <cstdlib>

namespace qprobe {

std::optional<int> pageNumber(std::string_view text) {
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars stops at the first character that is no digit, so end must reach the end of the
  // text: "12x", "+3" and "0" are all refused, as is a number too large for int.
  if (error != std::errc{} || end != text.data() + text.size() || number < 1) return std::nullopt;
  return number;
}

std::unique_ptr<quorrel::font_db_resolver::FontDbResolver> fontDbResolverFromEnvironment() {
  const char* folder = std::getenv("QUORREL_FONT_DB_DIR");
  if (folder == nullptr || *folder == '\0') return nullptr;
  return std::make_unique<quorrel::font_db_resolver::FontDbResolver>(folder);
}

}  // namespace qprobe
