// Bold, italic and monospaced as a font shows them. Read from the font's descriptor flags, its
// weight and its name: the name words producers put in (Bold, Italic, Mono, ...) and the family
// names of TeX's fonts (CMBX, CMTI, CMTT, their EC and Latin Modern forms), which say nothing of
// their style in words. Shared by text extraction, which cuts runs where the style changes, and by
// the line and inline tests that read it back from the items.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quorrel/types/text_item.h"

namespace quorrel::projection {

struct FontStyle {
  bool bold = false;
  bool italic = false;
  bool mono = false;
  bool operator==(const FontStyle&) const = default;
};

// The style of a font with base name `name`, descriptor flags `flags` and weight `weight`.
// A tesseract text layer (GlyphLessFont) and OCR items have none.
FontStyle font_style(const std::optional<std::string>& name, std::optional<std::int32_t> flags,
                     std::optional<std::int32_t> weight);
inline FontStyle font_style(const types::TextItem& item) {
  return font_style(item.fontName, item.fontFlags, item.fontWeight);
}

}  // namespace quorrel::projection
