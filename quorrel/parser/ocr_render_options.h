// The options of every OCR rendering of one parse, from its settings, its engine and what
// extraction did to form widgets.
#pragma once

#include "quorrel/config/quorrel_config.h"
#include "quorrel/extract/driver.h"
#include "quorrel/ocr_merge/render.h"

namespace quorrel::parser {

// `grayscale`: the engine's prefers_grayscale answer (false without an engine). The pages whose form
// widgets extraction drew into their content are flattened again before rendering, so that their
// rasters show what extraction read, unless form fields are drawn through the form environment
// anyway.
ocr_merge::OcrRenderOptions ocr_render_options(const config::QuorrelConfig& config, bool grayscale,
                                               const extract::ExtractedPages& extracted);

}  // namespace quorrel::parser
