/*
 * Turns typed arguments into checked values for the qprobe commands, with an absent result or
 * false for text that can't be used. A number counts only when its whole piece of text is
 * consumed, and lists apply that to each piece between commas. OCR options take two steps: one
 * call per option fills the configuration, and a separate check then judges the combination, so
 * the options can come in any order.
 */
#include "quorrel/tools/qprobe_args.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace qprobe {

std::optional<int> pageNumber(std::string_view text) {
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // "12" gives 12; "7x" stops before the end, "0" and "-3" fall below 1, and a value too large for
  // int sets the error.
  if (error != std::errc{} || end != text.data() + text.size() || number < 1) return std::nullopt;
  return number;
}

std::optional<std::vector<std::uint32_t>> pageList(std::string_view text) {
  std::vector<std::uint32_t> pages;
  while (true) {
    const std::size_t comma = text.find(',');
    // With no comma left, substr takes the whole rest, so the last number needs no case of its
    // own. An empty piece, as in "5,,2", rejects the entire list.
    const auto number = pageNumber(text.substr(0, comma));
    if (!number) return std::nullopt;
    pages.push_back(static_cast<std::uint32_t>(*number));
    if (comma == std::string_view::npos) return pages;
    text.remove_prefix(comma + 1);
  }
}

std::unique_ptr<quorrel::font_db_resolver::FontDbResolver> fontDbResolverFromEnvironment() {
  return quorrel::font_db_resolver::font_db_resolver_from_environment();
}

namespace {

// Appends to out, so a repeated --hedge extends the delays already read.
bool readHedges(std::string_view text, std::vector<std::uint64_t>& out) {
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view part = text.substr(0, comma);
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (error != std::errc{} || end != part.data() + part.size()) return false;
    out.push_back(value);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return !out.empty();
}

}  // namespace

std::optional<bool> readOcrEngineOption(std::string_view option, const std::string& value,
                                        quorrel::config::QuorrelConfig& config) {
  if (option == "--lang") {
    config.ocr_language = value;
  } else if (option == "--tessdata") {
    config.tessdata_path = value;
  } else if (option == "--ocr-server") {
    config.ocr_server_url = value;
  } else if (option == "--header") {
    const std::size_t colon = value.find(':');
    if (colon == std::string::npos) return false;
    // Splits at the first colon only: "A:b:c" gives "A" and "b:c". A space after the colon stays
    // in the value.
    config.ocr_server_headers.emplace_back(value.substr(0, colon), value.substr(colon + 1));
  } else if (option == "--hedge") {
    return readHedges(value, config.ocr_hedge_delays_ms);
  } else {
    return std::nullopt;
  }
  return true;
}

bool ocrEngineOptionsAgree(const quorrel::config::QuorrelConfig& config) {
  // Tests whether the options are present, not what they contain.
  if (config.tessdata_path && config.ocr_server_url) return false;
  return config.ocr_server_url || (config.ocr_server_headers.empty() && config.ocr_hedge_delays_ms.empty());
}

}  // namespace qprobe
