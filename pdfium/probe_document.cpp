#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pdfium/objects.h"
#include "pdfium/probe.h"
#include "pdfium/qpdf_page_lookup.h"

namespace quorrel::pdfium::probe {

namespace {

std::string hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

std::string cmap(const std::string& ranges, std::size_t count, const std::string& codespace) {
  return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
         "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
         "/CMapName /ZyvOCR-Probe def\n/CMapType 2 def\n1 begincodespacerange\n" +
         codespace + "\nendcodespacerange\n" + std::to_string(count) + " beginbfrange\n" + ranges +
         "endbfrange\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// One-byte codes c to U+E000 + c.
std::string oneByteMap() { return cmap("<00> <FF> <E000>\n", 1, "<00> <FF>"); }

// How PDFium gives a drawn two-byte code that a probe's map leaves out. Most come back flagged as
// mapping errors, or outside the slots, and the page then reads its codes from the probe with every
// code. Two kinds come back unflagged on a window slot, where nothing tells them from a mapped code:
// under a UCS-2 or UTF-16 CMap a code comes back as itself, so U+E000 to U+F8FF; and the CID tables
// of the Adobe-GB1 and Adobe-CNS1 collections send a few CIDs to private-use code points.
enum class LeftOut {
  Flagged,
  AsItself,   // the codes U+E000 to U+F8FF go to plane-15 slots as well
  OnASlot,    // every code is mapped
};

// Two-byte codes in blocks of 256 (kBmpSlots is a whole number of blocks): those of the window to
// U+E000 upward; with kAllCodes or LeftOut::OnASlot, the others to U+F0000 + code as well (as a
// surrogate pair, whose low half runs through the block without carrying), with LeftOut::AsItself
// those of U+E000 to U+F8FF; else nothing.
std::string twoByteMap(std::uint32_t window, LeftOut leftOut) {
  std::string ranges;
  std::size_t count = 0;
  const std::uint32_t windowStart = window == kAllCodes ? 0 : window * kBmpSlots;
  const bool everyCode = window == kAllCodes || leftOut == LeftOut::OnASlot;
  for (std::uint32_t block = 0; block < 256; ++block) {
    const std::uint32_t first = block * 256;
    std::string target;
    if (first >= windowStart && first < windowStart + kBmpSlots) {
      target = hex(0xE000 + first - windowStart, 4);
    } else if (everyCode || (leftOut == LeftOut::AsItself && first >= 0xE000 && first < 0xE000 + kBmpSlots)) {
      const std::uint32_t above = 0xF0000 + first - 0x10000;
      target = hex(0xD800 + (above >> 10), 4) + hex(0xDC00 + (above & 0x3FF), 4);
    } else {
      continue;
    }
    ranges += "<" + hex(first, 4) + "> <" + hex(first + 255, 4) + "> <" + target + ">\n";
    ++count;
  }
  return cmap(ranges, count, "<0000> <FFFF>");
}

// What PDFium does with the codes a window's map leaves out of a Type0 font, from its CMap's name
// (a stream reads as none) and its descendant's character collection.
LeftOut leftOutOf(QPDFObjectHandle font) {
  QPDFObjectHandle cmapName = font.getKey("/Encoding");
  const std::string encoding = cmapName.isName() ? cmapName.getName() : std::string();
  std::string ordering;
  QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
  if (descendants.isArray() && descendants.getArrayNItems() > 0) {
    QPDFObjectHandle info = descendants.getArrayItem(0).getKey("/CIDSystemInfo");
    if (info.isDictionary() && info.getKey("/Ordering").isString()) ordering = info.getKey("/Ordering").getUTF8Value();
  }
  const bool identity = encoding == "/Identity-H" || encoding == "/Identity-V";
  const auto named = [&encoding](std::initializer_list<const char*> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&encoding](const char* prefix) { return encoding.rfind(prefix, 0) == 0; });
  };
  // A predefined CMap brings its own collection; Identity and embedded CMaps take the descendant's.
  const bool cns1 = ordering == "CNS1" || named({"/B5", "/HKscs", "/ETen", "/CNS", "/UniCNS"});
  const bool gb1 = ordering == "GB1" || named({"/GB", "/UniGB"});
  // Of Adobe-GB1, only a CID below the first window lands on private use: Identity codes keep it.
  if (cns1 || (gb1 && !identity)) return LeftOut::OnASlot;
  if (encoding.find("UCS2") != std::string::npos || encoding.find("UTF16") != std::string::npos) {
    return LeftOut::AsItself;
  }
  return LeftOut::Flagged;
}

bool isFont(QPDFObjectHandle& object) {
  if (!object.isDictionary()) return false;
  QPDFObjectHandle subtype = object.getKey("/Subtype");
  if (!subtype.isName()) return false;
  const std::string name = subtype.getName();
  const bool simple = name == "/Type1" || name == "/TrueType" || name == "/Type3" || name == "/MMType1";
  if (!simple && name != "/Type0") return false;
  QPDFObjectHandle type = object.getKey("/Type");
  return (type.isName() && type.getName() == "/Font") || object.hasKey("/BaseFont") || object.hasKey("/FontMatrix");
}

// The generated streams a probe's fonts get, made at first use; `noGlyphs` serves only when glyphs
// are not kept.
struct Maps {
  QPDF* qpdf = nullptr;
  std::uint32_t window = 0;
  QPDFObjectHandle oneByte;
  std::map<LeftOut, QPDFObjectHandle> twoByte;
  bool keepGlyphs = true;
  QPDFObjectHandle noGlyphs;

  QPDFObjectHandle stream(const std::string& data) {
    return qpdf->makeIndirectObject(QPDFObjectHandle::newStream(qpdf, data));
  }

  // Codes are read only from window 0 and from the probe with every code; there, a font's map also
  // covers the codes PDFium would give back unflagged on a slot.
  QPDFObjectHandle twoByteFor(QPDFObjectHandle font) {
    const LeftOut leftOut = window == 0 ? leftOutOf(font) : LeftOut::Flagged;
    auto& map = twoByte[leftOut];
    if (!map.isInitialized()) map = stream(twoByteMap(window, leftOut));
    return map;
  }
};

// Gives every font dictionary in `object` (and its direct children) the map for its code width,
// and, without glyphs, every TrueType-based CID font a CIDToGIDMap that sends each CID to none.
void patch(QPDFObjectHandle object, Maps& maps, int depth) {
  if (depth > 32) return;
  if (object.isDictionary()) {
    if (isFont(object)) {
      const bool type0 = object.getKey("/Subtype").getName() == "/Type0";
      object.replaceKey("/ToUnicode", type0 ? maps.twoByteFor(object) : maps.oneByte);
    } else if (!maps.keepGlyphs && object.getKey("/Subtype").isName() &&
               object.getKey("/Subtype").getName() == "/CIDFontType2") {
      object.replaceKey("/CIDToGIDMap", maps.noGlyphs);
    }
    for (const auto& key : object.getKeys()) {
      QPDFObjectHandle child = object.getKey(key);
      if (!child.isIndirect()) patch(child, maps, depth + 1);
    }
  } else if (object.isArray()) {
    for (int i = 0; i < object.getArrayNItems(); ++i) {
      QPDFObjectHandle child = object.getArrayItem(i);
      if (!child.isIndirect()) patch(child, maps, depth + 1);
    }
  }
}

std::string nameOf(QPDFObjectHandle object) { return object.isName() ? object.getName() : std::string(); }

// Copies what a page draws with from its document into a probe, each indirect object once. qpdf's
// own copier asks for the source's whole page list on the way, which reads every page; this reads
// only what it copies. Indirect objects are reserved when met and copied from a work list, so that
// long chains of them need no deep recursion.
class PageCopier {
 public:
  explicit PageCopier(QPDF& target) : target_(target) {}

  // The probe's stand-in for `foreign`: an indirect object is reserved (copy_pending fills it).
  QPDFObjectHandle local(QPDFObjectHandle foreign, int depth = 0) {
    if (!foreign.isIndirect()) return value(foreign, depth);
    const QPDFObjGen id = foreign.getObjGen();
    if (const auto known = copies_.find(id); known != copies_.end()) return known->second;
    QPDFObjectHandle copy = QPDFObjectHandle::newNull();
    if (foreign.isStream()) {
      // Images hold nothing a probe reads: the page draws no image in their place.
      if (nameOf(foreign.getDict().getKey("/Subtype")) != "/Image") copy = target_.newStream();
    } else if (!beyondThePage(foreign)) {
      copy = QPDFObjectHandle::newReserved(&target_);
    }
    copies_.emplace(id, copy);
    if (!copy.isNull()) pending_.emplace_back(foreign, copy);
    return copy;
  }

  // Copies every object reserved so far, and those they reserve in turn.
  void copy_pending() {
    while (!pending_.empty()) {
      auto [foreign, copy] = pending_.back();
      pending_.pop_back();
      if (!foreign.isStream()) {
        target_.replaceReserved(copy, value(foreign, 0));
        continue;
      }
      QPDFObjectHandle dictionary = foreign.getDict();
      copy.replaceStreamData(foreign.getRawStreamData(), local(dictionary.getKey("/Filter")),
                             local(dictionary.getKey("/DecodeParms")));
      for (const auto& key : dictionary.getKeys()) {
        if (key != "/Length" && key != "/Filter" && key != "/DecodeParms") {
          copy.getDict().replaceKey(key, local(dictionary.getKey(key)));
        }
      }
    }
  }

 private:
  static constexpr int kMaxNesting = 64;

  // Other pages, the page tree, the catalog and annotations: what a page's drawing never needs,
  // and what would lead through the whole document.
  static bool beyondThePage(QPDFObjectHandle object) {
    if (!object.isDictionary()) return false;
    const std::string type = nameOf(object.getKey("/Type"));
    return type == "/Page" || type == "/Pages" || type == "/Catalog" || type == "/Annot";
  }

  // A direct object rebuilt with stand-ins for the indirect objects it holds.
  QPDFObjectHandle value(QPDFObjectHandle foreign, int depth) {
    if (depth > kMaxNesting) return QPDFObjectHandle::newNull();
    if (foreign.isDictionary()) {
      QPDFObjectHandle copy = QPDFObjectHandle::newDictionary();
      for (const auto& key : foreign.getKeys()) copy.replaceKey(key, local(foreign.getKey(key), depth + 1));
      return copy;
    }
    if (foreign.isArray()) {
      QPDFObjectHandle copy = QPDFObjectHandle::newArray();
      for (int i = 0; i < foreign.getArrayNItems(); ++i) copy.appendItem(local(foreign.getArrayItem(i), depth + 1));
      return copy;
    }
    return foreign.shallowCopy();
  }

  QPDF& target_;
  std::map<QPDFObjGen, QPDFObjectHandle> copies_;
  std::vector<std::pair<QPDFObjectHandle, QPDFObjectHandle>> pending_;
};

// What a page's content is drawn with: the entries PDFium reads to lay out its objects. Others
// (annotations, thumbnails, article beads, structure links) lead to other pages or the document.
constexpr const char* kDrawnEntries[] = {"/Contents", "/Resources", "/MediaBox", "/CropBox", "/Rotate", "/UserUnit",
                                         "/Group"};

}  // namespace

struct ProbeSource::State {
  std::string saved;  // a saved copy qpdf reads in place
  bool ownInput = false;
  std::shared_ptr<QPDF> qpdf;
  std::shared_ptr<PageTreeIndex> pages;
  std::function<QPDFObjectHandle(int)> pdfiumPage;  // where the document's facts give it
};

ProbeSource::ProbeSource(std::unique_ptr<State> state) : state_(std::move(state)) {}
ProbeSource::~ProbeSource() = default;
ProbeSource::ProbeSource(ProbeSource&&) noexcept = default;
ProbeSource& ProbeSource::operator=(ProbeSource&&) noexcept = default;

bool ProbeSource::own_input() const { return state_->ownInput; }

std::optional<ProbeSource> ProbeSource::open(const ProbeInput& input) {
  try {
    auto state = std::make_unique<State>();
    state->qpdf = std::make_shared<QPDF>();
    state->qpdf->setSuppressWarnings(true);
    objects::process_source(*state->qpdf, objects::Source{input.file, input.bytes});
    state->ownInput = input.soundPages.has_value();
    state->pages = std::make_shared<PageTreeIndex>(*state->qpdf);
    if (input.soundPages && (state->pages->count() != *input.soundPages || state->qpdf->anyWarnings())) {
      return std::nullopt;
    }
    return ProbeSource(std::move(state));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<ProbeSource> ProbeSource::saved(std::string bytes) {
  try {
    auto state = std::make_unique<State>();
    state->saved = std::move(bytes);
    state->qpdf = std::make_shared<QPDF>();
    state->qpdf->setSuppressWarnings(true);
    state->qpdf->processMemoryFile("document", state->saved.data(), state->saved.size());
    state->pages = std::make_shared<PageTreeIndex>(*state->qpdf);
    return ProbeSource(std::move(state));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

ProbeSource ProbeSource::shared(objects::SoundInput input) {
  auto state = std::make_unique<State>();
  state->ownInput = true;
  state->qpdf = std::move(input.qpdf);
  state->pages = std::move(input.pages);
  state->pdfiumPage = std::move(input.pdfium_page);
  return ProbeSource(std::move(state));
}

std::optional<std::string> font_sheet_of(const QPDFObjectHandle& font) {
  try {
    QPDF qpdf;
    qpdf.setSuppressWarnings(true);
    qpdf.emptyPDF();
    PageCopier copier(qpdf);
    QPDFObjectHandle asItIs = copier.local(font);
    copier.copy_pending();
    if (!asItIs.isDictionary()) return std::nullopt;
    QPDFObjectHandle mapped = asItIs.shallowCopy();
    mapped.replaceKey("/ToUnicode", qpdf.makeIndirectObject(QPDFObjectHandle::newStream(&qpdf, oneByteMap())));
    QPDFObjectHandle fonts = QPDFObjectHandle::newDictionary();
    fonts.replaceKey("/F0", asItIs);
    fonts.replaceKey("/F1", qpdf.makeIndirectObject(mapped));
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/Font", fonts);

    std::string content = "BT /F0 10 Tf 1 Tc\n";
    for (int code = 0; code < kSheetCodes; ++code) {
      content += "1 0 0 1 10 " + std::to_string(10 + 12 * code) + " Tm <" + hex(static_cast<std::uint32_t>(code), 2) +
                 hex(static_cast<std::uint32_t>(code), 2) + "> Tj\n";
    }
    content += "/F1 10 Tf 1 0 0 1 10 " + std::to_string(10 + 12 * kSheetCodes) + " Tm <20> Tj ET\n";
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    QPDFObjectHandle pages = qpdf.getRoot().getKey("/Pages");
    page.replaceKey("/Parent", pages);
    page.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 200 " + std::to_string(30 + 12 * kSheetCodes) + "]"));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", qpdf.makeIndirectObject(QPDFObjectHandle::newStream(&qpdf, content)));
    pages.replaceKey("/Kids", QPDFObjectHandle::newArray({qpdf.makeIndirectObject(page)}));
    pages.replaceKey("/Count", QPDFObjectHandle::newInteger(1));
    QPDFWriter writer(qpdf);
    writer.setOutputMemory();
    writer.setCompressStreams(false);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
    auto buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<ProbeSource::Pages> ProbeSource::page_probe(int first, int count, std::uint32_t window, bool glyphs) {
  try {
    QPDF& source = *state_->qpdf;
    QPDF qpdf;
    qpdf.setSuppressWarnings(true);
    qpdf.emptyPDF();
    PageCopier copier(qpdf);
    QPDFObjectHandle pages = qpdf.getRoot().getKey("/Pages");
    std::vector<QPDFObjectHandle> kids;
    for (int i = 0; i < std::max(count, 1) && first <= INT_MAX - i; ++i) {
      std::optional<LocatedPage> located = state_->pages->locate(first + i);
      // The run ends before the first page that is not found: past the last page, or a page the
      // tree does not lead to soundly (the first page itself must be found).
      if (!located) break;
      // Nor past a page that PDFium does not load there (a node on the way counts its pages wrong).
      if (state_->pdfiumPage && state_->pdfiumPage(first + i).getObjGen() != located->page.getObjGen()) break;
      QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
      page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
      page.replaceKey("/Parent", pages);
      for (auto [name, inherited] : {std::pair{"/Resources", located->resources},
                                     std::pair{"/MediaBox", located->mediaBox},
                                     std::pair{"/CropBox", located->cropBox}, std::pair{"/Rotate", located->rotate}}) {
        if (!inherited.isNull() && !located->page.hasKey(name)) page.replaceKey(name, copier.local(inherited));
      }
      for (const char* name : kDrawnEntries) {
        if (located->page.hasKey(name)) page.replaceKey(name, copier.local(located->page.getKey(name)));
      }
      kids.push_back(qpdf.makeIndirectObject(page));
    }
    if (kids.empty()) return std::nullopt;
    copier.copy_pending();
    pages.replaceKey("/Kids", QPDFObjectHandle::newArray(kids));
    pages.replaceKey("/Count", QPDFObjectHandle::newInteger(static_cast<long long>(kids.size())));

    Maps maps;
    maps.qpdf = &qpdf;
    maps.window = window;
    maps.oneByte = maps.stream(oneByteMap());
    // An empty map: every CID lies past its end, which PDFium reads as no glyph.
    maps.keepGlyphs = glyphs;
    if (!glyphs) maps.noGlyphs = maps.stream(std::string());
    for (QPDFObjectHandle object : qpdf.getAllObjects()) {
      if (object.isStream()) {
        patch(object.getDict(), maps, 0);
      } else {
        patch(object, maps, 0);
      }
    }
    QPDFWriter writer(qpdf);
    writer.setOutputMemory();
    // The probe is read once, in memory: streams stay as they come. Compressing the ones without a
    // filter (the generated maps, any content PDFium left plain) would only cost PDFium an inflate.
    writer.setCompressStreams(false);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
    // qpdf warns of what it repaired, or could not read, on the way to the page and through it.
    if (state_->ownInput && source.anyWarnings()) return std::nullopt;
    auto buffer = writer.getBufferSharedPointer();
    return Pages{std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize()),
                 static_cast<int>(kids.size())};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace quorrel::pdfium::probe
