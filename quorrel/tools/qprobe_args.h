// What several qprobe commands read from their arguments and environment alike.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorrel/config/quorrel_config.h"
#include "quorrel/font_db_resolver/font_db_resolver.h"

namespace qprobe {

// A page number as typed: a whole number from 1, nothing else.
std::optional<int> pageNumber(std::string_view text);

// "5,2,2,99": page numbers from 1, nothing else.
std::optional<std::vector<std::uint32_t>> pageList(std::string_view text);

// The glyph-shape database QUORREL_FONT_DB_DIR names, or none when it is unset or empty.
std::unique_ptr<quorrel::font_db_resolver::FontDbResolver> fontDbResolverFromEnvironment();

// The OCR engine options the commands that recognise share: --lang L, --tessdata DIR,
// --ocr-server URL, --header NAME:VALUE (repeatable) and --hedge MS,MS,... Reads `option` with its
// `value` into `config`: absent when `option` is none of them, false when the value is unusable.
std::optional<bool> readOcrEngineOption(std::string_view option, const std::string& value,
                                        quorrel::config::QuorrelConfig& config);
// Not both a language-data folder and a server; headers and hedge delays only with a server.
bool ocrEngineOptionsAgree(const quorrel::config::QuorrelConfig& config);

}  // namespace qprobe
