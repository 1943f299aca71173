// What several qprobe commands read from their arguments and environment alike.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "quorrel/font_db_resolver/font_db_resolver.h"

namespace qprobe {

// A page number as typed: a whole number from 1, nothing else.
std::optional<int> pageNumber(std::string_view text);

// The glyph-shape database QUORREL_FONT_DB_DIR names, or none when it is unset or empty.
std::unique_ptr<quorrel::font_db_resolver::FontDbResolver> fontDbResolverFromEnvironment();

}  // namespace qprobe
