/*
 * Turns a family name into a measured, shapeable font: fontconfig picks a file, FreeType reads its
 * metrics, and HarfBuzz opens the same file for shaping. The public lookups take the library lock
 * and then call load(), which keeps its results in a process-wide cache. Fallback walks a sorted
 * list, also cached, and loads candidates through the same path. The helpers take no lock
 * themselves, so their callers must hold it.
 */
#include "platform/coretext/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

namespace zyvocr::platform::coretext {

namespace {

// fontconfig and FreeType are used under one lock; what they produce (a Font) is immutable.
std::mutex& libraryLock() {
  static std::mutex lock;
  return lock;
}

// The character set is a counted reference held for the life of the process, since the lists are
// not torn down before exit.
struct FallbackEntry {
  std::string file;
  int index = 0;
  FcCharSet* characters = nullptr;
};

// The fallback list fontconfig sorts for one family, made once and kept for the process.
const std::vector<FallbackEntry>& fallbackList(const std::string& family) {
  // Not guarded here: the caller holds libraryLock(). References handed out stay valid as families
  // are added, because a std::map does not move its entries.
  static std::map<std::string, std::vector<FallbackEntry>> lists;
  if (const auto found = lists.find(family); found != lists.end()) return found->second;
  std::vector<FallbackEntry> list;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
  if (pattern != nullptr) {
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // FcFalse turns trimming off, so fonts that add no new characters to those before them stay in
    // the list.
    if (FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result)) {
      for (int i = 0; i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        int index = 0;
        FcCharSet* characters = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &characters) != FcResultMatch) continue;
        // The path and character set belong to the font set, so both are secured before it is
        // destroyed below.
        list.push_back({reinterpret_cast<const char*>(file), index, FcCharSetCopy(characters)});
      }
      FcFontSetDestroy(set);
    }
    FcPatternDestroy(pattern);
  }
  // A family that yields nothing is stored as an empty list and is not looked up again.
  return lists.emplace(family, std::move(list)).first->second;
}

// The file fontconfig matches for a family.
std::optional<std::pair<std::string, int>> matchedFile(const std::string& family) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
  if (pattern == nullptr) return std::nullopt;
  // Both substitutions must come before matching: they apply the configured aliases and fill in
  // the defaults that the matcher expects.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return std::nullopt;
  std::optional<std::pair<std::string, int>> found;
  FcChar8* file = nullptr;
  int index = 0;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    // Copies the path while the match still owns it.
    found.emplace(reinterpret_cast<const char*>(file), index);
  }
  FcPatternDestroy(match);
  return found;
}

}  // namespace

// Call with libraryLock() held; the cache and the FreeType library have no lock of their own. Null
// means the file could not be opened, and such failures are not cached, so a later call tries
// again.
std::shared_ptr<const Font> Font::load(const std::string& file, int index, double size) {
  // Loaded faces are kept for the process: the text layer asks for the same few again and again.
  static std::map<std::tuple<std::string, int, double>, std::shared_ptr<const Font>> loaded;
  // The size is part of the key, so one file at 10 and at 12 points gives two fonts.
  const auto key = std::make_tuple(file, index, size);
  if (const auto found = loaded.find(key); found != loaded.end()) return found->second;

  static FT_Library library = [] {
    FT_Library made = nullptr;
    return FT_Init_FreeType(&made) == 0 ? made : nullptr;
  }();
  if (library == nullptr) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(library, file.c_str(), index, &face) != 0) return nullptr;
  std::shared_ptr<Font> font(new Font());
  font->file_ = file;
  font->index_ = index;
  font->size_ = size;
  font->family_ = face->family_name != nullptr ? face->family_name : "";
  // Faces without scalable outlines may state 0 here; 1000 avoids a division by zero below.
  font->unitsPerEm_ = face->units_per_EM > 0 ? face->units_per_EM : 1000;
  // Typographic ascent and descent of the face (hhea, or OS/2 where the file says so), at the size.
  font->ascent_ = static_cast<double>(face->ascender) * size / font->unitsPerEm_;
  // The face gives a negative descender, so the sign is turned: -434 of 2048 units at 12 points
  // becomes about 2.54.
  font->descent_ = -static_cast<double>(face->descender) * size / font->unitsPerEm_;
  FT_Done_Face(face);

  hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.c_str());
  if (blob == nullptr) return nullptr;
  hb_face_t* hbFace = hb_face_create(blob, static_cast<unsigned>(index));
  // The face holds its own reference to the blob, as the font does to the face, so the local ones
  // can go.
  hb_blob_destroy(blob);
  font->shaping_ = hb_font_create(hbFace);
  hb_face_destroy(hbFace);
  // With this scale shaping yields font units; callers multiply by size() / unitsPerEm() to get
  // points.
  hb_font_set_scale(font->shaping_, font->unitsPerEm_, font->unitsPerEm_);
  hb_font_make_immutable(font->shaping_);
  loaded.emplace(key, font);
  return font;
}

std::shared_ptr<const Font> Font::named(std::string_view family, double size) {
  std::lock_guard guard(libraryLock());
  const std::string name(family);
  const auto file = matchedFile(name);
  if (!file) return nullptr;
  return load(file->first, file->second, size);
}

std::shared_ptr<const Font> Font::systemFont(double size) { return named("sans-serif", size); }

Font::~Font() {
  if (shaping_ != nullptr) hb_font_destroy(shaping_);
}

bool Font::hasCharacter(char32_t character) const {
  // Glyph 0 is .notdef, the missing-character box, so it counts as lacking the character.
  hb_codepoint_t glyph = 0;
  return hb_font_get_nominal_glyph(shaping_, character, &glyph) != 0 && glyph != 0;
}

std::shared_ptr<const Font> Font::fallback(char32_t character) const {
  // The mutex is not recursive, so the loop below must use load() and not named(), which would
  // lock again.
  std::lock_guard guard(libraryLock());
  for (const FallbackEntry& entry : fallbackList(family_)) {
    if (entry.file == file_ && entry.index == index_) continue;
    if (FcCharSetHasChar(entry.characters, character) == 0) continue;
    // The listed character set is only a first filter; the loaded font has to confirm the
    // character, or the search moves on.
    if (auto font = load(entry.file, entry.index, size_); font && font->hasCharacter(character)) return font;
  }
  return nullptr;
}

}  // namespace zyvocr::platform::coretext
