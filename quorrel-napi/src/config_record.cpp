/*
 * Converts settings between the JavaScript record, where each field may be absent, and the native
 * config. Towards native, a default config is built and the fields that are present overwrite it;
 * towards JavaScript, the fields are filled from the config, with enums written as names and wide
 * numbers narrowed. Header maps travel as ordered name and value pairs in both directions. The two
 * conversions list the settings separately, so a new setting needs a line in each, or it is
 * silently ignored one way or missing the other.
 */
#include "quorrel-napi/src/config_record.h"

#include <algorithm>
#include <limits>

namespace quorrel_napi {
namespace {

using quorrel::config::ImageMode;
using quorrel::config::OutputFormat;
using quorrel::config::QuorrelConfig;

// Matching is exact and case-sensitive, so "JSON" is refused. "md" is accepted as an alias but
// reads back as "markdown", since output_format_name knows one name per format.
OutputFormat output_format(const std::string& text) {
  if (text == "json") return OutputFormat::Json;
  if (text == "text") return OutputFormat::Text;
  if (text == "markdown" || text == "md") return OutputFormat::Markdown;
  throw generic_failure("invalid outputFormat: " + text + " (expected 'json', 'text', or 'markdown')");
}

const char* output_format_name(OutputFormat format) {
  switch (format) {
    case OutputFormat::Json:
      return "json";
    case OutputFormat::Text:
      return "text";
    case OutputFormat::Markdown:
      return "markdown";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new format lacks a case.
  return "json";
}

// Unknown names are no error: they keep images as placeholders.
ImageMode image_mode(const std::string& text) {
  // "none" is an alias that reads back as "off".
  if (text == "off" || text == "none") return ImageMode::Off;
  if (text == "embed") return ImageMode::Embed;
  return ImageMode::Placeholder;
}

const char* image_mode_name(ImageMode mode) {
  switch (mode) {
    case ImageMode::Off:
      return "off";
    case ImageMode::Placeholder:
      return "placeholder";
    case ImageMode::Embed:
      return "embed";
  }
  return "placeholder";
}

// A present value replaces the setting (a plain or an optional one).
template <typename T, typename Setting>
void set_if(const std::optional<T>& value, Setting& setting) {
  // An absent value leaves the setting as it was, which in to_native means the native default. A
  // present but empty string or a false still counts as present and overwrites.
  if (value) setting = *value;
}

}  // namespace

JsHeaders Js<JsHeaders>::read(napi_env env, napi_value object) {
  napi_value names = nullptr;
  // A value that is no object is listed as Node-API converts it; null has no properties to list.
  require_properties(env, object);
  // Lists enumerable string-keyed properties, inherited ones included, and gives index keys as
  // strings, so each name can be read as a string below.
  check(env, napi_get_property_names(env, object, &names));
  const std::uint32_t count = array_length(env, names);
  JsHeaders headers;
  headers.pairs.reserve(count);
  for (std::uint32_t index = 0; index < count; ++index) {
    napi_value name = nullptr;
    check(env, napi_get_element(env, names, index, &name));
    napi_value value = nullptr;
    check(env, napi_get_property(env, object, name, &value));
    // The name is converted in its own statement because C++ leaves the order of function
    // arguments open; this way a bad name always fails before its value is converted.
    std::string text = Js<std::string>::read(env, name);
    headers.pairs.emplace_back(std::move(text), Js<std::string>::read(env, value));
  }
  return headers;
}

napi_value Js<JsHeaders>::write(napi_env env, const JsHeaders& headers) {
  napi_value object = nullptr;
  check(env, napi_create_object(env, &object));
  // A name that occurs twice in the pairs ends up as one property holding the later value, while
  // names differing only in case stay apart.
  for (const auto& [name, value] : headers.pairs) {
    // By a string key rather than a C string, so a name holding a NUL character stays whole.
    check(env, napi_set_property(env, object, Js<std::string>::write(env, name), Js<std::string>::write(env, value)));
  }
  return object;
}

// Throws for an unknown outputFormat, so no partly filled config reaches the caller.
QuorrelConfig JsQuorrelConfig::to_native() const {
  QuorrelConfig config;
  set_if(ocrLanguage, config.ocr_language);
  set_if(ocrEnabled, config.ocr_enabled);
  set_if(ocrServerUrl, config.ocr_server_url);
  if (ocrServerHeaders) config.ocr_server_headers = ocrServerHeaders->pairs;
  set_if(tessdataPath, config.tessdata_path);
  if (maxPages) config.max_pages = *maxPages;
  set_if(targetPages, config.target_pages);
  set_if(extractScreenshots, config.extract_screenshots);
  set_if(continueOnPageError, config.continue_on_page_error);
  // Narrowing to float can show when the config is read back: 150.1 returns as about 150.100006.
  if (dpi) config.dpi = static_cast<float>(*dpi);
  if (outputFormat) config.output_format = output_format(*outputFormat);
  set_if(preserveVerySmallText, config.preserve_very_small_text);
  set_if(password, config.password);
  set_if(quiet, config.quiet);
  if (numWorkers) config.num_workers = *numWorkers;
  if (imageMode) config.image_mode = image_mode(*imageMode);
  set_if(extractImages, config.extract_images);
  set_if(imageOutputDir, config.image_output_dir);
  set_if(extractLinks, config.extract_links);
  set_if(keepHeadersFooters, config.keep_headers_footers);
  set_if(extractAnnotations, config.extract_annotations);
  set_if(extractBlocks, config.extract_blocks);
  set_if(extractFormFields, config.extract_form_fields);
  set_if(extractStructureTree, config.extract_structure_tree);
  set_if(extractXfaPackets, config.extract_xfa_packets);
  set_if(extractDocumentMetadata, config.extract_document_metadata);
  set_if(extractContentBounds, config.extract_content_bounds);
  set_if(detectScreenshotRects, config.detect_screenshot_rects);
  set_if(renderFormFields, config.render_form_fields);
  set_if(ocrFailureFatal, config.ocr_failure_fatal);
  // Replaces the whole list, so an empty array clears any default delays, whereas leaving the
  // field out keeps them.
  if (ocrHedgeDelaysMs) config.ocr_hedge_delays_ms.assign(ocrHedgeDelaysMs->begin(), ocrHedgeDelaysMs->end());
  set_if(emitWordBoxes, config.emit_word_boxes);
  set_if(extractTextMetadata, config.extract_text_metadata);
  if (cropBox) {
    // The values are matched by position in the order top, right, bottom, left. All four have the
    // same type, so a swapped pair would compile and crop the wrong sides.
    config.crop_box = quorrel::config::CropBox{static_cast<float>(cropBox->top), static_cast<float>(cropBox->right),
                                               static_cast<float>(cropBox->bottom), static_cast<float>(cropBox->left)};
  }
  set_if(skipDiagonalText, config.skip_diagonal_text);
  if (pageOrientationCorrections) {
    // The angle is held at the 16-bit bound rather than wrapped, so the orientation step refuses
    // it by a value that still says it was too large.
    constexpr std::uint32_t kMaxAngle = std::numeric_limits<std::uint16_t>::max();
    for (const JsPageOrientationCorrection& correction : *pageOrientationCorrections) {
      // An angle of 65626 is stored as 65535; a bare cast would wrap it to 90 and make it look
      // like an ordinary quarter turn.
      config.page_orientation_corrections.push_back(
          {correction.page, static_cast<std::uint16_t>(std::min(correction.angle, kMaxAngle))});
    }
  }
  set_if(includeComplexity, config.include_complexity);
  set_if(extractVectorGraphics, config.extract_vector_graphics);
  return config;
}

JsQuorrelConfig JsQuorrelConfig::from_native(const QuorrelConfig& config) {
  JsQuorrelConfig js;
  js.ocrLanguage = config.ocr_language;
  js.ocrEnabled = config.ocr_enabled;
  js.ocrServerUrl = config.ocr_server_url;
  // No headers leaves the field absent rather than giving an empty object, so an empty object
  // passed in doesn't come back. The delay and correction lists below are set even when empty.
  if (!config.ocr_server_headers.empty()) js.ocrServerHeaders = JsHeaders{config.ocr_server_headers};
  js.tessdataPath = config.tessdata_path;
  js.maxPages = static_cast<std::uint32_t>(config.max_pages);
  js.targetPages = config.target_pages;
  js.extractScreenshots = config.extract_screenshots;
  js.continueOnPageError = config.continue_on_page_error;
  js.dpi = static_cast<double>(config.dpi);
  js.outputFormat = output_format_name(config.output_format);
  js.preserveVerySmallText = config.preserve_very_small_text;
  js.password = config.password;
  js.quiet = config.quiet;
  js.numWorkers = static_cast<std::uint32_t>(config.num_workers);
  js.imageMode = image_mode_name(config.image_mode);
  js.extractImages = config.extract_images;
  js.imageOutputDir = config.image_output_dir;
  js.extractLinks = config.extract_links;
  js.keepHeadersFooters = config.keep_headers_footers;
  js.extractAnnotations = config.extract_annotations;
  js.extractBlocks = config.extract_blocks;
  js.extractFormFields = config.extract_form_fields;
  js.extractStructureTree = config.extract_structure_tree;
  js.extractXfaPackets = config.extract_xfa_packets;
  js.extractDocumentMetadata = config.extract_document_metadata;
  js.extractContentBounds = config.extract_content_bounds;
  js.detectScreenshotRects = config.detect_screenshot_rects;
  js.renderFormFields = config.render_form_fields;
  js.ocrFailureFatal = config.ocr_failure_fatal;
  std::vector<std::uint32_t> delays;
  delays.reserve(config.ocr_hedge_delays_ms.size());
  for (const std::uint64_t delay : config.ocr_hedge_delays_ms) {
    // Delays are 64-bit natively and are held at the 32-bit maximum: 5000000000 becomes
    // 4294967295, where a bare cast would report 705032704, a much shorter delay.
    delays.push_back(static_cast<std::uint32_t>(std::min<std::uint64_t>(delay, std::numeric_limits<std::uint32_t>::max())));
  }
  js.ocrHedgeDelaysMs = std::move(delays);
  js.emitWordBoxes = config.emit_word_boxes;
  js.extractTextMetadata = config.extract_text_metadata;
  // cropBox stays absent when the config has none, so a caller can tell no cropping from a box of
  // zeros.
  if (config.crop_box) {
    const quorrel::config::CropBox& box = *config.crop_box;
    js.cropBox = JsCropBox{box.top, box.right, box.bottom, box.left};
  }
  js.skipDiagonalText = config.skip_diagonal_text;
  std::vector<JsPageOrientationCorrection> corrections;
  corrections.reserve(config.page_orientation_corrections.size());
  for (const quorrel::config::PageOrientationCorrection& correction : config.page_orientation_corrections) {
    // Widening the 16-bit angle loses nothing, but an angle that to_native capped reads back as
    // 65535, not as the number first given.
    corrections.push_back({correction.page, correction.angle});
  }
  js.pageOrientationCorrections = std::move(corrections);
  js.includeComplexity = config.include_complexity;
  js.extractVectorGraphics = config.extract_vector_graphics;
  return js;
}

}  // namespace quorrel_napi
