#include "pdfium/sys/extensions.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdfium/encodings.h"
#include "pdfium/font_program.h"
#include "pdfium/objects.h"
#include "pdfium/probe.h"

namespace quorrel::pdfium_sys::extensions {

namespace {

struct AnnotationPlace {
  FPDF_PAGE page = nullptr;
  int index = 0;
};

// Annotation handles our getter gave out and not yet closed; only touched under the PDFium lock.
std::unordered_map<FPDF_ANNOTATION, AnnotationPlace> gAnnotations;

struct ElementPlace {
  FPDF_STRUCTTREE tree = nullptr;
  std::vector<int> path;
};

// Open structure trees with their pages, and the element handles taken from them.
std::unordered_map<FPDF_STRUCTTREE, FPDF_PAGE> gTrees;
std::unordered_map<FPDF_STRUCTELEMENT, ElementPlace> gElements;

const pdfium::objects::FontFacts* fontFacts(FPDF_FONT font) {
  const auto* record = pdfium::probe::font_record(font);
  return record != nullptr ? &record->facts : nullptr;
}

// The embedded program of a font as PDFium holds it, read at the first question.
const pdfium::font_program::Program* programOf(FPDF_FONT font, pdfium::objects::FontRecord& record) {
  if (!record.programRead) {
    record.programRead = true;
    const auto& api = dynamic::pdfium();
    size_t length = 0;
    if (api.FPDFFont_GetFontData(font, nullptr, 0, &length) != 0 && length > 0) {
      std::vector<std::uint8_t> bytes(length);
      size_t written = 0;
      if (api.FPDFFont_GetFontData(font, bytes.data(), bytes.size(), &written) != 0 && written > 0) {
        bytes.resize(std::min(written, length));
        record.program = pdfium::font_program::Program::open(std::move(bytes));
      }
    }
  }
  return record.program.get();
}

constexpr bool isCidFont(int type) { return type == 4 || type == 5; }

// The glyph name a simple font gives a code: its /Differences, else its base encoding's table,
// else the embedded program's own encoding.
std::optional<std::string> glyphNameOf(FPDF_FONT font, pdfium::objects::FontRecord& record, std::uint32_t code) {
  const auto& facts = record.facts;
  if (facts.type == 0 || isCidFont(facts.type) || code > 0xFF) return std::nullopt;
  if (const auto named = facts.differences.find(code); named != facts.differences.end()) return named->second;
  if (const auto name = pdfium::encodings::glyph_name(facts.encoding, code)) return std::string(*name);
  const auto* program = programOf(font, record);
  if (program == nullptr) return std::nullopt;
  const auto glyph = facts.type == 2 ? program->truetype_glyph(code, true, std::nullopt) : program->builtin_glyph(code);
  return glyph ? program->glyph_name(*glyph) : std::nullopt;
}

// The glyph of a code in the font's embedded program, selected as PDF readers draw it.
std::optional<unsigned> glyphIndexOf(FPDF_FONT font, pdfium::objects::FontRecord& record, std::uint32_t code) {
  const auto& facts = record.facts;
  if (isCidFont(facts.type)) {
    // Codes are CIDs only under an identity CMap.
    if (facts.encoding != "Identity-H" && facts.encoding != "Identity-V") return std::nullopt;
    const std::uint32_t cid = code;
    if (facts.type == 5) {
      if (!facts.cidToGidMap) return cid;
      const std::string& map = *facts.cidToGidMap;
      if (2 * static_cast<std::size_t>(cid) + 1 >= map.size()) return std::nullopt;
      return static_cast<unsigned>(static_cast<unsigned char>(map[2 * cid]) << 8 |
                                   static_cast<unsigned char>(map[2 * cid + 1]));
    }
    const auto* program = programOf(font, record);
    if (program == nullptr) return std::nullopt;
    if (const auto glyph = program->glyph_of_cid(cid)) return glyph;
    return cid < program->glyph_count() ? std::optional<unsigned>(cid) : std::nullopt;
  }
  if (facts.type != 1 && facts.type != 2 && facts.type != 6) return std::nullopt;
  const auto* program = programOf(font, record);
  if (program == nullptr) return std::nullopt;
  const auto name = glyphNameOf(font, record, code);
  if (facts.type == 2) return program->truetype_glyph(code, facts.symbolic, name);
  if (name) {
    if (const auto glyph = program->glyph_named(*name)) return glyph;
  }
  return program->builtin_glyph(code);
}

}  // namespace

int FPDFFont_GetType(FPDF_FONT font) {
  const auto facts = fontFacts(font);
  return facts ? facts->type : 0;
}

FPDF_BOOL FPDFFont_HasToUnicode(FPDF_FONT font) {
  const auto facts = fontFacts(font);
  return facts && facts->hasToUnicode ? 1 : 0;
}

// Two-call form: the name's bytes with a closing NUL; 0 when the font names no encoding.
size_t FPDFFont_GetEncoding(FPDF_FONT font, char* buffer, size_t length) {
  const auto facts = fontFacts(font);
  if (!facts || facts->encoding.empty()) return 0;
  const size_t needed = facts->encoding.size() + 1;
  if (buffer != nullptr && length >= needed) std::memcpy(buffer, facts->encoding.c_str(), needed);
  return needed;
}

FPDF_ANNOTATION FPDFPage_GetAnnot(FPDF_PAGE page, int index) {
  FPDF_ANNOTATION annot = dynamic::pdfium().upstreamGetAnnot(page, index);
  if (annot != nullptr) gAnnotations[annot] = AnnotationPlace{page, index};
  return annot;
}

void FPDFPage_CloseAnnot(FPDF_ANNOTATION annot) {
  gAnnotations.erase(annot);
  dynamic::pdfium().upstreamCloseAnnot(annot);
}

FPDF_STRUCTTREE FPDF_StructTree_GetForPage(FPDF_PAGE page) {
  FPDF_STRUCTTREE tree = dynamic::pdfium().upstreamStructTreeGetForPage(page);
  if (tree != nullptr) gTrees[tree] = page;
  return tree;
}

void FPDF_StructTree_Close(FPDF_STRUCTTREE struct_tree) {
  gTrees.erase(struct_tree);
  std::erase_if(gElements, [struct_tree](const auto& entry) { return entry.second.tree == struct_tree; });
  dynamic::pdfium().upstreamStructTreeClose(struct_tree);
}

FPDF_STRUCTELEMENT FPDF_StructTree_GetChildAtIndex(FPDF_STRUCTTREE struct_tree, int index) {
  FPDF_STRUCTELEMENT element = dynamic::pdfium().upstreamStructTreeGetChildAtIndex(struct_tree, index);
  if (element != nullptr) gElements[element] = ElementPlace{struct_tree, {index}};
  return element;
}

FPDF_STRUCTELEMENT FPDF_StructElement_GetChildAtIndex(FPDF_STRUCTELEMENT struct_element, int index) {
  FPDF_STRUCTELEMENT element = dynamic::pdfium().upstreamStructElementGetChildAtIndex(struct_element, index);
  const auto parent = gElements.find(struct_element);
  if (element != nullptr && parent != gElements.end()) {
    ElementPlace place = parent->second;
    place.path.push_back(index);
    gElements[element] = std::move(place);
  }
  return element;
}

// PDFium keeps an element's kids at their /K positions and the tree's at the root's, so the
// element's positions from the root lead to its dictionary in the document's objects.
int FPDF_StructElement_GetChildObjNum(FPDF_STRUCTELEMENT struct_element, int index) {
  const auto element = gElements.find(struct_element);
  if (element == gElements.end()) return -1;
  const auto tree = gTrees.find(element->second.tree);
  if (tree == gTrees.end()) return -1;
  const auto place = pdfium::probe::page_place(tree->second);
  if (!place) return -1;
  return pdfium::objects::structure_kid_object_number(place->first, element->second.path, index);
}

int FPDFPage_Flatten(FPDF_PAGE page, int nFlag) {
  constexpr int kFlattened = 1;  // FLATTEN_SUCCESS; FLATTEN_NOTHINGTODO and FLATTEN_FAIL change nothing
  const int result = dynamic::pdfium().upstreamFlatten(page, nFlag);
  if (result == kFlattened) {
    if (const auto place = pdfium::probe::page_place(page)) pdfium::probe::document_changed(place->first);
  }
  return result;
}

// The /Annots entry the handle was taken from, read from the document's objects: PDFium's
// annotation index is that entry's position.
int FPDFAnnot_GetObjNum(FPDF_ANNOTATION annot) {
  const auto found = gAnnotations.find(annot);
  if (found == gAnnotations.end()) return -1;
  const auto place = pdfium::probe::page_place(found->second.page);
  if (!place) return -1;
  return pdfium::objects::annotation_object_number(place->first, place->second, found->second.index);
}

// Codes, widths and outlines by code come from the document's probe.
unsigned int FPDFText_GetCharCode(FPDF_TEXTPAGE text_page, int index) {
  return pdfium::probe::char_code(text_page, index);
}
FPDF_BOOL FPDFFont_GetGlyphWidthFromCharCode(FPDF_FONT font, uint32_t char_code, float font_size, float* width) {
  const auto found = pdfium::probe::glyph_width(font, char_code, font_size);
  if (!found || width == nullptr) return 0;
  *width = *found;
  return 1;
}
FPDF_GLYPHPATH FPDFFont_GetGlyphPathFromCharCode(FPDF_FONT font, uint32_t char_code, float font_size) {
  return pdfium::probe::glyph_path(font, char_code, font_size);
}

// Two-call form: the name's bytes with a closing NUL; 0 when the font gives the code no name.
size_t FPDFFont_GetCharGlyphName(FPDF_FONT font, uint32_t char_code, char* buffer, size_t length) {
  auto* record = pdfium::probe::font_record(font);
  if (record == nullptr) return 0;
  const auto name = glyphNameOf(font, *record, char_code);
  if (!name || name->empty()) return 0;
  const size_t needed = name->size() + 1;
  if (buffer != nullptr && length >= needed) std::memcpy(buffer, name->c_str(), needed);
  return needed;
}

int FPDFFont_GetCharGlyphIndex(FPDF_FONT font, uint32_t char_code) {
  auto* record = pdfium::probe::font_record(font);
  if (record == nullptr) return -1;
  const auto glyph = glyphIndexOf(font, *record, char_code);
  return glyph && *glyph <= 0x7FFFFFFFU ? static_cast<int>(*glyph) : -1;
}
// The page dictionary's own /UserUnit, read from the document's objects (also those inside object
// streams, which a scan of the raw file cannot see); 1 when it has none.
float FPDFPage_GetUserUnit(FPDF_PAGE page) {
  const auto place = pdfium::probe::page_place(page);
  if (!place) return 1;
  return pdfium::objects::user_unit(place->first, place->second).value_or(1.0F);
}

}  // namespace quorrel::pdfium_sys::extensions
