/*
 * Turns one NAME=VALUE text into a change of the parser configuration. The name is looked up first
 * among the true/false switches, then among the numeric, text, list and named-choice settings, and
 * the value is parsed for the kind that name calls for. Numbers must use up their whole text, so
 * trailing characters make the assignment fail. False stands for an unknown name as well as for a
 * bad value, and no message is printed; reporting is left to the caller.
 */
#include "quorrel/tools/qprobe_settings.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qprobe {

namespace {

using quorrel::config::QuorrelConfig;

// Reads the whole text as one number. from_chars skips no white space, takes no plus sign and
// reports empty or out-of-range text as an error, so " 5", "5x" and, for 16 bits, "70000" all give
// nullopt. For floats it accepts "inf" and "nan", which is why the float callers test isfinite.
template <typename T>
std::optional<T> numberOf(std::string_view text) {
  T value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Empty parts are kept, so there is one part more than there are separators: "a,,b" gives three
// and an empty text gives one. The parts are views into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string_view::npos ? at : at - from));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

// Maps a name to a pointer to the bool member it sets, so a further switch needs only a row here.
// The table is built on the first call and then shared.
const std::map<std::string_view, bool QuorrelConfig::*>& switches() {
  static const std::map<std::string_view, bool QuorrelConfig::*> table{
      {"ocr_enabled", &QuorrelConfig::ocr_enabled},
      {"extract_screenshots", &QuorrelConfig::extract_screenshots},
      {"continue_on_page_error", &QuorrelConfig::continue_on_page_error},
      {"preserve_very_small_text", &QuorrelConfig::preserve_very_small_text},
      {"quiet", &QuorrelConfig::quiet},
      {"extract_images", &QuorrelConfig::extract_images},
      {"extract_links", &QuorrelConfig::extract_links},
      {"keep_headers_footers", &QuorrelConfig::keep_headers_footers},
      {"extract_annotations", &QuorrelConfig::extract_annotations},
      {"extract_blocks", &QuorrelConfig::extract_blocks},
      {"extract_form_fields", &QuorrelConfig::extract_form_fields},
      {"extract_structure_tree", &QuorrelConfig::extract_structure_tree},
      {"extract_xfa_packets", &QuorrelConfig::extract_xfa_packets},
      {"extract_document_metadata", &QuorrelConfig::extract_document_metadata},
      {"extract_content_bounds", &QuorrelConfig::extract_content_bounds},
      {"detect_screenshot_rects", &QuorrelConfig::detect_screenshot_rects},
      {"render_form_fields", &QuorrelConfig::render_form_fields},
      {"ocr_failure_fatal", &QuorrelConfig::ocr_failure_fatal},
      {"emit_word_boxes", &QuorrelConfig::emit_word_boxes},
      {"extract_text_metadata", &QuorrelConfig::extract_text_metadata},
      {"skip_diagonal_text", &QuorrelConfig::skip_diagonal_text},
      {"include_complexity", &QuorrelConfig::include_complexity},
      {"extract_vector_graphics", &QuorrelConfig::extract_vector_graphics},
  };
  return table;
}

// The box is assigned only after all four sides have parsed, so a refused value leaves the old one
// in place.
bool setCropBox(std::string_view value, QuorrelConfig& config) {
  const std::vector<std::string_view> parts = split(value, ',');
  if (parts.size() != 4) return false;
  float sides[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const auto side = numberOf<float>(parts[i]);
    if (!side || !std::isfinite(*side)) return false;
    sides[i] = *side;
  }
  config.crop_box = quorrel::config::CropBox{sides[0], sides[1], sides[2], sides[3]};
  return true;
}

// Replaces the list rather than adding to it: "3:90,5:180" gives the entries {3, 90} and {5, 180}.
// The list is cleared before parsing, so after false it may be empty or partly filled and the
// config should be discarded. An empty value is refused, because its single empty part has no
// colon.
bool setCorrections(std::string_view value, QuorrelConfig& config) {
  config.page_orientation_corrections.clear();
  for (const std::string_view part : split(value, ',')) {
    const std::vector<std::string_view> pair = split(part, ':');
    if (pair.size() != 2) return false;
    const auto page = numberOf<std::uint32_t>(pair[0]);
    const auto angle = numberOf<std::uint16_t>(pair[1]);
    if (!page || !angle) return false;
    config.page_orientation_corrections.push_back({*page, *angle});
  }
  return true;
}

// `field` set to the value named `value`; false when no value has that name.
template <typename T>
bool setNamed(const std::map<std::string_view, T>& names, std::string_view value, T& field) {
  const auto found = names.find(value);
  if (found == names.end()) return false;
  field = found->second;
  return true;
}

}  // namespace

bool applySetting(std::string_view assignment, QuorrelConfig& config) {
  // Only the first equals sign separates, so "image_output_dir=a=b" sets the folder to "a=b".
  const std::size_t equals = assignment.find('=');
  if (equals == std::string_view::npos) return false;
  const std::string_view name = assignment.substr(0, equals);
  const std::string_view value = assignment.substr(equals + 1);
  if (const auto found = switches().find(name); found != switches().end()) {
    if (value != "true" && value != "false") return false;
    config.*(found->second) = value == "true";
    return true;
  }
  if (name == "max_pages" || name == "num_workers") {
    const auto number = numberOf<std::size_t>(value);
    if (!number) return false;
    (name == "max_pages" ? config.max_pages : config.num_workers) = *number;
    return true;
  }
  if (name == "dpi") {
    const auto dpi = numberOf<float>(value);
    // NaN compares false with every number, so the test against 0 alone would let it through.
    if (!dpi || !std::isfinite(*dpi) || *dpi <= 0) return false;
    config.dpi = *dpi;
    return true;
  }
  if (name == "target_pages") config.target_pages = std::string(value);
  else if (name == "password") config.password = std::string(value);
  else if (name == "ocr_language") config.ocr_language = std::string(value);
  else if (name == "image_output_dir") config.image_output_dir = std::string(value);
  else if (name == "crop_box") return setCropBox(value, config);
  else if (name == "page_orientation_corrections") return setCorrections(value, config);
  else if (name == "output_format") {
    using quorrel::config::OutputFormat;
    // setNamed takes its type from the field alone, which lets the names be a braced list.
    // Matching is exact, so "JSON" is refused.
    return setNamed({{"json", OutputFormat::Json}, {"text", OutputFormat::Text}, {"markdown", OutputFormat::Markdown}},
                    value, config.output_format);
  } else if (name == "image_mode") {
    using quorrel::config::ImageMode;
    return setNamed({{"off", ImageMode::Off}, {"placeholder", ImageMode::Placeholder}, {"embed", ImageMode::Embed}},
                    value, config.image_mode);
  } else {
    return false;
  }
  return true;
}

}  // namespace qprobe
