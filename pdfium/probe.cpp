#include "pdfium/probe.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <deque>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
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

// The probe characters of one text object, in text-page order: a run of its page's `chars`.
struct ObjectChars {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t next = 0;     // just past the last match, from `begin`
  bool fontNoted = false;   // its font pair is recorded
};

struct Probe;

struct ProbePage {
  Probe* probe = nullptr;  // the probe document it belongs to
  FPDF_PAGE page = nullptr;
  bool charsRead = false;
  bool keepsFont = false;    // a stand-in came from it: the page keeps that font alive
  bool codeLeftOut = false;  // a character's code has no slot in this probe's map
  std::vector<FPDF_PAGEOBJECT> textObjects;
  std::vector<ProbeChar> chars;  // grouped by text object
  std::unordered_map<FPDF_PAGEOBJECT, ObjectChars> objectChars;
};

// A real font's stand-in is looked up by the real font, the probe's window and whether it keeps glyphs.
using FontKey = std::tuple<FPDF_FONT, std::uint32_t, bool>;

// The probe's window, whether it keeps glyphs, and the index of its first page in the document.
using ProbeKey = std::tuple<std::uint32_t, bool, int>;


// One probe document: the probe of a run of the document's pages, each loaded at its first use.
struct Probe {
  ProbeKey key;
  int first = 0;  // the document's index of its first page
  int count = 1;  // how many pages it holds
  std::string bytes;  // read by PDFium in place until the probe closes
  FPDF_DOCUMENT document = nullptr;
  std::map<int, std::unique_ptr<ProbePage>> pages;  // by the document's page index
  // The real fonts whose stand-ins come from this probe.
  std::vector<FontKey> fonts;

  Probe() = default;
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  ~Probe() {
    if (document == nullptr) return;
    const auto& api = pdfium();
    for (auto& [index, page] : pages) {
      if (page->page != nullptr) api.FPDF_ClosePage(page->page);
    }
    api.FPDF_CloseDocument(document);
  }

  bool holds(int index) const { return index >= first && index - first < count; }
};

// Probes kept for the fonts they stand in for: a font drawn on many pages keeps its stand-in from
// the first probe it was met in, while the probes after it close.
constexpr std::size_t kKeptProbes = 16;

constexpr std::uint32_t kSeveralCodes = 0xFFFFFFFEU;
// Sheets kept open per document: each holds its font loaded by PDFium (its program included). A
// document with more fonts than this (some producers embed a subset per page) reads a sheet again
// when a font comes back after the oldest closed.
constexpr std::size_t kKeptSheets = 32;
std::uint64_t gSheetUses = 0;
constexpr std::uint32_t kLineEndHyphen = 0x0002;

// A font's sheet (font_sheet_of), open while its document is.
struct FontSheet {
  std::string bytes;  // read by PDFium in place until the sheet closes
  FPDF_DOCUMENT document = nullptr;
  FPDF_PAGE page = nullptr;
  // The font with the probe's one-byte map: the width of code c is that of slot U+E000 + c.
  FPDF_FONT mapped = nullptr;
  // Whether every code PDFium gives characters of was read: only then does a string come from
  // the code found for it alone.
  bool codesRead = false;
  // The string of characters each code gives, and the code each string comes from (one
  // character, and several, as a ligature gives); kSeveralCodes where more than one code gives it.
  std::vector<std::u32string> strings;
  std::uint64_t lastUse = 0;  // when it was last asked for (sheetUses)
  std::unordered_map<std::uint32_t, std::uint32_t> single;
  std::map<std::u32string, std::uint32_t> several;

  FontSheet() = default;
  FontSheet(const FontSheet&) = delete;
  FontSheet& operator=(const FontSheet&) = delete;
  ~FontSheet() {
    if (page != nullptr) pdfium().FPDF_ClosePage(page);
    if (document != nullptr) pdfium().FPDF_CloseDocument(document);
  }

  std::uint32_t code_of(const std::u32string& text) const {
    if (text.size() == 1) {
      const auto found = single.find(static_cast<std::uint32_t>(text[0]));
      return found != single.end() ? found->second : kNoCode;
    }
    const auto found = several.find(text);
    return found != several.end() ? found->second : kNoCode;
  }
};

struct DocumentRecord {
  // What the probes are made from: the document's own input while it reads soundly, else PDFium's
  // saved copy; each is read once.
  bool ownInputTried = false;
  bool savedCopyTried = false;
  std::optional<ProbeSource> source;
  // A failed one has no document.
  std::map<ProbeKey, std::unique_ptr<Probe>> probes;
  std::map<FontKey, FPDF_FONT> fonts;  // real font -> the stand-in in a probe of `probes`
  std::deque<ProbeKey> kept;           // the probes holding stand-ins, the oldest first
  std::vector<std::unique_ptr<Probe>> retired;  // made before the document changed
  // The sheets of the fonts met, read once each; null for a font that has none.
  std::unordered_map<FPDF_FONT, std::unique_ptr<FontSheet>> sheets;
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
// A text page of a registered page, with the codes of all its characters once one is asked for.
struct TextPageRecord {
  FPDF_PAGE page = nullptr;
  bool coded = false;
  std::vector<std::uint32_t> codes;
  // Characters whose string several codes of their font give: they are told apart by the bytes
  // the page's operators show, read only when one of them is asked for (reading the page's
  // content costs more than the rest of its codes together, and a parse that keeps no codes asks
  // only for those that start a run, seldom a space).
  std::vector<int> unresolved;
};
std::unordered_map<FPDF_TEXTPAGE, TextPageRecord> gTextPages;
// The text page asked last: its characters are asked one after another.
FPDF_TEXTPAGE gLastTextPage = nullptr;
TextPageRecord* gLastTextPageRecord = nullptr;

// Widths found, by real font and the exact bits of the size, in blocks of 256 codes: pages ask the
// widths of the same few codes of the same fonts again and again, and each answer otherwise costs a
// walk to the probe's font. A font's answers lie side by side, so a repeat question costs an index
// rather than a hashed probe into a large table (whose collisions also sent answers back to
// PDFium). Only found widths are kept: once found, a real font's probe font is fixed (like
// `Probe::fonts`, which this stands in front of) until the document changes or closes; then all are
// forgotten. Past kMaxWidthBlocks blocks the table starts again, which bounds its memory.
class WidthTable {
 public:
  std::optional<float> find(FPDF_FONT font, std::uint32_t code, float fontSize) {
    const Blocks* blocks = blocksOf(font, fontSize, false);
    if (blocks == nullptr || code > 0xFFFF) return std::nullopt;
    const auto& block = (*blocks)[code >> 8];
    if (!block) return std::nullopt;
    const float width = (*block)[code & 0xFF];
    if (std::isnan(width)) return std::nullopt;
    return width;
  }

  void add(FPDF_FONT font, std::uint32_t code, float fontSize, float width) {
    if (code > 0xFFFF || std::isnan(width)) return;
    if (blockCount_ >= kMaxWidthBlocks) clear();
    auto& block = (*blocksOf(font, fontSize, true))[code >> 8];
    if (!block) {
      block = std::make_unique<Block>();
      block->fill(std::numeric_limits<float>::quiet_NaN());
      ++blockCount_;
    }
    (*block)[code & 0xFF] = width;
  }

  void clear() {
    fonts_.clear();
    last_ = nullptr;
    blockCount_ = 0;
  }

 private:
  static constexpr std::size_t kMaxWidthBlocks = 4096;  // 4 MiB of widths
  using Block = std::array<float, 256>;                  // NaN: not found yet
  using Blocks = std::array<std::unique_ptr<Block>, 256>;
  using Key = std::pair<FPDF_FONT, std::uint32_t>;
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return std::hash<FPDF_FONT>()(key.first) ^ (std::size_t{key.second} * 0x9E3779B97F4A7C15U);
    }
  };

  // Questions come in runs on one font and size: the last one found is kept at hand.
  Blocks* blocksOf(FPDF_FONT font, float fontSize, bool make) {
    const Key key{font, std::bit_cast<std::uint32_t>(fontSize)};
    if (last_ != nullptr && lastKey_ == key) [[likely]] return last_;
    return lookUp(key, make);
  }

  Blocks* lookUp(const Key& key, bool make) {
    auto found = fonts_.find(key);
    if (found == fonts_.end()) {
      if (!make) return nullptr;
      found = fonts_.emplace(key, std::make_unique<Blocks>()).first;
    }
    lastKey_ = key;
    last_ = found->second.get();
    return last_;
  }

  std::unordered_map<Key, std::unique_ptr<Blocks>, KeyHash> fonts_;
  Key lastKey_{};
  Blocks* last_ = nullptr;
  std::size_t blockCount_ = 0;
};
WidthTable gWidths;

void forgetWidths() { gWidths.clear(); }

struct StringSink {
  FPDF_FILEWRITE write{};
  std::string* out = nullptr;
};

int appendBlock(FPDF_FILEWRITE* self, const void* data, unsigned long size) {
  auto* sink = reinterpret_cast<StringSink*>(self);
  sink->out->append(static_cast<const char*>(data), size);
  return 1;
}

// Probe (`window`, `glyphs`) of `count` pages from page `index` of the document. While the
// document is as opened and not encrypted, its own input holds the objects PDFium reads, with their
// numbers: qpdf reads it there when it reads it soundly, which spares PDFium writing out a whole
// copy (and compressing every plain stream on the way). Otherwise, and from the first probe it
// fails for, PDFium's saved copy serves, with PDFium's repairs and changes and without the
// encryption.
std::optional<ProbeSource::Pages> probePagesOf(FPDF_DOCUMENT document, DocumentRecord& record, int index, int count,
                                               std::uint32_t window, bool glyphs) {
  const auto& api = pdfium();
  const objects::Source* input = objects::source_of(document);
  if (!record.ownInputTried) {
    record.ownInputTried = true;
    if (input != nullptr && api.FPDF_GetSecurityHandlerRevision(document) == -1) {
      if (std::optional<objects::SoundInput> read = objects::sound_input(document)) {
        record.source = ProbeSource::shared(std::move(*read));
      } else {
        record.source = ProbeSource::open(ProbeInput{input->bytes, input->file, api.FPDF_GetPageCount(document)});
      }
    }
  }
  if (record.source && record.source->own_input()) {
    // Not when the input changed under the document (a file rewritten in place).
    if (input != nullptr) {
      if (auto made = record.source->page_probe(index, count, window, glyphs)) return made;
    }
    record.source.reset();
  }
  if (!record.source && !record.savedCopyTried) {
    record.savedCopyTried = true;
    if (auto saved = saved_copy(document)) record.source = ProbeSource::saved(std::move(*saved));
  }
  if (!record.source) return std::nullopt;
  return record.source->page_probe(index, count, window, glyphs);
}

// The probe (`window`, `glyphs`) that holds page `index` of the document, made at the first
// question about a page it holds; null when it cannot be made.
Probe* probeOf(FPDF_DOCUMENT document, int index, std::uint32_t window, bool glyphs) {
  DocumentRecord& record = gDocuments[document];
  const auto after = record.probes.upper_bound({window, glyphs, index});
  if (after != record.probes.begin()) {
    const auto& [key, probe] = *std::prev(after);
    if (std::get<0>(key) == window && std::get<1>(key) == glyphs && probe->holds(index)) {
      return probe->document != nullptr ? probe.get() : nullptr;
    }
  }
  // Up to the next probe made before, so that no page is held twice.
  int count = kProbePages;
  if (after != record.probes.end() && std::get<0>(after->first) == window && std::get<1>(after->first) == glyphs) {
    count = std::min(count, std::get<2>(after->first) - index);
  }
  auto& slot = record.probes[{window, glyphs, index}];
  slot = std::make_unique<Probe>();
  slot->key = {window, glyphs, index};
  slot->first = index;
  auto made = probePagesOf(document, record, index, count, window, glyphs);
  // A probe that cannot be made stays, holding its one page, so that later questions do not try
  // again.
  if (!made) return nullptr;
  slot->bytes = std::move(made->bytes);
  slot->count = made->count;
  slot->document = pdfium().FPDF_LoadMemDocument64(slot->bytes.data(), slot->bytes.size(), nullptr);
  return slot->document != nullptr ? slot.get() : nullptr;
}

// Records `probeFont`, read from `page`, as the stand-in of `font`, unless one is known; the page
// and its probe are then kept for it.
void noteStandIn(FPDF_DOCUMENT document, ProbePage& page, std::uint32_t window, bool glyphs, FPDF_FONT font,
                 FPDF_FONT probeFont) {
  DocumentRecord& record = gDocuments[document];
  const FontKey key{font, window, glyphs};
  if (!record.fonts.emplace(key, probeFont).second) return;
  page.keepsFont = true;
  if (page.probe->fonts.empty()) record.kept.push_back(page.probe->key);
  page.probe->fonts.push_back(key);
}

struct CloseProbeText {
  void operator()(FPDF_TEXTPAGE text) const { pdfium().FPDFText_ClosePage(text); }
};

// The characters of a probe page grouped by text object, read from a text page closed afterwards.
void readProbeChars(ProbePage& page) {
  const auto& api = pdfium();
  const std::unique_ptr<std::remove_pointer_t<FPDF_TEXTPAGE>, CloseProbeText> text(api.FPDFText_LoadPage(page.page));
  if (!text) return;
  struct Placed {
    FPDF_PAGEOBJECT object;
    ProbeChar c;
  };
  std::vector<Placed> placed;
  const int count = api.FPDFText_CountChars(text.get());
  placed.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT object = api.FPDFText_GetTextObject(text.get(), i);
    if (object == nullptr) continue;
    // PDFium stands a code its map leaves out for itself, flagged as a mapping error.
    if (api.FPDFText_HasUnicodeMapError(text.get(), i) == 1) page.codeLeftOut = true;
    ProbeChar c;
    if (api.FPDFText_GetCharOrigin(text.get(), i, &c.x, &c.y) == 0) continue;
    std::uint32_t slotValue = api.FPDFText_GetUnicode(text.get(), i);
    // A slot above U+FFFF comes as two characters holding its surrogates.
    if (slotValue >= 0xD800 && slotValue <= 0xDBFF && i + 1 < count) {
      const std::uint32_t low = api.FPDFText_GetUnicode(text.get(), i + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        slotValue = 0x10000 + ((slotValue - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    c.code = codeOfSlot(slotValue);
    // Every drawn character of the probe stands in a slot; one outside them is a space PDFium
    // made up, which no real character can be the twin of. Left in, it would answer for the letter
    // at its origin wherever the real page has a drawn space before it and made nothing up. A drawn
    // one outside them has a code the map leaves out, given its Unicode from elsewhere.
    if (c.code == kNoCode) {
      if (api.FPDFText_IsGenerated(text.get(), i) != 1) page.codeLeftOut = true;
      continue;
    }
    placed.push_back({object, c});
  }
  // One run per text object, its characters kept in text-page order. A text object's characters
  // mostly come together already; they are sorted only when one comes back after another's.
  std::unordered_set<FPDF_PAGEOBJECT> seen;
  bool grouped = true;
  for (std::size_t i = 0; i < placed.size() && grouped; ++i) {
    if (i > 0 && placed[i].object == placed[i - 1].object) continue;
    grouped = seen.insert(placed[i].object).second;
  }
  if (!grouped) {
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return std::less<>()(a.object, b.object); });
  }
  page.chars.reserve(placed.size());
  ObjectChars* run = nullptr;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (run == nullptr || placed[i].object != placed[i - 1].object) {
      run = &page.objectChars[placed[i].object];
      *run = ObjectChars{i, i, 0, false};
    }
    page.chars.push_back(placed[i].c);
    run->end = i + 1;
  }
}

// Page `index` of the document in its probe; with `readChars`, its characters grouped by text
// object.
ProbePage* probePageOf(Probe& probe, int index, bool readChars) {
  auto& slot = probe.pages[index];
  if (!slot) {
    slot = std::make_unique<ProbePage>();
    slot->probe = &probe;
    slot->page = pdfium().FPDF_LoadPage(probe.document, index - probe.first);
    if (slot->page != nullptr) slot->textObjects = textObjectsOf(slot->page);
  }
  if (slot->page == nullptr) return nullptr;
  if (readChars && !slot->charsRead) {
    slot->charsRead = true;
    readProbeChars(*slot);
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

// The twin, in probe (`window`, `glyphs`), of a real text object on a registered page.
FPDF_PAGEOBJECT twinOf(PageRecord& record, FPDF_PAGEOBJECT object, std::uint32_t window, bool glyphs, bool readChars,
                       ProbePage** probePage) {
  const auto at = record.walkIndex.find(object);
  if (at == record.walkIndex.end()) return nullptr;
  Probe* probe = probeOf(record.document, record.index, window, glyphs);
  if (probe == nullptr) return nullptr;
  ProbePage* page = probePageOf(*probe, record.index, readChars);
  // Pages that PDFium reads differently in the probe are not matched at all.
  if (page == nullptr || page->textObjects.size() != record.textObjects.size()) return nullptr;
  *probePage = page;
  return page->textObjects[at->second];
}

// The font of probe (`window`, `glyphs`) standing for a real font drawn by a text object of an
// open page.
FPDF_FONT probeFontOf(FPDF_FONT font, std::uint32_t window, bool glyphs) {
  for (auto& [document, record] : gDocuments) {
    const auto known = record.fonts.find({font, window, glyphs});
    if (known != record.fonts.end()) return known->second;
  }
  for (auto& [page, unused] : gPages) {
    const auto& api = pdfium();
    PageRecord* record = walkedPage(page);
    for (FPDF_PAGEOBJECT object : record->textObjects) {
      if (api.FPDFTextObj_GetFont(object) != font) continue;
      ProbePage* probePage = nullptr;
      FPDF_PAGEOBJECT twin = twinOf(*record, object, window, glyphs, false, &probePage);
      if (twin == nullptr) return nullptr;
      FPDF_FONT probeFont = api.FPDFTextObj_GetFont(twin);
      if (probeFont != nullptr) noteStandIn(record->document, *probePage, window, glyphs, font, probeFont);
      return probeFont;
    }
  }
  return nullptr;
}

// Matches every character of a text page with its twin in probe (`window`, `glyphs`): the probe
// character of the twin text object at the same origin. Unless `whatever`, false when that probe
// cannot serve the page: it leaves out a code the page draws, or drops a text object the real page
// keeps; with `whatever`, characters without a twin keep no code.
bool matchCodes(PageRecord& record, FPDF_TEXTPAGE textPage, std::uint32_t window, bool glyphs, bool whatever,
                std::vector<std::uint32_t>& codes) {
  const auto& api = pdfium();
  if (Probe* probe = probeOf(record.document, record.index, window, glyphs); probe != nullptr && !whatever) {
    const ProbePage* page = probePageOf(*probe, record.index, true);
    if (page != nullptr && page->codeLeftOut) return false;
  }
  FPDF_PAGEOBJECT current = nullptr;
  FPDF_PAGEOBJECT twin = nullptr;
  ProbePage* probePage = nullptr;
  ObjectChars* run = nullptr;
  for (std::size_t index = 0; index < codes.size(); ++index) {
    const int at = static_cast<int>(index);
    FPDF_PAGEOBJECT object = api.FPDFText_GetTextObject(textPage, at);
    if (object == nullptr) continue;
    // A space PDFium makes up inside a kerned run belongs to the run's text object and stands at
    // the origin of the glyph after it; it has no code of its own and must not take that glyph's.
    if (api.FPDFText_IsGenerated(textPage, at) == 1) continue;
    if (object != current) {
      current = object;
      run = nullptr;
      twin = twinOf(record, object, window, glyphs, true, &probePage);
      if (twin != nullptr) {
        const auto found = probePage->objectChars.find(twin);
        if (found != probePage->objectChars.end()) {
          run = &found->second;
        } else if (!whatever) {
          return false;
        }
      }
    }
    if (run == nullptr) continue;
    double x = 0, y = 0;
    if (api.FPDFText_GetCharOrigin(textPage, at, &x, &y) == 0) continue;
    // Characters come in order, so the search starts just past the last match: a zero-width
    // character shares its origin with the one after it, and starting at the match itself would
    // give the next character its code. Going round the run still finds a twin matched before,
    // as every letter PDFium makes of one ligature shares that code's origin.
    const std::size_t size = run->end - run->begin;
    for (std::size_t step = 0; step < size; ++step) {
      const std::size_t next = (run->next + step) % size;
      const ProbeChar& c = probePage->chars[run->begin + next];
      // PDFium places a character from the same code at the same origin whatever its Unicode.
      if (c.x == x && c.y == y) {
        run->next = next + 1;
        if (!run->fontNoted) {
          run->fontNoted = true;
          if (FPDF_FONT font = api.FPDFTextObj_GetFont(object)) {
            noteStandIn(record.document, *probePage, window, glyphs, font, api.FPDFTextObj_GetFont(twin));
          }
        }
        codes[index] = c.code;
        break;
      }
    }
  }
  return true;
}

// Closes page `index` in the document's probes once its codes are matched, unless it holds a
// font's stand-in that widths and outlines are read from: a page held open would hold all its
// objects until the document closes. Fonts are shared by every page that draws with them, so the
// pages after the first reuse the stand-in that page keeps alive; a page closed here loads again
// when asked. A probe closes with its last page, unless it keeps a stand-in; past kKeptProbes of
// those the oldest closes too, its stand-ins forgotten (asked again, they come from the probe of a
// page then open).
void releaseProbes(FPDF_DOCUMENT document, int index) {
  const auto found = gDocuments.find(document);
  if (found == gDocuments.end()) return;
  DocumentRecord& record = found->second;
  for (auto held = record.probes.begin(); held != record.probes.end();) {
    Probe& probe = *held->second;
    bool close = false;
    if (probe.document != nullptr && probe.holds(index)) {
      if (const auto page = probe.pages.find(index); page != probe.pages.end() && !page->second->keepsFont) {
        if (page->second->page != nullptr) pdfium().FPDF_ClosePage(page->second->page);
        probe.pages.erase(page);
      }
      close = probe.fonts.empty() && index == probe.first + probe.count - 1;
    }
    held = close ? record.probes.erase(held) : std::next(held);
  }
  while (record.kept.size() > kKeptProbes) {
    const auto oldest = record.probes.find(record.kept.front());
    record.kept.pop_front();
    if (oldest == record.probes.end()) continue;
    for (const FontKey& font : oldest->second->fonts) record.fonts.erase(font);
    record.probes.erase(oldest);
  }
}

CodeSources gCodeSources;
bool gUseSheets = true;

struct CloseSheetText {
  void operator()(FPDF_TEXTPAGE text) const { pdfium().FPDFText_ClosePage(text); }
};

// Reads the strings of characters PDFium gives each code of the sheet: the characters of the
// code's first copy, which share its origin.
void readSheetCodes(FontSheet& sheet, const std::unordered_map<FPDF_PAGEOBJECT, std::uint32_t>& codeOf) {
  const auto& api = pdfium();
  const std::unique_ptr<std::remove_pointer_t<FPDF_TEXTPAGE>, CloseSheetText> text(api.FPDFText_LoadPage(sheet.page));
  if (!text) return;
  struct Read {
    bool started = false;
    bool ended = false;
    double x = 0;
    double y = 0;
    std::u32string text;
  };
  std::vector<Read> reads(kSheetCodes);
  const int count = api.FPDFText_CountChars(text.get());
  for (int i = 0; i < count; ++i) {
    if (api.FPDFText_IsGenerated(text.get(), i) == 1) continue;
    const auto code = codeOf.find(api.FPDFText_GetTextObject(text.get(), i));
    if (code == codeOf.end()) continue;
    double x = 0, y = 0;
    if (api.FPDFText_GetCharOrigin(text.get(), i, &x, &y) == 0) return;
    Read& read = reads[code->second];
    if (!read.started) {
      read = Read{true, false, x, y, {}};
    } else if (read.ended || x != read.x || y != read.y) {
      read.ended = true;
      continue;
    }
    read.text.push_back(static_cast<char32_t>(api.FPDFText_GetUnicode(text.get(), i)));
  }
  // PDFium gives every code but 0 a character at least (its own value, flagged, when it maps to
  // nothing): a code without one was lost, and a page might give its string.
  for (std::uint32_t code = 1; code < kSheetCodes; ++code) {
    if (!reads[code].started) return;
  }
  // PDFium leaves out some spaces and gives a hyphen ending a line as U+0002: a code of several
  // characters among them might come out as another code's characters.
  for (const Read& read : reads) {
    if (read.text.size() > 1 && read.text.find_first_of(U" -") != std::u32string::npos) return;
  }
  for (std::uint32_t code = 0; code < kSheetCodes; ++code) {
    const std::u32string& string = reads[code].text;
    if (string.empty()) continue;
    if (string.size() == 1) {
      const auto [at, added] = sheet.single.emplace(static_cast<std::uint32_t>(string[0]), code);
      if (!added) at->second = kSeveralCodes;
    } else {
      const auto [at, added] = sheet.several.emplace(string, code);
      if (!added) at->second = kSeveralCodes;
    }
  }
  sheet.strings.resize(kSheetCodes);
  for (std::uint32_t code = 0; code < kSheetCodes; ++code) sheet.strings[code] = std::move(reads[code].text);
  sheet.codesRead = true;
}

// The sheet of a simple font of an open document, read at the first question.
FontSheet* sheetOf(DocumentRecord& record, FPDF_FONT font) {
  const auto known = record.sheets.find(font);
  if (known != record.sheets.end()) {
    if (known->second) known->second->lastUse = ++gSheetUses;
    return known->second.get();
  }
  auto& slot = record.sheets[font];
  if (font_record(font) == nullptr) return nullptr;
  auto bytes = objects::font_sheet(font);
  if (!bytes) return nullptr;
  const auto& api = pdfium();
  auto sheet = std::make_unique<FontSheet>();
  sheet->bytes = std::move(*bytes);
  sheet->document = api.FPDF_LoadMemDocument64(sheet->bytes.data(), sheet->bytes.size(), nullptr);
  if (sheet->document == nullptr) return nullptr;
  sheet->page = api.FPDF_LoadPage(sheet->document, 0);
  if (sheet->page == nullptr || api.FPDFPage_CountObjects(sheet->page) != kSheetCodes + 1) return nullptr;
  std::unordered_map<FPDF_PAGEOBJECT, std::uint32_t> codeOf;
  for (int i = 0; i <= kSheetCodes; ++i) {
    FPDF_PAGEOBJECT object = api.FPDFPage_GetObject(sheet->page, i);
    if (object == nullptr || api.FPDFPageObj_GetType(object) != kTextObject) return nullptr;
    if (i < kSheetCodes) codeOf.emplace(object, static_cast<std::uint32_t>(i));
  }
  sheet->mapped = api.FPDFTextObj_GetFont(api.FPDFPage_GetObject(sheet->page, kSheetCodes));
  readSheetCodes(*sheet, codeOf);
  sheet->lastUse = ++gSheetUses;
  slot = std::move(sheet);
  return slot.get();
}

// Closes the sheets asked for least recently past kKeptSheets; called between pages only, as a
// page's reading holds its sheets.
void closeOldSheets(DocumentRecord& record) {
  std::size_t open = 0;
  for (const auto& [font, sheet] : record.sheets) {
    if (sheet) ++open;
  }
  while (open > kKeptSheets) {
    auto oldest = record.sheets.end();
    for (auto entry = record.sheets.begin(); entry != record.sheets.end(); ++entry) {
      if (entry->second && (oldest == record.sheets.end() || entry->second->lastUse < oldest->second->lastUse)) {
        oldest = entry;
      }
    }
    record.sheets.erase(oldest);
    --open;
  }
}

// The sheet of a font drawn on an open page, from whichever open document draws it.
FontSheet* sheetOf(FPDF_FONT font) {
  for (auto& [document, record] : gDocuments) {
    if (const auto known = record.sheets.find(font); known != record.sheets.end()) return known->second.get();
  }
  const auto use = font_use(font);
  return use ? sheetOf(gDocuments[use->document], font) : nullptr;
}

// Text in a right-to-left script, or a directional control: PDFium reorders the line it is on and
// mirrors its brackets, so its characters no longer stand as their codes give them.
bool rightToLeft(std::uint32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
         (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF) || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The codes of the text objects holding `unresolved` characters from the bytes their operators
// show: each byte, a code, gives its sheet's string, and together they must give the object's
// characters exactly. False when the page's operators cannot be read or do not match its text
// objects, or an object's characters are not its bytes' strings.
bool codesFromContent(DocumentRecord& record, FPDF_TEXTPAGE textPage, FPDF_PAGE page, const std::vector<int>& unresolved,
                      std::vector<std::uint32_t>& codes) {
  const auto& api = pdfium();
  PageRecord* walked = walkedPage(page);
  if (walked == nullptr) return false;
  const std::optional<std::vector<std::string>> bytes = objects::shown_bytes(walked->document, walked->index);
  if (!bytes || bytes->size() != walked->textObjects.size()) return false;
  std::unordered_map<FPDF_PAGEOBJECT, std::vector<int>> charsOf;
  for (const int at : unresolved) charsOf.emplace(api.FPDFText_GetTextObject(textPage, at), std::vector<int>());
  for (std::size_t index = 0; index < codes.size(); ++index) {
    const int at = static_cast<int>(index);
    const auto object = charsOf.find(api.FPDFText_GetTextObject(textPage, at));
    if (object != charsOf.end() && api.FPDFText_IsGenerated(textPage, at) != 1) object->second.push_back(at);
  }
  for (const auto& entry : charsOf) {
    // Named rather than bound: a lambda below uses them, which clang does not allow of bindings.
    FPDF_PAGEOBJECT object = entry.first;
    const std::vector<int>& chars = entry.second;
    const auto place = walked->walkIndex.find(object);
    if (place == walked->walkIndex.end()) return false;
    const FontSheet* sheet = sheetOf(record, api.FPDFTextObj_GetFont(object));
    if (sheet == nullptr || !sheet->codesRead) return false;
    const std::string& shown = (*bytes)[place->second];
    std::size_t next = 0;
    const auto give = [&](std::uint32_t code) {
      const std::uint32_t known = codes[static_cast<std::size_t>(chars[next])];
      if (known != kNoCode && known != code) return false;
      codes[static_cast<std::size_t>(chars[next++])] = code;
      return true;
    };
    for (std::size_t i = 0; i < shown.size();) {
      const auto code = static_cast<std::uint32_t>(static_cast<unsigned char>(shown[i]));
      const std::u32string& string = sheet->strings[code];
      if (string == U" ") {
        // PDFium leaves out some spaces (one after another, or ending a run): a run of spaces
        // gives as many as the page kept, which tell their codes only when the run has one.
        std::size_t end = i;
        bool oneCode = true;
        while (end < shown.size() && sheet->strings[static_cast<unsigned char>(shown[end])] == U" ") {
          oneCode = oneCode && shown[end] == shown[i];
          ++end;
        }
        std::size_t kept = 0;
        while (kept < end - i && next + kept < chars.size() && api.FPDFText_GetUnicode(textPage, chars[next + kept]) == 0x20) {
          ++kept;
        }
        if (kept < end - i && !oneCode) return false;
        for (std::size_t k = 0; k < kept; ++k) {
          if (!give(static_cast<std::uint32_t>(static_cast<unsigned char>(shown[i + k])))) return false;
        }
        i = end;
        continue;
      }
      for (const char32_t c : string) {
        if (next == chars.size()) return false;
        const std::uint32_t unicode = api.FPDFText_GetUnicode(textPage, chars[next]);
        // PDFium gives a hyphen that ends a line as U+0002.
        if (unicode != static_cast<std::uint32_t>(c) && !(unicode == kLineEndHyphen && string.size() == 1)) return false;
        if (!give(code)) return false;
      }
      ++i;
    }
    if (next != chars.size()) return false;
  }
  return true;
}

// The codes of a text page from the sheets of its fonts: false when a character's font has no
// sheet, or its string of characters (those of its text object at its origin and with its boxes,
// as a ligature gives them) comes from no code. A string several codes give leaves its first
// character in `unresolved` and its codes unknown, for the bytes its text object shows to tell.
bool codesFromSheets(DocumentRecord& record, FPDF_TEXTPAGE textPage, std::vector<std::uint32_t>& codes,
                     std::vector<int>& unresolved) {
  const auto& api = pdfium();
  FPDF_PAGEOBJECT current = nullptr;
  const FontSheet* sheet = nullptr;
  std::vector<int> group;
  std::u32string text;
  double groupX = 0, groupY = 0;
  // The string of the group read so far gets its code; a group of several characters only when
  // they also share their boxes and take room, as those PDFium makes of one code do.
  const auto close = [&]() {
    if (group.empty()) return true;
    if (group.size() > 1) {
      FS_RECTF loose{};
      double box[4] = {};
      for (std::size_t k = 0; k < group.size(); ++k) {
        FS_RECTF otherLoose{};
        double other[4] = {};
        if (api.FPDFText_GetLooseCharBox(textPage, group[k], &otherLoose) == 0 ||
            api.FPDFText_GetCharBox(textPage, group[k], &other[0], &other[1], &other[2], &other[3]) == 0) {
          return false;
        }
        if (k == 0) {
          if (!(otherLoose.right > otherLoose.left)) return false;
          loose = otherLoose;
          std::copy(std::begin(other), std::end(other), std::begin(box));
        } else if (otherLoose.left != loose.left || otherLoose.right != loose.right || otherLoose.top != loose.top ||
                   otherLoose.bottom != loose.bottom || !std::equal(std::begin(other), std::end(other), std::begin(box))) {
          return false;
        }
      }
    }
    const std::uint32_t code = text == std::u32string(1, char32_t{kLineEndHyphen}) ? kSeveralCodes : sheet->code_of(text);
    if (code == kNoCode) return false;
    if (code == kSeveralCodes) {
      unresolved.push_back(group.front());
    } else {
      for (const int at : group) codes[static_cast<std::size_t>(at)] = code;
    }
    group.clear();
    text.clear();
    return true;
  };
  for (std::size_t index = 0; index < codes.size(); ++index) {
    const int at = static_cast<int>(index);
    FPDF_PAGEOBJECT object = api.FPDFText_GetTextObject(textPage, at);
    if (object == nullptr || api.FPDFText_IsGenerated(textPage, at) == 1) {
      if (!close()) return false;
      continue;
    }
    const std::uint32_t unicode = api.FPDFText_GetUnicode(textPage, at);
    if (rightToLeft(unicode)) return false;
    double x = 0, y = 0;
    if (api.FPDFText_GetCharOrigin(textPage, at, &x, &y) == 0) return false;
    if (object == current && !group.empty() && x == groupX && y == groupY) {
      group.push_back(at);
      text.push_back(static_cast<char32_t>(unicode));
      continue;
    }
    if (!close()) return false;
    if (object != current) {
      current = object;
      sheet = sheetOf(record, api.FPDFTextObj_GetFont(object));
      if (sheet == nullptr || !sheet->codesRead) return false;
    }
    group.push_back(at);
    text.push_back(static_cast<char32_t>(unicode));
    groupX = x;
    groupY = y;
  }
  return close();
}

// The code of every character of a text page of a registered page from the probe. The first
// probe, without glyphs and with the first window's codes, serves most pages; the probe with
// glyphs and every code serves the others.
void codesFromProbe(FPDF_TEXTPAGE textPage, FPDF_PAGE page, std::vector<std::uint32_t>& codes) {
  std::fill(codes.begin(), codes.end(), kNoCode);
  ++gCodeSources.fromProbe;
  PageRecord* record = walkedPage(page);
  if (!matchCodes(*record, textPage, 0, false, false, codes)) {
    std::fill(codes.begin(), codes.end(), kNoCode);
    matchCodes(*record, textPage, kAllCodes, true, true, codes);
  }
  releaseProbes(record->document, record->index);
}

// The code of every character of a text page of a registered page, from its fonts' sheets where
// they tell, else from the probe; characters left for the page's content bytes go to `record`.
void codesOf(FPDF_TEXTPAGE textPage, TextPageRecord& record) {
  const int count = pdfium().FPDFText_CountChars(textPage);
  record.codes.assign(static_cast<std::size_t>(std::max(count, 0)), kNoCode);
  const auto registered = gPages.find(record.page);
  if (registered == gPages.end()) return;
  DocumentRecord& document = gDocuments[registered->second.document];
  const bool fromSheets = gUseSheets && codesFromSheets(document, textPage, record.codes, record.unresolved);
  closeOldSheets(document);
  if (fromSheets) {
    ++gCodeSources.fromSheets;
    return;
  }
  record.unresolved.clear();
  codesFromProbe(textPage, record.page, record.codes);
}

// Tells apart the characters the sheets left to the page's content bytes; where the bytes do not
// tell, every code of the page comes from the probe, as a page the sheets cannot read does.
void resolveFromContent(FPDF_TEXTPAGE textPage, TextPageRecord& record) {
  const std::vector<int> unresolved = std::move(record.unresolved);
  record.unresolved.clear();
  const auto registered = gPages.find(record.page);
  if (registered == gPages.end()) return;
  DocumentRecord& document = gDocuments[registered->second.document];
  if (codesFromContent(document, textPage, record.page, unresolved, record.codes)) return;
  --gCodeSources.fromSheets;
  codesFromProbe(textPage, record.page, record.codes);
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

void register_text_page(FPDF_TEXTPAGE textPage, FPDF_PAGE page) {
  gLastTextPage = nullptr;
  gTextPages[textPage] = TextPageRecord{page, false, {}, {}};
}

void forget_text_page(FPDF_TEXTPAGE textPage) {
  gLastTextPage = nullptr;
  gTextPages.erase(textPage);
}

void forget_document(FPDF_DOCUMENT document) {
  forgetWidths();
  gDocuments.erase(document);
  objects::forget_document(document);
}

void document_changed(FPDF_DOCUMENT document) {
  forgetWidths();
  objects::forget_document(document);
  const auto found = gDocuments.find(document);
  if (found != gDocuments.end()) {
    DocumentRecord& record = found->second;
    for (auto& [kind, probe] : record.probes) record.retired.push_back(std::move(probe));
    record.probes.clear();
    record.fonts.clear();
    record.kept.clear();
    record.sheets.clear();
    // Probes are made from PDFium's saved copy of the changed document from now on.
    record.source.reset();
    record.ownInputTried = true;
    record.savedCopyTried = false;
  }
  for (auto& [page, record] : gPages) {
    if (record.document == document) record.walked = false;
  }
  // Codes already read came from the old probe: later questions read them again from the new one.
  for (auto& [textPage, record] : gTextPages) {
    const auto page = gPages.find(record.page);
    if (page != gPages.end() && page->second.document == document) {
      record.coded = false;
      record.codes.clear();
    }
  }
}

objects::FontRecord* font_record(FPDF_FONT font) {
  bool asked = false;
  if (auto* known = objects::known_font(font, &asked); asked) return known;
  const auto use = font_use(font);
  if (!use) return nullptr;
  const auto& api = pdfium();
  const size_t length = api.FPDFFont_GetBaseFontName(font, nullptr, 0);
  std::string name;
  if (length > 1) {
    std::vector<char> buffer(length);
    if (api.FPDFFont_GetBaseFontName(font, buffer.data(), buffer.size()) == length) name.assign(buffer.data(), length - 1);
  }
  return objects::tie_font(font, *use, name);
}

CodeSources code_sources() { return gCodeSources; }

void use_sheets(bool on) { gUseSheets = on; }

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

namespace {

std::atomic<bool> gTiming{false};
std::atomic<std::chrono::nanoseconds::rep> gTimeSpent{0};

// Adds its lifetime to the time spent, while timing is on.
class Timed {
 public:
  Timed() : start_(gTiming.load(std::memory_order_relaxed) ? std::chrono::steady_clock::now() : Clock::time_point{}) {}
  ~Timed() {
    if (start_ == Clock::time_point{}) return;
    gTimeSpent.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count(),
                         std::memory_order_relaxed);
  }
  Timed(const Timed&) = delete;
  Timed& operator=(const Timed&) = delete;

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point start_;
};

}  // namespace

void set_timing(bool on) { gTiming.store(on, std::memory_order_relaxed); }

std::chrono::nanoseconds time_spent() { return std::chrono::nanoseconds(gTimeSpent.load(std::memory_order_relaxed)); }

std::uint32_t char_code(FPDF_TEXTPAGE textPage, int index) {
  if (textPage != gLastTextPage || gLastTextPage == nullptr) {
    const auto found = gTextPages.find(textPage);
    if (found == gTextPages.end()) return kNoCode;
    gLastTextPage = textPage;
    gLastTextPageRecord = &found->second;
  }
  TextPageRecord& record = *gLastTextPageRecord;
  // The whole page is matched at the first question: one walk serves every character.
  if (!record.coded) {
    const Timed timed;
    record.coded = true;
    codesOf(textPage, record);
  }
  if (index < 0 || static_cast<std::size_t>(index) >= record.codes.size()) return kNoCode;
  if (record.codes[static_cast<std::size_t>(index)] == kNoCode && !record.unresolved.empty()) {
    const Timed timed;
    resolveFromContent(textPage, record);
  }
  return record.codes[static_cast<std::size_t>(index)];
}

std::optional<float> glyph_width(FPDF_FONT font, std::uint32_t charCode, float fontSize) {
  if (font == nullptr) return std::nullopt;
  // A width found before is a look-up in our own table, asked for nearly every character: timing
  // it would cost more than the look-up and count our table as the probe's time.
  if (const auto known = gWidths.find(font, charCode, fontSize)) return known;
  const Timed timed;
  // A simple font's widths come from its sheet, whose mapped font is the probe's stand-in.
  if (gUseSheets && charCode < kSheetCodes) {
    if (const FontSheet* sheet = sheetOf(font); sheet != nullptr && sheet->mapped != nullptr) {
      float width = 0;
      if (pdfium().FPDFFont_GetGlyphWidth(sheet->mapped, 0xE000 + charCode, fontSize, &width) == 0) return std::nullopt;
      gWidths.add(font, charCode, fontSize, width);
      return width;
    }
  }
  const auto place = windowAndSlot(font, charCode);
  if (!place) return std::nullopt;
  FPDF_FONT probeFont = probeFontOf(font, place->first, false);
  if (probeFont == nullptr) return std::nullopt;
  float width = 0;
  if (pdfium().FPDFFont_GetGlyphWidth(probeFont, place->second, fontSize, &width) == 0) return std::nullopt;
  gWidths.add(font, charCode, fontSize, width);
  return width;
}

FPDF_GLYPHPATH glyph_path(FPDF_FONT font, std::uint32_t charCode, float fontSize) {
  const Timed timed;
  const auto place = windowAndSlot(font, charCode);
  if (!place) return nullptr;
  FPDF_FONT probeFont = probeFontOf(font, place->first, true);
  if (probeFont == nullptr) return nullptr;
  return pdfium().FPDFFont_GetGlyphPath(probeFont, place->second, fontSize);
}

}  // namespace quorrel::pdfium::probe
