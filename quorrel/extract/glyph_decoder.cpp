/*
 * Decides per character whether PDFium's Unicode value stands and, if not, finds a replacement
 * text. `decode` goes from the character to its text object, font and font entry; the entry holds
 * the verdict on the font, fixed when the font is first seen, and the texts already found by
 * character code. Only a code not yet in that cache reaches `resolve`, which asks its sources in
 * turn and stops at the first usable answer. An empty result means at every stage that this source
 * has nothing to say, and from `decode` that the caller keeps its own value.
 */
#include "quorrel/extract/glyph_decoder.h"

#include <span>
#include <utility>

#include "base/trace/trace.h"
#include "base/unicode/convert.h"
#include "quorrel/glyph_names/glyph_names.h"

namespace quorrel::extract {

namespace trace = zyvocr::base::trace;

namespace detail {

bool is_suspicious(std::uint32_t unicode) {
  if (unicode == 0 || unicode == 0xFFFE || unicode == 0xFFFF) {
    return true;
  }
  if (unicode < 0x20) {
    return unicode != 0x09 && unicode != 0x0A && unicode != 0x0D;
  }
  return unicode >= 0xE000 && unicode <= 0xF8FF;
}

bool is_unprintable(std::string_view text) {
  for (const char32_t c : zyvocr::base::unicode::toCodePoints(text)) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      return true;
    }
  }
  return false;
}

}  // namespace detail

namespace {

bool is_scalar_value(std::uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

bool is_name_buggy(const GlyphFontAccess& fonts, FPDF_FONT font) {
  if (!fonts.is_embedded(font)) {
    return false;
  }
  const std::optional<std::string> name = fonts.base_name(font);
  if (!name) {
    return false;
  }
  // Matches the prefix with or without a subset tag before it, as in "TT12" or "ABCDEF+TT12".
  if (name->starts_with("TT") || name->find("+TT") != std::string::npos) {
    return true;
  }
  // The seventh character is where a subset tag has its plus sign, so "ABCDEF_Name" is caught
  // here. The size test comes first because it makes index 6 valid.
  return name->size() >= 7 && fonts.font_type(font) == 1 && (*name)[6] == '_';
}

bool is_standard_encoding(const std::optional<std::string>& encoding) {
  return encoding && (*encoding == "WinAnsiEncoding" || *encoding == "MacRomanEncoding" ||
                      *encoding == "StandardEncoding" || *encoding == "MacExpertEncoding");
}

std::string bool_text(bool value) { return value ? "true" : "false"; }

std::optional<std::uint64_t> optional_size(std::optional<std::size_t> size) {
  return size ? std::optional<std::uint64_t>(*size) : std::nullopt;
}

}  // namespace

GlyphDecoder::GlyphDecoder(GarbageFonts garbage, const glyph_resolver::GlyphResolver* resolver, bool debug,
                           const GlyphFontAccess& fonts)
    : font_access_(fonts), garbage_(std::move(garbage)), resolver_(resolver), debug_(debug) {}

// The reference binds to this object's own member, which is why a decoder can't be copied: the
// copy would go on using the fonts of the first.
GlyphDecoder::GlyphDecoder(GarbageFonts garbage, const glyph_resolver::GlyphResolver* resolver, bool debug)
    : font_access_(own_fonts_), garbage_(std::move(garbage)), resolver_(resolver), debug_(debug) {}

GlyphDecoder::FontEntry& GlyphDecoder::entry(FPDF_FONT font) {
  if (const auto it = fonts_.find(font); it != fonts_.end()) {
    return it->second;
  }
  const bool garbage = garbage_.contains(font);
  const bool has_to_unicode = font_access_.has_to_unicode(font);
  const std::optional<std::string> encoding = font_access_.encoding(font);
  FontEntry created;
  created.name_buggy = is_name_buggy(font_access_, font);
  created.to_unicode = has_to_unicode;
  // A ToUnicode map makes the encoding irrelevant: only garbage or a damaged name then counts
  // against the font. Without a map the encoding must be one of the four named ones, so a font
  // with "Identity-H" or with no encoding at all is untrusted.
  if (garbage || created.name_buggy || has_to_unicode) {
    created.untrusted = garbage || created.name_buggy;
  } else {
    created.untrusted = !is_standard_encoding(encoding);
  }
  if (debug_) {
    trace::writeTraceLine("[glyph] font=" + trace::debugOptional(font_access_.base_name(font)) +
                          " to_unicode=" + bool_text(has_to_unicode) + " encoding=" + trace::debugOptional(encoding) +
                          " garbage=" + bool_text(garbage) + " name_buggy=" + bool_text(created.name_buggy) +
                          " untrusted=" + bool_text(created.untrusted) + "\n");
  }
  return fonts_.emplace(font, std::move(created)).first->second;
}

std::optional<std::string_view> GlyphDecoder::decode(const pdfium::CharRef& ref, std::uint32_t unicode) {
  return decode(CharRefGlyphChar(ref), unicode);
}

std::optional<std::string_view> GlyphDecoder::decode(const GlyphChar& character, std::uint32_t unicode) {
  const bool suspicious = detail::is_suspicious(unicode);
  const std::optional<FPDF_PAGEOBJECT> object = character.text_object();
  if (!object || *object == nullptr) {
    return std::nullopt;
  }
  FPDF_FONT font = nullptr;
  // Characters of one text object share its font, so the object is not asked again. Failed lookups
  // return before the memo is written and leave the earlier one intact.
  if (*object == memo_object_ && memo_font_ != nullptr) {
    font = memo_font_;
  } else {
    const std::optional<FPDF_FONT> found = font_access_.font_of(*object);
    if (!found || *found == nullptr) {
      return std::nullopt;
    }
    font = *found;
  }
  // Characters come in runs of one font: its entry is looked up once per run.
  if (font != memo_font_ || memo_entry_ == nullptr) memo_entry_ = &entry(font);
  FontEntry& font_entry = *memo_entry_;
  memo_object_ = *object;
  memo_font_ = font;

  // The map error is asked for last, and only for a character nothing else has cast doubt on.
  if (!font_entry.untrusted && !suspicious && !character.has_unicode_map_error()) {
    return std::nullopt;
  }
  const std::uint32_t code = character.char_code();
  auto cached = font_entry.chars.find(code);
  // Failures are stored as well, as an empty optional, so a code that no source could read is not
  // tried again for each of its characters.
  if (cached == font_entry.chars.end()) {
    cached = font_entry.chars.emplace(code, resolve(font, font_entry, code, unicode)).first;
  }
  const std::optional<std::string>& text = cached->second;
  if (!text) {
    return std::nullopt;
  }
  // A several-letter text that holds PDFium's own plausible character adds nothing to it.
  if (!suspicious && is_scalar_value(unicode)) {
    // For U+0066 and the text "fi" the count is 2 and the "f" is found, so PDFium's value stands.
    // For U+FB01 and "fi" nothing matches and the two letters are returned. A suspicious value
    // skips this test, having nothing worth keeping.
    std::size_t letters = 0;
    bool holdsUnicode = false;
    for (std::size_t at = 0; at < text->size();) {
      ++letters;
      // An ill-formed sequence stands for U+FFFD.
      if (zyvocr::base::unicode::decodeUTF8(*text, at).value_or(0xFFFD) == unicode) holdsUnicode = true;
    }
    if (letters >= 2 && holdsUnicode) return std::nullopt;
  }
  return std::string_view(*text);
}

std::optional<std::string> GlyphDecoder::from_reverse_cmap(FPDF_FONT font, FontEntry& font_entry, std::uint32_t code,
                                                           std::uint32_t unicode) {
  // The code is first turned into a glyph index, since the reversed map is keyed by glyph and not
  // by character code.
  const std::optional<std::uint32_t> glyph = font_access_.char_glyph_index(font, code);
  if (!glyph) {
    return std::nullopt;
  }
  if (!font_entry.reverse_cmap) {
    const std::optional<std::vector<std::uint8_t>> program = font_access_.font_data(font);
    std::optional<font_cmap::ReverseCmap> map;
    if (program) {
      map = font_cmap::reverse_cmap(*program);
    }
    if (debug_) {
      trace::writeTraceLine("[glyph] reverse_cmap build: data=" +
                            trace::debugOptional(optional_size(program ? std::optional(program->size()) : std::nullopt)) +
                            " bytes, entries=" +
                            trace::debugOptional(optional_size(map ? std::optional(map->size()) : std::nullopt)) + "\n");
    }
    // Stored even when no map could be built, so the font program is read at most once per entry.
    font_entry.reverse_cmap = std::move(map);
  }
  const std::optional<font_cmap::ReverseCmap>& map = *font_entry.reverse_cmap;
  if (!map) {
    return std::nullopt;
  }
  const auto found = map->find(*glyph);
  if (found == map->end()) {
    return std::nullopt;
  }
  const std::uint32_t cp = found->second;
  // Besides private use, surrogates and controls, this refuses an entry that merely echoes the
  // code while PDFium says otherwise: code 0x41 mapped to 0x41 is dropped when `unicode` is 0x61,
  // but kept when it is 0x41 too.
  if ((cp >= 0xE000 && cp <= 0xF8FF) || (cp == code && code != unicode) || !is_scalar_value(cp) || cp < 0x20 ||
      (cp >= 0x7F && cp <= 0x9F)) {
    return std::nullopt;
  }
  std::string text;
  glyph_names::append_expanded(text, cp);
  return text;
}

std::optional<std::string> GlyphDecoder::resolve(FPDF_FONT font, FontEntry& font_entry, std::uint32_t code,
                                                 std::uint32_t unicode) {
  std::optional<std::string> result;
  const std::optional<std::string> name = font_access_.char_glyph_name(font, code);
  // Needs the code as well as the name, and is tried even for a font with a damaged name; a
  // ToUnicode map rules it out.
  if (!font_entry.to_unicode && name) {
    if (const auto letters = glyph_names::tex_bitmap_glyph_text(*name, code)) result = std::string(*letters);
  }
  if (!result && !font_entry.name_buggy && name) {
    result = glyph_names::resolve_glyph_name(*name);
    // Clearing the result, rather than returning, lets the next sources have their turn.
    if (result && detail::is_unprintable(*result)) {
      result.reset();
    }
  }
  if (!result) {
    result = from_reverse_cmap(font, font_entry, code, unicode);
  }
  if (!result && resolver_ != nullptr) {
    const auto outline = font_access_.glyph_path_segments(font, code, 10.0f);
    if (outline) {
      std::optional<std::string> shaped = resolver_->resolve(std::span(*outline));
      // An empty text is refused here because `decode` hands on whatever is cached as a
      // replacement.
      if (shaped && !shaped->empty() && !detail::is_unprintable(*shaped)) {
        if (debug_) {
          trace::writeTraceLine("[glyph] cc=0x" + trace::hexUpper(code, 4) + " resolver -> " +
                                trace::debugOptional(shaped) + "\n");
        }
        result = std::move(shaped);
      }
    }
  }
  if (debug_) {
    trace::writeTraceLine("[glyph] cc=0x" + trace::hexUpper(code, 4) + " unicode=0x" + trace::hexUpper(unicode, 4) +
                          " name=" + trace::debugOptional(name) + " -> " + trace::debugOptional(result) + "\n");
  }
  return result;
}

}  // namespace quorrel::extract
