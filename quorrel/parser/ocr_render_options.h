// The options of every OCR rendering of one parse, from its settings, its engine and what
// extraction did to form widgets.
#pragma once

#include <cstdint>
#include <span>

#include "quorrel/config/quorrel_config.h"
#include "quorrel/ocr_merge/render.h"

namespace quorrel::parser {

// `grayscale`: the engine's prefers_grayscale answer (false without an engine). `anyFlattened` and
// `flattenedPages`: whether extraction drew some pages' form widgets into their content, and which
// (1-based). Those pages are flattened again before rendering, so that their rasters show what
// extraction read, unless form fields are drawn through the form environment anyway.
ocr_merge::OcrRenderOptions ocr_render_options(const config::QuorrelConfig& config, bool grayscale,
                                               bool anyFlattened, std::span<const std::uint32_t> flattenedPages);

}  // namespace quorrel::parser
