/*
 * Builds the metadata record for a text object from the first character seen of it and hands the
 * same record out while that object stays the current one. On a change of object, the font's
 * facts, its metrics at the drawn size and the colour texts come from maps that outlast the
 * record, so returning to an earlier object builds a new record but repeats little of the font
 * work. The maps are keyed by PDFium handles, so the cache must not outlive the page's fonts and
 * objects.
 */
#include "quorrel/extract/obj_meta.h"

#include <bit>
#include <cmath>

#include "base/trace/format.h"

namespace quorrel::extract {
namespace {

std::optional<std::int32_t> positive_weight(const pdfium::TextChar& character) {
  const int weight = character.font_weight();
  if (weight > 0) return weight;
  return std::nullopt;
}

std::optional<float> positive(std::optional<float> value) {
  if (value && *value > 0.0f) return value;
  return std::nullopt;
}

}  // namespace

// The two "TT" tests apply to every font type; only the underscore form depends on the type code.
// Its length test must come before the index to keep the seventh byte in range.
bool is_generic_subset_name(std::string_view baseName, std::uint8_t fontType) {
  if (baseName.size() >= 2 && baseName.starts_with("TT")) return true;
  if (baseName.find("+TT") != std::string_view::npos) return true;
  return baseName.size() >= 7 && fontType == 1 && baseName[6] == '_';
}

float text_matrix_scale(const pdfium::Matrix& matrix) {
  const double a = matrix.a, b = matrix.b, c = matrix.c, d = matrix.d;
  const double p = a * a + b * b;
  const double q = c * c + d * d;
  const double g = a * c + b * d;
  const double t = p + q;
  // This is the smaller eigenvalue of the 2 by 2 matrix of row products, and its root is the
  // singular value. For (2, 0, 0, 3), p is 4, q is 9, g is 0 and t is 13, so lambda is 6.5 - 5 / 2
  // = 4 and the scale is 2.
  const double lambda = t / 2.0 - std::sqrt(t * t - 4.0 * (p * q - g * g)) / 2.0;
  // A negative argument under the root gives NaN, which fails the test as a negative lambda does.
  if (lambda >= 0.0) return static_cast<float>(std::sqrt(lambda));
  return 1.0f;
}

// The returned reference stays valid as more fonts are added, because a std::map does not move its
// elements.
const ObjMetaCache::FontEntry& ObjMetaCache::font_entry(const pdfium::Font& font, const pdfium::TextChar& character) {
  const auto found = fonts_.find(font.handle());
  if (found != fonts_.end()) return found->second;

  FontEntry entry;
  entry.base_name = font.base_name();
  // A font without a name (a Type3 font has none; PDFium gives it an empty one) is not named.
  entry.named_embedded = entry.base_name.has_value() && !entry.base_name->empty() && font.is_embedded();
  entry.generic_name = entry.named_embedded && is_generic_subset_name(*entry.base_name, font.font_type());
  if (const auto info = character.font_info()) {
    entry.info_name = info->name;
    entry.flags = std::bit_cast<std::int32_t>(info->flags);
  }
  entry.weight = positive_weight(character);
  entry.space_width = positive(font.glyph_width_from_char_code(32, 1.0f));
  // The character code for a space may have no width in the font's own encoding, so the glyph
  // lookup is tried when the first answer is absent or not positive.
  if (!entry.space_width) entry.space_width = positive(font.glyph_width(0x20, 1.0f));
  entry.style = projection::font_style(entry.base_name ? entry.base_name : entry.info_name, entry.flags, entry.weight);
  return fonts_.emplace(font.handle(), std::move(entry)).first->second;
}

const std::string& ObjMetaCache::color_text(std::uint32_t packed) {
  const std::uint32_t argb = zyvocr::base::trace::argbFromPackedRGBA(packed);
  const auto found = colors_.find(argb);
  if (found != colors_.end()) return found->second;
  return colors_.emplace(argb, zyvocr::base::trace::colorText(argb)).first->second;
}

const std::shared_ptr<const ObjTextMeta>& ObjMetaCache::meta_for(const pdfium::TextChar& character,
                                                          std::optional<FPDF_PAGEOBJECT> textObject) {
  // Characters without a text object do not take this path, so each of them gets a fresh record.
  if (textObject && *textObject == last_object_ && last_meta_) return last_meta_;

  auto meta = std::make_shared<ObjTextMeta>();
  std::optional<pdfium::Font> font;
  if (textObject) font = pdfium::Font::from_text_object(*textObject);
  meta->font_size = static_cast<float>(character.font_size());
  if (textObject) {
    if (const auto matrix = character.matrix()) meta->scale = text_matrix_scale(*matrix);
  }
  // A font size of 1 under a matrix of scale 12 is drawn at 12. Without a matrix the selected size
  // stands.
  meta->drawn_size = meta->scale ? meta->font_size * *meta->scale : meta->font_size;
  if (font) {
    const FontEntry& entry = font_entry(*font, character);
    meta->font_name = entry.base_name ? entry.base_name : entry.info_name;
    meta->font_flags = entry.flags;
    meta->font_weight = entry.weight;
    meta->space_width = entry.space_width;
    meta->named_embedded = entry.named_embedded;
    meta->generic_name = entry.generic_name;
    meta->style = entry.style;
    if (meta->font_size > 0.0f && meta->drawn_size > 0.0f) {
      const float size = meta->drawn_size;
      // The size is keyed by its exact bits, so sizes that differ only by rounding get separate
      // entries. The test above keeps zero and NaN out of the keys.
      const auto key = std::make_pair(font->handle(), std::bit_cast<std::uint32_t>(size));
      auto found = sizes_.find(key);
      if (found == sizes_.end()) found = sizes_.emplace(key, Metrics{font->ascent(size), font->descent(size)}).first;
      meta->font_ascent = found->second.ascent;
      meta->font_descent = found->second.descent;
    }
    meta->font = font;
  } else {
    // Without a font handle there is nothing to key a cache entry on, so these facts are read anew
    // from the character, and metrics and space width stay absent.
    if (const auto info = character.font_info()) {
      meta->font_name = info->name;
      meta->font_flags = std::bit_cast<std::int32_t>(info->flags);
    }
    meta->font_weight = positive_weight(character);
    meta->style = projection::font_style(meta->font_name, meta->font_flags, meta->font_weight);
  }

  if (const auto stroke = character.stroke_color()) meta->stroke_color = color_text(*stroke);
  if (const auto fill = character.fill_color()) meta->fill_color = color_text(*fill);
  meta->mcid = character.marked_content_id();

  last_object_ = textObject.value_or(nullptr);
  // Only the cache's own pointer is replaced; a caller that copied the previous one keeps that
  // record alive.
  last_meta_ = std::move(meta);
  return last_meta_;
}

}  // namespace quorrel::extract
