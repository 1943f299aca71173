#include "pdfium/probe.h"

#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "pdfium/objects.h"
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

// The probe characters of one text object, in text-page order.
struct ObjectChars {
  std::vector<ProbeChar> chars;
  std::size_t next = 0;     // where the last match was
  bool fontNoted = false;   // its font pair is recorded
};

struct ProbePage {
  FPDF_PAGE page = nullptr;
  FPDF_TEXTPAGE text = nullptr;
  std::vector<FPDF_PAGEOBJECT> textObjects;
  std::unordered_map<FPDF_PAGEOBJECT, ObjectChars> chars;
};

// One probe document; its pages stay loaded until it closes.
struct Probe {
  std::string bytes;  // read by PDFium in place until the probe closes
  FPDF_DOCUMENT document = nullptr;
  std::unordered_map<int, std::unique_ptr<ProbePage>> pages;
  std::unordered_map<FPDF_FONT, FPDF_FONT> fonts;  // real font -> this probe's font

  Probe() = default;
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  ~Probe() {
    if (document == nullptr) return;
    const auto& api = pdfium();
    for (auto& [index, page] : pages) {
      if (page->text != nullptr) api.FPDFText_ClosePage(page->text);
      if (page->page != nullptr) api.FPDF_ClosePage(page->page);
    }
    api.FPDF_CloseDocument(document);
  }
};

struct DocumentRecord {
  std::map<std::uint32_t, std::unique_ptr<Probe>> probes;  // by window; a failed one has no document
  std::vector<std::unique_ptr<Probe>> retired;              // made before the document changed
};

struct PageRecord {
  FPDF_DOCUMENT document = nullptr;
  int index = 0;
  bool walked = false;
  std::vector<FPDF_PAGEOBJECT> textObjects;
  std::unordered_map<FPDF_PAGEOBJECT, std::size_t> walkIndex;
};

// Only touched under the PDFium lock.
std::unordered_map<FPDF_DOCUMENT, DocumentRecord> gDocuments;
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

// Probe `window` of the document, made at its first question; null when it cannot be made.
Probe* probeOf(FPDF_DOCUMENT document, std::uint32_t window) {
  auto& slot = gDocuments[document].probes[window];
  if (slot) return slot->document != nullptr ? slot.get() : nullptr;
  slot = std::make_unique<Probe>();
  const auto saved = saved_copy(document);
  if (!saved) return nullptr;
  auto bytes = probe_bytes(*saved, window);
  if (!bytes) return nullptr;
  slot->bytes = std::move(*bytes);
  slot->document = pdfium().FPDF_LoadMemDocument64(slot->bytes.data(), slot->bytes.size(), nullptr);
  return slot->document != nullptr ? slot.get() : nullptr;
}

// A page of a probe; with `readChars`, its characters grouped by text object.
ProbePage* probePageOf(Probe& probe, int index, bool readChars) {
  auto& slot = probe.pages[index];
  if (!slot) {
    slot = std::make_unique<ProbePage>();
    slot->page = pdfium().FPDF_LoadPage(probe.document, index);
    if (slot->page != nullptr) slot->textObjects = textObjectsOf(slot->page);
  }
  if (slot->page == nullptr) return nullptr;
  if (!readChars || slot->text != nullptr) return slot.get();
  const auto& api = pdfium();
  slot->text = api.FPDFText_LoadPage(slot->page);
  if (slot->text == nullptr) return slot.get();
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
    slot->chars[object].chars.push_back(c);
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
    record.walkIndex.clear();
    for (std::size_t i = 0; i < record.textObjects.size(); ++i) record.walkIndex.emplace(record.textObjects[i], i);
  }
  return &record;
}

// The twin, in probe `window`, of a real text object on a registered page.
FPDF_PAGEOBJECT twinOf(PageRecord& record, FPDF_PAGEOBJECT object, std::uint32_t window, bool readChars,
                       ProbePage** probePage) {
  const auto at = record.walkIndex.find(object);
  if (at == record.walkIndex.end()) return nullptr;
  Probe* probe = probeOf(record.document, window);
  if (probe == nullptr) return nullptr;
  ProbePage* page = probePageOf(*probe, record.index, readChars);
  // Pages that PDFium reads differently in the probe are not matched at all.
  if (page == nullptr || page->textObjects.size() != record.textObjects.size()) return nullptr;
  *probePage = page;
  return page->textObjects[at->second];
}

// The font of probe `window` standing for a real font drawn by a text object of an open page.
FPDF_FONT probeFontOf(FPDF_FONT font, std::uint32_t window) {
  for (auto& [document, record] : gDocuments) {
    const auto probe = record.probes.find(window);
    if (probe == record.probes.end() || !probe->second) continue;
    const auto known = probe->second->fonts.find(font);
    if (known != probe->second->fonts.end()) return known->second;
  }
  for (auto& [page, unused] : gPages) {
    const auto& api = pdfium();
    PageRecord* record = walkedPage(page);
    for (FPDF_PAGEOBJECT object : record->textObjects) {
      if (api.FPDFTextObj_GetFont(object) != font) continue;
      ProbePage* probePage = nullptr;
      FPDF_PAGEOBJECT twin = twinOf(*record, object, window, false, &probePage);
      if (twin == nullptr) return nullptr;
      FPDF_FONT probeFont = api.FPDFTextObj_GetFont(twin);
      if (probeFont != nullptr) gDocuments[record->document].probes[window]->fonts[font] = probeFont;
      return probeFont;
    }
  }
  return nullptr;
}

// The probe window and slot that carry a code's width and outline.
std::optional<std::pair<std::uint32_t, std::uint32_t>> windowAndSlot(FPDF_FONT font, std::uint32_t charCode) {
  if (font == nullptr || charCode > 0xFFFF) return std::nullopt;
  return std::pair{charCode / kBmpSlots, 0xE000 + charCode % kBmpSlots};
}

}  // namespace

std::optional<std::string> saved_copy(FPDF_DOCUMENT document) {
  std::string saved;
  StringSink sink;
  sink.write.version = 1;
  sink.write.WriteBlock = &appendBlock;
  sink.out = &saved;
  if (pdfium().FPDF_SaveAsCopy(document, &sink.write, kRemoveSecurity) == 0) return std::nullopt;
  return saved;
}

void register_page(FPDF_PAGE page, FPDF_DOCUMENT document, int index) {
  gPages[page] = PageRecord{document, index, false, {}, {}};
}

void forget_page(FPDF_PAGE page) { gPages.erase(page); }

std::optional<std::pair<FPDF_DOCUMENT, int>> page_place(FPDF_PAGE page) {
  const auto found = gPages.find(page);
  if (found == gPages.end()) return std::nullopt;
  return std::pair{found->second.document, found->second.index};
}

void register_text_page(FPDF_TEXTPAGE textPage, FPDF_PAGE page) { gTextPages[textPage] = page; }

void forget_text_page(FPDF_TEXTPAGE textPage) { gTextPages.erase(textPage); }

void forget_document(FPDF_DOCUMENT document) {
  gDocuments.erase(document);
  objects::forget_document(document);
}

void document_changed(FPDF_DOCUMENT document) {
  objects::forget_document(document);
  const auto found = gDocuments.find(document);
  if (found != gDocuments.end()) {
    for (auto& [window, probe] : found->second.probes) found->second.retired.push_back(std::move(probe));
    found->second.probes.clear();
  }
  for (auto& [page, record] : gPages) {
    if (record.document == document) record.walked = false;
  }
}

std::optional<objects::FontUse> font_use(FPDF_FONT font) {
  if (font == nullptr) return std::nullopt;
  for (auto& [page, unused] : gPages) {
    PageRecord* record = walkedPage(page);
    for (std::size_t i = 0; i < record->textObjects.size(); ++i) {
      if (pdfium().FPDFTextObj_GetFont(record->textObjects[i]) == font) {
        return objects::FontUse{record->document, record->index, i, record->textObjects.size()};
      }
    }
  }
  return std::nullopt;
}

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
  FPDF_PAGEOBJECT twin = twinOf(*record, object, 0, true, &probePage);
  if (twin == nullptr) return kNoCode;
  const auto found = probePage->chars.find(twin);
  if (found == probePage->chars.end()) return kNoCode;
  ObjectChars& chars = found->second;
  // Characters are mostly asked for in order: start where the last match was.
  const std::size_t count = chars.chars.size();
  for (std::size_t step = 0; step < count; ++step) {
    const std::size_t at = (chars.next + step) % count;
    const ProbeChar& c = chars.chars[at];
    // PDFium places a character from the same code at the same origin whatever its Unicode.
    if (c.x == x && c.y == y) {
      chars.next = at;
      if (!chars.fontNoted) {
        chars.fontNoted = true;
        if (FPDF_FONT font = api.FPDFTextObj_GetFont(object)) {
          gDocuments[record->document].probes[0]->fonts.emplace(font, api.FPDFTextObj_GetFont(twin));
        }
      }
      return c.code;
    }
  }
  return kNoCode;
}

std::optional<float> glyph_width(FPDF_FONT font, std::uint32_t charCode, float fontSize) {
  const auto place = windowAndSlot(font, charCode);
  if (!place) return std::nullopt;
  FPDF_FONT probeFont = probeFontOf(font, place->first);
  if (probeFont == nullptr) return std::nullopt;
  float width = 0;
  if (pdfium().FPDFFont_GetGlyphWidth(probeFont, place->second, fontSize, &width) == 0) return std::nullopt;
  return width;
}

FPDF_GLYPHPATH glyph_path(FPDF_FONT font, std::uint32_t charCode, float fontSize) {
  const auto place = windowAndSlot(font, charCode);
  if (!place) return nullptr;
  FPDF_FONT probeFont = probeFontOf(font, place->first);
  if (probeFont == nullptr) return nullptr;
  return pdfium().FPDFFont_GetGlyphPath(probeFont, place->second, fontSize);
}

}  // namespace quorrel::pdfium::probe
