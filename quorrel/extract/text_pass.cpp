/*
 * Turns one page into text items, with formulas rebuilt as TeX. The text pass first scans for a
 * math font; only if it finds one does it collect the usable characters and thin bars and hand
 * them to the math reconstruction. The ordinary character stream then runs over the same text
 * page, leaving out the characters the chosen formulas consumed, and one item per formula is
 * appended. PDFium's character index ties the stages together, so they must all read the same text
 * page.
 */
#include "quorrel/extract/text_pass.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/unicode/convert.h"
#include "pdfium/error.h"
#include "pdfium/font.h"
#include "pdfium/text_page.h"
#include "quorrel/error/error.h"
#include "quorrel/extract/char_stream.h"
#include "quorrel/extract/char_window.h"
#include "quorrel/extract/glyph_decoder.h"
#include "quorrel/extract/obj_meta.h"
#include "quorrel/glyph_names/glyph_names.h"
#include "quorrel/text_clip/text_clip.h"

namespace quorrel::extract {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;
// In PDF, text rendering mode 3 neither fills nor strokes the glyphs.
constexpr int kRenderModeInvisible = 3;
// Bars at most this high and at least this long may be fraction bars.
constexpr float kMaxRuleHeight = 1.2f;
constexpr float kMinRuleLength = 1.5f;

// Surrogates and values above U+10FFFF are not characters and have no valid UTF-8 form.
bool is_scalar(std::uint32_t u) { return u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF); }

// The font name the math scan and pre-pass give a character's text object.
std::optional<std::string> font_name_of(const pdfium::TextChar& character, std::optional<FPDF_PAGEOBJECT> object) {
  if (object) {
    if (const auto font = pdfium::Font::from_text_object(*object)) {
      if (auto name = font->base_name()) return name;
    }
  }
  // Reached when there is no text object, its font cannot be had, or that font gives no base name.
  return character.font_name();
}

// Whether a character of the page is set in a math font. `objects` gets every character's text
// object once all are read, which they are on a page without one.
bool page_has_math(const pdfium::TextPage& text, int count, const tex_math::TexMath& math,
                   std::vector<std::optional<FPDF_PAGEOBJECT>>& objects) {
  // Catches a return to an earlier object, which the comparison with the last one misses.
  // Characters without an object share the null entry, so only the first of them is judged.
  std::unordered_set<FPDF_PAGEOBJECT> seen;
  // A page draws many objects in few fonts, and a font's name, hence its verdict, is the same for
  // every object set in it: each font is judged once.
  std::unordered_set<FPDF_FONT> fontsSeen;
  // Starts empty, which is also the value for a character without an object. Hence the test for i
  // > 0 below: without it, a first character of that kind would be skipped unjudged.
  std::optional<FPDF_PAGEOBJECT> last;
  objects.clear();
  objects.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    const pdfium::TextChar character(text, i);
    const auto object = character.text_object();
    // Must come before the skips below, so that entry i belongs to character i.
    objects.push_back(object);
    // An object's characters mostly come together: only a new one is looked up.
    if (i > 0 && object == last) continue;
    last = object;
    if (!seen.insert(object.value_or(nullptr)).second) continue;
    if (object) {
      if (const auto font = pdfium::Font::from_text_object(*object)) {
        if (!fontsSeen.insert(font->handle()).second) continue;
      }
    }
    const auto name = font_name_of(character, object);
    if (!name) continue;
    if (tex_math::is_math_font(math.font_info(math.family(*name)))) {
      // The scan stops early here, so the list covers only part of the page; it is emptied rather
      // than handed on incomplete.
      objects.clear();
      return true;
    }
  }
  return false;
}

// What the pre-pass reads once per text object.
struct FontGlyphInfo {
  // Shared by the raw characters of the object. It is never null: a missing name becomes an empty
  // string.
  std::shared_ptr<const std::string> font_name;
  float size = 0;
  float descent = 0;
  // The font, when it has no ToUnicode map (its glyph names are then asked first).
  std::optional<pdfium::Font> unmapped_font;
};

FontGlyphInfo font_glyph_info(const pdfium::TextChar& character, std::optional<FPDF_PAGEOBJECT> object) {
  FontGlyphInfo info;
  info.font_name = std::make_shared<const std::string>(font_name_of(character, object).value_or(std::string()));
  const auto matrix = character.matrix();
  // The size as drawn is the font size times the matrix scale: size 10 under the matrix (2 0 0 3)
  // has scale 2 and gives 20. Without a matrix the size stands as it is.
  const float scale = matrix ? text_matrix_scale(*matrix) : 1.0f;
  const auto fontSize = static_cast<float>(character.font_size());
  info.size = fontSize * scale;
  const std::optional<pdfium::Font> font = object ? pdfium::Font::from_text_object(*object) : std::nullopt;
  if (font) {
    // Asked at the unscaled size and then scaled once, so that it matches the drawn size above. It
    // stays 0 if the font gives none.
    if (const auto descent = font->descent(fontSize)) info.descent = *descent * scale;
    if (!font->has_to_unicode()) info.unmapped_font = font;
  }
  return info;
}

// The pre-pass: every usable character of the page as the math reconstruction wants it.
std::vector<tex_math::RawChar> raw_chars(const pdfium::Page& page, const pdfium::TextPage& text, int count,
                                         const pdfium::Edges& viewBox) {
  std::vector<tex_math::RawChar> chars;
  const text_clip::TextClip clip(page);
  const int rotation = page.rotation();
  const pdfium::ViewportTransform transform = page.viewport_transform(viewBox);
  GlyphDecoder decoder({}, nullptr, false);
  CharWindow window(text);
  std::unordered_map<FPDF_PAGEOBJECT, FontGlyphInfo> fonts;
  // Keyed by font and character code, since a code means different glyphs in different fonts. An
  // empty value records that the name led nowhere, so it is not looked up again.
  std::map<std::pair<FPDF_FONT, std::uint32_t>, std::optional<char32_t>> glyphNames;

  for (int i = 0; i < count; ++i) {
    const pdfium::CharRef ref = window.ref(i);
    // Generated characters are ones PDFium inserts itself, such as spaces between words; the page
    // does not draw them.
    if (ref.is_generated()) continue;
    const auto mode = ref.render_mode();
    if (mode && *mode == kRenderModeInvisible) continue;
    if (clip.hides(ref)) continue;
    if (!is_upright(ref.text_char.angle(), rotation)) continue;

    const auto object = ref.text_object();
    auto found = fonts.find(object.value_or(nullptr));
    if (found == fonts.end()) found = fonts.emplace(object.value_or(nullptr), font_glyph_info(ref.text_char, object)).first;
    const FontGlyphInfo& info = found->second;

    const std::uint32_t u = ref.unicode();
    // Filled from the first source that answers: the glyph name for a font without a ToUnicode
    // map, then the decoder, then PDFium's Unicode value or the bare character code.
    std::optional<char32_t> ch;
    std::uint32_t rawCode = 0;
    if (info.unmapped_font) {
      const std::uint32_t code = ref.char_code();
      const auto key = std::make_pair(info.unmapped_font->handle(), code);
      auto known = glyphNames.find(key);
      if (known == glyphNames.end()) {
        std::optional<char32_t> fromName;
        if (const auto name = info.unmapped_font->char_glyph_name(code)) {
          if (const auto resolved = glyph_names::resolve_glyph_name(*name)) {
            const std::u32string points = zyvocr::base::unicode::toCodePoints(*resolved);
            // Only a single code point that is no control character is taken from a name. A name
            // that resolves to several letters is left to the decoder.
            if (points.size() == 1 && points[0] >= 0x20 && !(points[0] >= 0x7F && points[0] <= 0x9F)) {
              fromName = points[0];
            }
          }
        }
        known = glyphNames.emplace(key, fromName).first;
      }
      ch = known->second;
    }
    if (!ch) {
      if (const auto piece = decoder.decode(ref, u); piece && !piece->empty()) {
        // A raw character holds one code point, so only the first of a longer piece is kept.
        ch = zyvocr::base::unicode::toCodePoints(*piece).front();
      }
    }
    if (!ch) {
      if (u < 0x20 || ref.has_unicode_map_error()) {
        const std::uint32_t code = ref.char_code();
        if (!is_scalar(code)) continue;
        // The code stands in for an unreadable character, and the flag tells the reconstruction
        // so. Code 122 mapped to U+0001, with nothing else to read it by, becomes 'z' with
        // raw_code 1.
        ch = static_cast<char32_t>(code);
        rawCode = 1;
      } else {
        if (!is_scalar(u)) continue;
        ch = static_cast<char32_t>(u);
      }
    }

    const auto origin = ref.text_char.origin();
    const auto looseEdges = ref.loose_box();
    // Without an origin and a loose box the character cannot be placed, so it is left out.
    if (!origin || !looseEdges) continue;
    const pdfium::Point originAt = transform.apply(static_cast<float>(origin->x), static_cast<float>(origin->y));
    const pdfium::ViewportRect loose =
        viewport_box(transform, looseEdges->left, looseEdges->bottom, looseEdges->right, looseEdges->top);

    tex_math::RawChar raw;
    raw.raw_code = rawCode;
    raw.ch = *ch;
    raw.font_name = info.font_name;
    raw.loose_top = loose.y0;
    raw.loose_bottom = loose.y1;
    if (const auto tightBox = ref.char_box()) {
      const pdfium::ViewportRect tight =
          viewport_box(transform, static_cast<float>(tightBox->left), static_cast<float>(tightBox->bottom),
                       static_cast<float>(tightBox->right), static_cast<float>(tightBox->top));
      raw.has_tight = 1;
      raw.tight_top = tight.y0;
      raw.tight_bottom = tight.y1;
    }
    // The index on the page, not the position in this list, which has gaps wherever characters
    // were skipped. Spans name their consumed characters by it.
    raw.index = static_cast<std::uint32_t>(i);
    // A zero or negative font size, which mirrored text can have, is replaced by the height of the
    // loose box.
    raw.size = info.size > 0.0f ? info.size : loose.y1 - loose.y0;
    raw.descent = info.descent;
    raw.origin_y = originAt.y;
    raw.loose_left = loose.x0;
    raw.loose_right = loose.x1;
    chars.push_back(std::move(raw));
  }
  return chars;
}

}  // namespace

// Takes the page's quarter turns off the angle and accepts what lies within about 0.01 radian of
// zero. On a page with rotation 1, an angle of 3π/2 becomes 0 and passes, while 0 becomes π/2 and
// fails. A negative angle, PDFium's sign of failure, counts as 0.
bool is_upright(float angle, int pageRotation) {
  float a = angle > 0.0f ? angle : 0.0f;
  if (pageRotation == 1) a -= 3.0f * kPi / 2.0f;
  if (pageRotation == 2) a -= kPi;
  if (pageRotation == 3) a -= kPi / 2.0f;
  a = std::fmod(a, kTwoPi);
  // fmod keeps the sign of its first operand, so a negative remainder is moved up into the range
  // from 0 to a full turn.
  if (a < 0.0f) a += kTwoPi;
  if (kTwoPi - a < 0.0001f) a = 0.0f;
  return a <= 0.01f || a >= 6.2731853f;
}

std::vector<tex_math::Rule> page_rules(std::span<const pdfium::PathObject> paths,
                                       std::span<const pdfium::ImageBox> images, float viewportHeight) {
  std::vector<tex_math::Rule> rules;
  for (const pdfium::PathObject& path : paths) {
    // PDFium's bounds of a stroked path take in the stroke. A bar from 100 to 101.6 with line
    // width 0.3 is thus 1.0 high inside and counts as a rule; filled, it keeps its 1.6 and is too
    // thick.
    const float inset = path.stroked ? path.stroke_width : 0.0f;
    const float left = path.x0 + inset;
    // A stroke wider than the box would turn the edges round; the length then becomes 0 instead of
    // negative.
    const float right = std::fmax(left, path.x1 - inset);
    const float top = path.y0 + inset;
    const float bottom = std::fmax(top, path.y1 - inset);
    if (bottom - top <= kMaxRuleHeight && right - left >= kMinRuleLength) {
      // Boxes count y downwards from the top, rules upwards from the bottom. The bar above has its
      // middle at 100.8, which on a page 792 high gives 691.2.
      rules.push_back({left, right, viewportHeight - (top + bottom) / 2.0f, right - left});
    }
  }
  for (const pdfium::ImageBox& image : images) {
    if (image.height <= kMaxRuleHeight && image.width >= kMinRuleLength) {
      rules.push_back({image.x, image.x + image.width, viewportHeight - (image.y + image.height / 2.0f), image.width});
    }
  }
  return rules;
}

// The span's edges become a position and a size: left 10, right 60, top 100 and bottom 112 give an
// item 50 wide and 12 high at (10, 100).
types::TextItem math_item(const tex_math::MathSpan& span) {
  types::TextItem item;
  item.text = "$" + span.text + "$";
  item.x = span.left;
  item.y = span.top;
  item.width = span.right - span.left;
  item.height = span.bottom - span.top;
  item.fontSize = span.font_size;
  item.fontHeight = span.font_size;
  item.rotation = 0.0f;
  item.isMath = true;
  return item;
}

std::vector<types::TextItem> text_pass(const pdfium::Page& page, const pdfium::Edges& viewBox,
                                       std::span<const pdfium::PathObject> paths,
                                       const glyph_resolver::GlyphResolver* resolver, bool wordBoxes,
                                       bool textMetadata, const tex_math::TexMath& math) {
  std::optional<pdfium::TextPage> text;
  try {
    text.emplace(page.text());
  } catch (const pdfium::PdfiumError& e) {
    // Callers get the extraction's own error type when the text page cannot be opened.
    throw error::QuorrelError(e);
  }
  const int count = text->char_count();

  std::optional<std::vector<tex_math::MathSpan>> spans;
  tex_math::EmittedMath emitted;
  // Holds one entry per character on a page without math, sparing the stream a second lookup, and
  // is empty on a page with math.
  std::vector<std::optional<FPDF_PAGEOBJECT>> textObjects;
  if (page_has_math(*text, count, math, textObjects)) {
    const float height = page.viewport_size(viewBox).height;
    const std::vector<tex_math::RawChar> chars = raw_chars(page, *text, count, viewBox);
    const std::vector<pdfium::ImageBox> images = page.image_bounds(0.0f, std::numeric_limits<float>::infinity());
    spans = math.page_math(chars, page_rules(paths, images, height), height);
    // With no spans the emitted set stays empty, so nothing is consumed and the page comes out as
    // ordinary text.
    if (spans) emitted = math.emitted(*spans);
  }

  std::vector<types::TextItem> items =
      extract_page_text_items(page, *text, viewBox, resolver, wordBoxes, textMetadata, emitted.consumed, textObjects);
  // Only the chosen formulas replace their characters; the others stay ordinary text.
  for (const tex_math::MathSpan& span : emitted.spans) items.push_back(math_item(span));
  return items;
}

}  // namespace quorrel::extract
