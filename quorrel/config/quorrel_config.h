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

// What becomes of the document's images: nothing, a placeholder block, or extracted and written.
enum class ImageMode { Off, Placeholder, Embed };

// A frame of the page, each side a fraction of the page's width or height measured inwards.
struct CropBox {
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
  float left = 0.0f;
};

// A quarter turn (or none) applied to one page when the document is opened.
struct PageOrientationCorrection {
  std::uint32_t page = 0;   // 1-based
  std::uint16_t angle = 0;  // degrees: 0, 90, 180 or 270
};

// The most OCR recognitions a parse runs at once. Each holds a page raster (up to about 50 MB at
// the 4096-pixel cap) and a recogniser, so more workers than this buy no speed and can exhaust
// memory.
inline constexpr std::size_t kMaxNumWorkers = 64;

// Throws QuorrelError "invalid config: numWorkers must be at most 64 (got N)" above the bound.
void check_num_workers(std::uint64_t num_workers);

// max(processors - 1, 1); 0 processors means the system could not tell, which gives 1.
std::size_t num_workers_for_processors(std::size_t processors);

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
  // Most pages one parse extracts; also the end of a batch session.
  std::size_t max_pages = 1000;
  // Page selection such as "1,3,5-7" (parse_target_pages); absent means every page.
  std::optional<std::string> target_pages;
  // Render every extracted page to a PNG screenshot in the result.
  bool extract_screenshots = false;
  // A page whose complexity, screenshot or extraction fails is reported and skipped instead of
  // failing the parse.
  bool continue_on_page_error = false;
  // Resolution of OCR rendering and screenshots, dots per inch.
  float dpi = 150.0f;
  OutputFormat output_format = OutputFormat::Json;
  // Carried for the caller; no stage reads it.
  bool preserve_very_small_text = false;
  // Opens an encrypted PDF; also handed to office conversion.
  std::optional<std::string> password;
  // Suppresses the "[quorrel] ..." timing lines.
  bool quiet = false;
  // Most OCR recognitions in flight, 0 counting as 1; at most kMaxNumWorkers.
  std::size_t num_workers = default_num_workers();
  ImageMode image_mode = ImageMode::Placeholder;
  bool extract_images = false;
  // Where extracted images are written.
  std::optional<std::string> image_output_dir;
  // Links are extracted only with Markdown output.
  bool extract_links = true;
  bool keep_headers_footers = false;
  bool extract_annotations = false;
  // Fill every page's layout blocks.
  bool extract_blocks = false;
  // Repair and extract form fields, and report the form type.
  bool extract_form_fields = false;
  bool extract_structure_tree = false;
  bool extract_xfa_packets = false;
  // Scan the raw file's metadata (only for inputs that needed no conversion).
  bool extract_document_metadata = false;
  bool extract_content_bounds = false;
  // Find solid rectangles and lines on screenshots.
  bool detect_screenshot_rects = false;
  // Draw form fields into screenshots and OCR renderings.
  bool render_form_fields = false;
  // An OCR failure on a page fails the parse instead of keeping the page's own text.
  bool ocr_failure_fatal = true;
  // Start delays of hedged requests to the OCR server, in milliseconds.
  std::vector<std::uint64_t> ocr_hedge_delays_ms;
  // Keep word boxes on text items.
  bool emit_word_boxes = false;
  // Keep font and colour metadata on text items.
  bool extract_text_metadata = false;
  // Keep only text wholly inside this frame of the page.
  std::optional<CropBox> crop_box;
  // Drop text that is neither upright nor turned by a quarter (within 2 degrees).
  bool skip_diagonal_text = false;
  // Pages to turn when the document is opened, applied in list order.
  std::vector<PageOrientationCorrection> page_orientation_corrections;
  // Attach OCR and layout complexity to every page.
  bool include_complexity = false;
  bool extract_vector_graphics = false;

  // The processor count minus one, at least 1 (1 when the system cannot tell).
  static std::size_t default_num_workers();
};

}  // namespace quorrel::config
