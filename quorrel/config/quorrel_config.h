// The settings one parse runs under: a plain value record, copied freely. A default-constructed
// record holds every default.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorrel::config {

// What the caller wants back. Json and Text behave alike inside the library.
enum class OutputFormat { Json, Text, Markdown };

// The most OCR recognitions a parse runs at once. Each holds a page raster (up to about 50 MB at
// the 4096-pixel cap) and a recogniser, so more workers than this buy no speed and can exhaust
// memory.
inline constexpr std::size_t kMaxNumWorkers = 64;

// Throws QuorrelError "invalid config: numWorkers must be at most 64 (got N)" above the bound.
void check_num_workers(std::uint64_t num_workers);

struct QuorrelConfig {
  // "+"-joined language codes handed unchanged with every OCR request.
  std::string ocr_language = "eng";
  // Off: no OCR engine is made and no page is recognised.
  bool ocr_enabled = true;
  // When present, OCR goes to the OCR server at this address instead of Tesseract.
  std::optional<std::string> ocr_server_url;
  // Extra request headers for the OCR server, (name, value), sent in this order.
  std::vector<std::pair<std::string, std::string>> ocr_server_headers;
  // Tesseract's language-data folder.
  std::optional<std::string> tessdata_path;
  // A page whose complexity, screenshot or extraction fails is reported and skipped instead of
  // failing the parse.
  bool continue_on_page_error = false;
  // Resolution of OCR rendering and screenshots, dots per inch.
  float dpi = 150.0f;
  OutputFormat output_format = OutputFormat::Json;
  // Most OCR recognitions in flight, 0 counting as 1; at most kMaxNumWorkers.
  std::size_t num_workers = default_num_workers();
  // Fill every page's layout blocks.
  bool extract_blocks = false;
  // Draw form fields into screenshots and OCR renderings.
  bool render_form_fields = false;
  // An OCR failure on a page fails the parse instead of keeping the page's own text.
  bool ocr_failure_fatal = true;
  // Start delays of hedged requests to the OCR server, in milliseconds.
  std::vector<std::uint64_t> ocr_hedge_delays_ms;
  // Keep word boxes on text items.
  bool emit_word_boxes = false;

  // The processor count minus one, at least 1 (1 when the system cannot tell).
  static std::size_t default_num_workers();
};

}  // namespace quorrel::config
