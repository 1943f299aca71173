#include "pdfium/probe.h"

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdfium/sys/dynamic.h"

namespace quorrel::pdfium::probe {

using pdfium_sys::dynamic::pdfium;

namespace {

constexpr int kTextObject = 1;  // FPDF_PAGEOBJ_TEXT
constexpr int kFormObject = 5;  // FPDF_PAGEOBJ_FORM
constexpr int kMaxFormDepth = 64;
constexpr unsigned long kRemoveSecurity = 3;  // FPDF_REMOVE_SECURITY

// The text objects of a page in walk order: top-level objects in order, each form's objects in
// place of the form, depth first. Real page and probe page are walked alike.
void collectTextObjects(FPDF_PAGEOBJECT object, int depth, std::vector<FPDF_PAGEOBJECT>& out) {
  const auto& api = pdfium();
  const int type = api.FPDFPageObj_GetType(object);
  if (type == kTextObject) {
    out.push_back(object);
  } else if (type == kFormObject && depth < kMaxFormDepth) {
    const int count = api.FPDFFormObj_CountObjects(object);
    for (int i = 0; i < count; ++i) {
      if (FPDF_PAGEOBJECT child = api.FPDFFormObj_GetObject(object, static_cast<unsigned long>(i))) {
        collectTextObjects(child, depth + 1, out);
      }
    }
  }
}

std::vector<FPDF_PAGEOBJECT> textObjectsOf(FPDF_PAGE page) {
  std::vector<FPDF_PAGEOBJECT> objects;
  const int count = pdfium().FPDFPage_CountObjects(page);
  for (int i = 0; i < count; ++i) {
    if (FPDF_PAGEOBJECT object = pdfium().FPDFPage_GetObject(page, i)) collectTextObjects(object, 0, objects);
  }
  return objects;
}

// A character of the probe: where it sits and the code its slot stands for.
struct ProbeChar {
  double x = 0;
  double y = 0;
  std::uint32_t code = kNoCode;
};

std::uint32_t codeOfSlot(std::uint32_t slot) {
  if (slot >= 0xE000 && slot < 0xE000 + kBmpSlots) return slot - 0xE000;
  if (slot >= 0xF0000 && slot <= 0xFFFFF) return slot - 0xF0000;
  return kNoCode;
}

struct ProbePage {
  FPDF_PAGE page = nullptr;
  FPDF_TEXTPAGE text = nullptr;
  std::vector<FPDF_PAGEOBJECT> textObjects;
  std::unordered_map<FPDF_PAGEOBJECT, std::vector<ProbeChar>> chars;
};

struct DocumentRecord {
  bool tried = false;
  std::string bytes;  // read by PDFium in place until the probe closes
  FPDF_DOCUMENT probe = nullptr;
  std::unordered_map<int, std::unique_ptr<ProbePage>> pages;
  std::unordered_map<FPDF_FONT, FPDF_FONT> fonts;  // real font -> probe font

  ~DocumentRecord() {
    const auto& api = pdfium();
    for (auto& [index, page] : pages) {
      if (page->text != nullptr) api.FPDFText_ClosePage(page->text);
      if (page->page != nullptr) api.FPDF_ClosePage(page->page);
    }
    if (probe != nullptr) api.FPDF_CloseDocument(probe);
  }
};

struct PageRecord {
  FPDF_DOCUMENT document = nullptr;
  int index = 0;
  bool walked = false;
  std::vector<FPDF_PAGEOBJECT> textObjects;
  std::unordered_map<FPDF_PAGEOBJECT, std::size_t> walkIndex;
};

// Only touched under the PDFium lock.
std::unordered_map<FPDF_DOCUMENT, std::unique_ptr<DocumentRecord>> gDocuments;
std::unordered_map<FPDF_PAGE, PageRecord> gPages;
std::unordered_map<FPDF_TEXTPAGE, FPDF_PAGE> gTextPages;

struct StringSink {
  FPDF_FILEWRITE write{};
  std::string* out = nullptr;
};

int appendBlock(FPDF_FILEWRITE* self, const void* data, unsigned long size) {
  auto* sink = reinterpret_cast<StringSink*>(self);
  sink->out->append(static_cast<const char*>(data), size);
  return 1;
}

// The document's probe, made at the first question; null when it cannot be made.
FPDF_DOCUMENT probeOf(FPDF_DOCUMENT document) {
  auto& record = gDocuments[document];
  if (!record) record = std::make_unique<DocumentRecord>();
  if (record->tried) return record->probe;
  record->tried = true;
  const auto& api = pdfium();
  // The document as PDFium holds it (its repairs included), decrypted, in memory.
  std::string saved;
  StringSink sink;
  sink.write.version = 1;
  sink.write.WriteBlock = &appendBlock;
  sink.out = &saved;
  if (api.FPDF_SaveAsCopy(document, &sink.write, kRemoveSecurity) == 0) return nullptr;
  auto bytes = probe_bytes(saved);
  if (!bytes) return nullptr;
  record->bytes = std::move(*bytes);
  record->probe = api.FPDF_LoadMemDocument64(record->bytes.data(), record->bytes.size(), nullptr);
  return record->probe;
}

ProbePage* probePageOf(FPDF_DOCUMENT document, int index) {
  FPDF_DOCUMENT probe = probeOf(document);
  if (probe == nullptr) return nullptr;
  auto& record = *gDocuments[document];
  auto& slot = record.pages[index];
  if (slot) return slot->page != nullptr ? slot.get() : nullptr;
  slot = std::make_unique<ProbePage>();
  const auto& api = pdfium();
  slot->page = api.FPDF_LoadPage(probe, index);
  if (slot->page == nullptr) return nullptr;
  slot->text = api.FPDFText_LoadPage(slot->page);
  slot->textObjects = textObjectsOf(slot->page);
  if (slot->text != nullptr) {
    const int count = api.FPDFText_CountChars(slot->text);
    for (int i = 0; i < count; ++i) {
      FPDF_PAGEOBJECT object = api.FPDFText_GetTextObject(slot->text, i);
      if (object == nullptr) continue;
      ProbeChar c;
      if (api.FPDFText_GetCharOrigin(slot->text, i, &c.x, &c.y) == 0) continue;
      std::uint32_t slotValue = api.FPDFText_GetUnicode(slot->text, i);
      // A slot above U+FFFF comes as two characters holding its surrogates.
      if (slotValue >= 0xD800 && slotValue <= 0xDBFF && i + 1 < count) {
        const std::uint32_t low = api.FPDFText_GetUnicode(slot->text, i + 1);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          slotValue = 0x10000 + ((slotValue - 0xD800) << 10) + (low - 0xDC00);
          ++i;
        }
      }
      c.code = codeOfSlot(slotValue);
      slot->chars[object].push_back(c);
    }
  }
  return slot.get();
}

PageRecord* walkedPage(FPDF_PAGE page) {
  const auto found = gPages.find(page);
  if (found == gPages.end()) return nullptr;
  PageRecord& record = found->second;
  if (!record.walked) {
    record.walked = true;
    record.textObjects = textObjectsOf(page);
    for (std::size_t i = 0; i < record.textObjects.size(); ++i) record.walkIndex.emplace(record.textObjects[i], i);
  }
  return &record;
}

// The probe's twin of a real text object on a registered page.
FPDF_PAGEOBJECT twinOf(PageRecord& record, FPDF_PAGEOBJECT object, ProbePage** probePage) {
  const auto at = record.walkIndex.find(object);
  if (at == record.walkIndex.end()) return nullptr;
  ProbePage* probe = probePageOf(record.document, record.index);
  // Pages that PDFium and qpdf read differently are not matched at all.
  if (probe == nullptr || probe->textObjects.size() != record.textObjects.size()) return nullptr;
  *probePage = probe;
  return probe->textObjects[at->second];
}

// The probe font of a real font drawn by a text object of an open page.
FPDF_FONT probeFontOf(FPDF_FONT font) {
  for (auto& [document, record] : gDocuments) {
    const auto known = record->fonts.find(font);
    if (known != record->fonts.end()) return known->second;
  }
  for (auto& [page, unused] : gPages) {
    const auto& api = pdfium();
    PageRecord* record = walkedPage(page);
    for (FPDF_PAGEOBJECT object : record->textObjects) {
      if (api.FPDFTextObj_GetFont(object) != font) continue;
      ProbePage* probePage = nullptr;
      FPDF_PAGEOBJECT twin = twinOf(*record, object, &probePage);
      if (twin == nullptr) return nullptr;
      FPDF_FONT probeFont = api.FPDFTextObj_GetFont(twin);
      if (probeFont != nullptr) gDocuments[record->document]->fonts[font] = probeFont;
      return probeFont;
    }
  }
  return nullptr;
}

std::optional<std::uint32_t> bmpSlot(FPDF_FONT font, std::uint32_t charCode) {
  if (font == nullptr || charCode >= kBmpSlots) return std::nullopt;
  return 0xE000 + charCode;
}

}  // namespace

void register_page(FPDF_PAGE page, FPDF_DOCUMENT document, int index) {
  gPages[page] = PageRecord{document, index, false, {}, {}};
}

void forget_page(FPDF_PAGE page) { gPages.erase(page); }

void register_text_page(FPDF_TEXTPAGE textPage, FPDF_PAGE page) { gTextPages[textPage] = page; }

void forget_text_page(FPDF_TEXTPAGE textPage) { gTextPages.erase(textPage); }

void forget_document(FPDF_DOCUMENT document) { gDocuments.erase(document); }

std::uint32_t char_code(FPDF_TEXTPAGE textPage, int index) {
  const auto page = gTextPages.find(textPage);
  if (page == gTextPages.end()) return kNoCode;
  PageRecord* record = walkedPage(page->second);
  if (record == nullptr) return kNoCode;
  const auto& api = pdfium();
  FPDF_PAGEOBJECT object = api.FPDFText_GetTextObject(textPage, index);
  double x = 0, y = 0;
  if (object == nullptr || api.FPDFText_GetCharOrigin(textPage, index, &x, &y) == 0) return kNoCode;
  ProbePage* probePage = nullptr;
  FPDF_PAGEOBJECT twin = twinOf(*record, object, &probePage);
  if (twin == nullptr) return kNoCode;
  const auto chars = probePage->chars.find(twin);
  if (chars == probePage->chars.end()) return kNoCode;
  for (const ProbeChar& c : chars->second) {
    // PDFium places a character from the same code at the same origin whatever its Unicode.
    if (c.x == x && c.y == y) {
      if (FPDF_FONT font = api.FPDFTextObj_GetFont(object)) {
        gDocuments[record->document]->fonts.emplace(font, api.FPDFTextObj_GetFont(twin));
      }
      return c.code;
    }
  }
  return kNoCode;
}

std::optional<float> glyph_width(FPDF_FONT font, std::uint32_t charCode, float fontSize) {
  const auto slot = bmpSlot(font, charCode);
  if (!slot) return std::nullopt;
  FPDF_FONT probeFont = probeFontOf(font);
  if (probeFont == nullptr) return std::nullopt;
  float width = 0;
  if (pdfium().FPDFFont_GetGlyphWidth(probeFont, *slot, fontSize, &width) == 0) return std::nullopt;
  return width;
}

FPDF_GLYPHPATH glyph_path(FPDF_FONT font, std::uint32_t charCode, float fontSize) {
  const auto slot = bmpSlot(font, charCode);
  if (!slot) return nullptr;
  FPDF_FONT probeFont = probeFontOf(font);
  if (probeFont == nullptr) return nullptr;
  return pdfium().FPDFFont_GetGlyphPath(probeFont, *slot, fontSize);
}

}  // namespace quorrel::pdfium::probe
