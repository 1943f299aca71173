/*
 * Opens an embedded font program with FreeType and finds the glyph that a character code, glyph
 * name or CID selects. The FreeType functions sit in one table for the process, while each Program
 * owns a face and the bytes behind it. Lookups by code select a charmap on the face before asking
 * for the glyph, and the CID map is filled on first use, so const methods change shared state too
 * and calls must not overlap.
 */
#include "pdfium/font_program.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CID_H

#include <array>
#include <mutex>
#include <unordered_map>

#include "base/library/entry_points.h"
#include "pdfium/encodings.h"

namespace quorrel::pdfium::font_program {

namespace {

struct FreeTypeApi {
// A FreeType function has to be in this list to be called through the table.
#define ZYV_FREETYPE_ENTRY_POINTS(X)                                                                   \
  X(FT_Init_FreeType) X(FT_New_Memory_Face) X(FT_Done_Face) X(FT_Set_Charmap) X(FT_Get_Char_Index) \
  X(FT_Get_Name_Index) X(FT_Get_Glyph_Name) X(FT_Get_CID_Is_Internally_CID_Keyed) X(FT_Get_CID_From_Glyph_Index)
  ZYV_ENTRY_POINT_TABLE(ZYV_FREETYPE_ENTRY_POINTS)
  FT_Library library = nullptr;  // one for the process, used under the PDFium lock
};

// The callback reports whether FreeType's own set-up succeeded; open() takes a null table to mean
// that FreeType is unavailable.
const FreeTypeApi* freeType() {
  return zyvocr::base::library::loadEntryPointsOnce<FreeTypeApi>(
      "libfreetype.so.6",
      [](const zyvocr::base::library::RuntimeLibrary&, FreeTypeApi& api) { return api.FT_Init_FreeType(&api.library) == 0; });
}

}  // namespace

struct Program::Face {
  const FreeTypeApi* api = nullptr;
  std::vector<std::uint8_t> bytes;  // FreeType reads them in place
  FT_Face face = nullptr;
  std::optional<std::unordered_map<std::uint32_t, unsigned>> cidGlyphs;  // built at the first CID asked

  // The destructor body runs before the members are destroyed, so the face is released while the
  // bytes it reads still exist.
  ~Face() {
    if (face != nullptr) api->FT_Done_Face(face);
  }

  // The charmap of a platform and encoding; null when the program has none.
  FT_CharMap charmap(int platform, int encoding) const {
    for (int i = 0; i < face->num_charmaps; ++i) {
      FT_CharMap map = face->charmaps[i];
      if (map->platform_id == platform && map->encoding_id == encoding) return map;
    }
    return nullptr;
  }

  // Accepts a null map, so the result of charmap() can be passed straight in. FreeType answers 0
  // for a code the map lacks; that becomes none, which lets callers go on to their next attempt.
  // The chosen map stays selected on the face.
  std::optional<unsigned> lookUp(FT_CharMap map, std::uint32_t code) const {
    if (map == nullptr || api->FT_Set_Charmap(face, map) != 0) return std::nullopt;
    const FT_UInt glyph = api->FT_Get_Char_Index(face, code);
    return glyph != 0 ? std::optional<unsigned>(glyph) : std::nullopt;
  }
};

Program::Program(std::unique_ptr<Face> face) : face_(std::move(face)) {}
Program::~Program() = default;

std::unique_ptr<Program> Program::open(std::vector<std::uint8_t> bytes) {
  const FreeTypeApi* api = freeType();
  if (api == nullptr || bytes.empty()) return nullptr;
  auto face = std::make_unique<Face>();
  face->api = api;
  // The bytes move to their final owner before FreeType gets the pointer; they must not be resized
  // or replaced while the face is open.
  face->bytes = std::move(bytes);
  if (api->FT_New_Memory_Face(api->library, face->bytes.data(), static_cast<FT_Long>(face->bytes.size()), 0,
                              &face->face) != 0) {
    // Keeps the destructor from releasing a face that was not opened.
    face->face = nullptr;
    return nullptr;
  }
  return std::unique_ptr<Program>(new Program(std::move(face)));
}

std::optional<unsigned> Program::truetype_glyph(std::uint32_t code, bool symbolic,
                                                const std::optional<std::string>& glyphName) const {
  const Face& f = *face_;
  FT_CharMap unicode = f.charmap(3, 1);
  const auto symbolLookUp = [&]() -> std::optional<unsigned> {
    FT_CharMap symbol = f.charmap(3, 0);
    if (symbol != nullptr) {
      // Code 0x41 is tried as 0x41, 0xF041, 0xF141 and 0xF241, and the first that gives a glyph
      // wins.
      for (const std::uint32_t base : {0U, 0xF000U, 0xF100U, 0xF200U}) {
        if (const auto glyph = f.lookUp(symbol, base + code)) return glyph;
      }
    }
    return f.lookUp(f.charmap(1, 0), code);
  };
  // This condition and the one after the name lookups are exact opposites, so the symbol lookup
  // runs once per call, either before the names or after them.
  if (symbolic || unicode == nullptr) {
    if (const auto glyph = symbolLookUp()) return glyph;
  }
  if (glyphName) {
    if (const auto codePoint = encodings::code_point_of(*glyphName)) {
      if (const auto glyph = f.lookUp(unicode, *codePoint)) return glyph;
    }
    if (const auto glyph = glyph_named(*glyphName)) return glyph;
  }
  if (!symbolic && unicode != nullptr) {
    if (const auto glyph = symbolLookUp()) return glyph;
  }
  // A font without a usable map: the code in the program's first cmap.
  return f.face->num_charmaps > 0 ? f.lookUp(f.face->charmaps[0], code) : std::nullopt;
}

std::optional<unsigned> Program::glyph_named(const std::string& name) const {
  if (!FT_HAS_GLYPH_NAMES(face_->face)) return std::nullopt;
  const FT_UInt glyph = face_->api->FT_Get_Name_Index(face_->face, name.c_str());
  // Glyph 0 is .notdef: a name that selects it selects nothing.
  return glyph != 0 ? std::optional<unsigned>(glyph) : std::nullopt;
}

// The first Adobe charmap decides alone: if it lacks the code the answer is none, even when a
// later map has it.
std::optional<unsigned> Program::builtin_glyph(std::uint32_t code) const {
  const Face& f = *face_;
  for (int i = 0; i < f.face->num_charmaps; ++i) {
    FT_CharMap map = f.face->charmaps[i];
    if (map->encoding == FT_ENCODING_ADOBE_CUSTOM || map->encoding == FT_ENCODING_ADOBE_STANDARD ||
        map->encoding == FT_ENCODING_ADOBE_EXPERT) {
      return f.lookUp(map, code);
    }
  }
  return std::nullopt;
}

std::optional<std::string> Program::glyph_name(unsigned glyph) const {
  if (!FT_HAS_GLYPH_NAMES(face_->face) || glyph >= glyph_count()) return std::nullopt;
  // FreeType cuts a name to fit the buffer, so one longer than 127 characters comes back
  // shortened.
  std::array<char, 128> name{};
  if (face_->api->FT_Get_Glyph_Name(face_->face, glyph, name.data(), name.size()) != 0 || name[0] == '\0') {
    return std::nullopt;
  }
  return std::string(name.data());
}

// Unlike the lookups by code and name, this one can return glyph 0, when that glyph carries the
// CID asked for.
std::optional<unsigned> Program::glyph_of_cid(std::uint32_t cid) const {
  Face& f = *face_;
  FT_Bool keyed = 0;
  if (f.api->FT_Get_CID_Is_Internally_CID_Keyed(f.face, &keyed) != 0 || keyed == 0) return std::nullopt;
  if (!f.cidGlyphs) {
    f.cidGlyphs.emplace();
    for (unsigned glyph = 0; glyph < glyph_count(); ++glyph) {
      FT_UInt glyphCid = 0;
      // emplace keeps the first entry: if glyphs 5 and 9 both report CID 120, glyph 5 is returned.
      // A glyph whose CID can't be read is left out.
      if (f.api->FT_Get_CID_From_Glyph_Index(f.face, glyph, &glyphCid) == 0) f.cidGlyphs->emplace(glyphCid, glyph);
    }
  }
  const auto found = f.cidGlyphs->find(cid);
  return found != f.cidGlyphs->end() ? std::optional<unsigned>(found->second) : std::nullopt;
}

unsigned Program::glyph_count() const { return static_cast<unsigned>(face_->face->num_glyphs); }

}  // namespace quorrel::pdfium::font_program
