// qprobe's --set NAME=VALUE: one parser setting by its name.
#pragma once

#include <string_view>

#include "quorrel/config/quorrel_config.h"

namespace qprobe {

// Switches take true or false; max_pages and num_workers a whole number; dpi a positive number;
// target_pages, password, ocr_language, image_output_dir any text; output_format json, text or
// markdown; image_mode off, placeholder or embed; crop_box TOP,RIGHT,BOTTOM,LEFT fractions;
// page_orientation_corrections PAGE:ANGLE,... False when the name or the value is unusable.
bool applySetting(std::string_view assignment, quorrel::config::QuorrelConfig& config);

}  // namespace qprobe
