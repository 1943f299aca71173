#include "pdfium/objects.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/Pl_QPDFTokenizer.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <algorithm>
#include <cmath>
#include <deque>
#include <exception>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sys/stat.h>


#include "pdfium/page_list.h"
#include "pdfium/probe.h"
#include "pdfium/qpdf_file_input.h"
#include "pdfium/qpdf_page_lookup.h"
#include "pdfium/sys/dynamic.h"

namespace quorrel::pdfium::objects {

using pdfium_sys::dynamic::pdfium;

namespace {

// A file's identity and state: device, inode, size and modification time.
using FileKey = std::tuple<std::uint64_t, std::uint64_t, std::int64_t, std::int64_t, std::int64_t>;

// The text-showing operators of a page, in the order PDFium makes text objects of them: the font
// dictionary in use at each, and the bytes it shows (a TJ's strings joined).
struct PageShows {
  std::vector<QPDFObjectHandle> fonts;
  std::vector<std::string> bytes;
};

// The document's objects as qpdf reads them: the file or bytes PDFium opened, read lazily in
// place, or else the copy PDFium saves of the document. `qpdf` is null when neither can be read.
struct Copy {
  Copy() = default;
  Copy(const Copy&) = delete;
  Copy& operator=(const Copy&) = delete;
  // Leaves where its walk of the pages stands for the next read of the same file.
  ~Copy();
  std::string bytes;  // a saved copy; qpdf reads it in place
  std::unique_ptr<QPDF> qpdf;
  // Walked as far as the pages asked for: a page of a long document never reads its whole tree.
  // The page at an index is the one PDFium loads there only when found in PDFium's order: a
  // look-up down the tree by its counts finds another where a node's count lies.
  std::unique_ptr<PageList> pages;
  // The probe's look-up by counts (probe.h), where the root counts the pages PDFium finds.
  std::shared_ptr<PageTreeIndex> tree;
  // Per page index: the font dictionary of each text-showing operator and the bytes it shows, read
  // at the first question.
  std::unordered_map<int, std::optional<PageShows>> pageShows;
  // Per page index and bound asked about: whether its content decodes to more than that bound.
  std::map<std::pair<int, std::uint64_t>, bool> contentExceeds;
  // Per stream and bound asked about: the most its raw size lets it decode to, when within that bound.
  std::map<std::pair<QPDFObjGen, std::uint64_t>, std::optional<std::uint64_t>> streamBounds;
  // Per page index: what the page makes PDFium do; the counter keeps what pages share.
  std::map<int, PageCost> pageCosts;
  std::unique_ptr<PageCostCounter> costs;
  // Read from the document's own input, whose file `key` names when it is a file.
  bool ownInput = false;
  std::optional<FileKey> key;
};

// The objects read of a file on disk, shared by every open load of that file while it stays as it
// was: a long document is loaded afresh every few pages, and reading its cross-reference and
// page list again for each load made a walk through its pages quadratic.
std::map<FileKey, std::weak_ptr<Copy>> gFileCopies;

std::optional<FileKey> fileKeyOf(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return FileKey{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                 static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                 static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

// A document's input, with its file's key when it was registered.
struct Registered {
  Source source;
  std::optional<FileKey> opened;
};
std::unordered_map<FPDF_DOCUMENT, Registered> gSources;

// Where the walks of the files most recently read soundly stood, by file key: a later read of the
// same unchanged file takes the walk up there instead of walking the page tree again, which every
// fresh load of a long document otherwise did from its root to the page it served.
constexpr std::size_t kRememberedPageLists = 4;
std::deque<std::pair<FileKey, PageList::Position>> gFilePages;

// The position remembered for the file, moved to the front (the one read least recently goes first).
const PageList::Position* rememberedPages(const std::optional<FileKey>& key) {
  if (!key) return nullptr;
  const auto found = std::find_if(gFilePages.begin(), gFilePages.end(), [&](const auto& entry) { return entry.first == *key; });
  if (found == gFilePages.end()) return nullptr;
  if (found != gFilePages.begin()) {
    auto entry = std::move(*found);
    gFilePages.erase(found);
    gFilePages.push_front(std::move(entry));
  }
  return &gFilePages.front().second;
}

// Keeps where a walk of the file stands, when it got further than what is kept.
void rememberPages(const FileKey& key, const PageList& pages) {
  const auto found = std::find_if(gFilePages.begin(), gFilePages.end(), [&](const auto& entry) { return entry.first == key; });
  if (found != gFilePages.end() && found->second.found.size() >= pages.listed()) return;
  PageList::Position position;
  if (!pages.position(position)) return;
  if (found != gFilePages.end()) gFilePages.erase(found);
  gFilePages.emplace_front(key, std::move(position));
  if (gFilePages.size() > kRememberedPageLists) gFilePages.pop_back();
}

// Only touched under the PDFium lock. Declared after the remembered walks, which its copies leave
// theirs in as they go, so that it goes first when the program ends.
std::unordered_map<FPDF_DOCUMENT, std::shared_ptr<Copy>> gCopies;

Copy::~Copy() {
  try {
    if (ownInput && key && pages) rememberPages(*key, *pages);
  } catch (const std::exception&) {
    // Nothing is remembered: the next read walks again.
  }
}

// qpdf over `open`'s input; with `mustBeSound`, only when it reads without repairs. `known` is where
// an earlier sound read of the same file left its walk of the pages.
bool readInto(Copy& copy, FPDF_DOCUMENT document, const std::function<void(QPDF&)>& open, bool mustBeSound,
              const PageList::Position* known = nullptr) {
  try {
    auto qpdf = std::make_unique<QPDF>();
    qpdf->setSuppressWarnings(true);
    open(*qpdf);
    if (mustBeSound && qpdf->anyWarnings()) return false;
    copy.pages = std::make_unique<PageList>(*qpdf, known);
    auto tree = std::make_shared<PageTreeIndex>(*qpdf);
    if (tree->count() == pdfium().FPDF_GetPageCount(document)) copy.tree = std::move(tree);
    copy.qpdf = std::move(qpdf);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The document's copy, kept for it; null when none can be read.
const std::shared_ptr<Copy>* sharedCopyOf(FPDF_DOCUMENT document) {
  auto& slot = gCopies[document];
  if (slot) return slot->qpdf ? &slot : nullptr;
  // The document's own input is read only where PDFium and qpdf see the same objects: a sound,
  // unencrypted file that has not changed since it was opened.
  const Source* input = source_of(document);
  const bool ownInput = input != nullptr && pdfium().FPDF_GetSecurityHandlerRevision(document) == -1;
  std::optional<FileKey> key;
  if (ownInput && input->file >= 0) key = fileKeyOf(input->file);
  if (key) {
    if (auto shared = gFileCopies[*key].lock(); shared && shared->qpdf) {
      slot = std::move(shared);
      return &slot;
    }
  }
  slot = std::make_shared<Copy>();
  slot->ownInput = ownInput;
  slot->key = key;
  if (ownInput && readInto(*slot, document, [&](QPDF& qpdf) { process_source(qpdf, *input); }, true, rememberedPages(key))) {
    if (key) gFileCopies[*key] = slot;
    return &slot;
  }
  if (auto saved = probe::saved_copy(document)) {
    slot->bytes = std::move(*saved);
    slot->ownInput = false;
    readInto(*slot, document, [&](QPDF& qpdf) { qpdf.processMemoryFile("document", slot->bytes.data(), slot->bytes.size()); },
             false);
  }
  return slot->qpdf ? &slot : nullptr;
}

Copy* copyOf(FPDF_DOCUMENT document) {
  const std::shared_ptr<Copy>* copy = sharedCopyOf(document);
  return copy != nullptr ? copy->get() : nullptr;
}

QPDFObjectHandle pageOf(FPDF_DOCUMENT document, int index) {
  Copy* copy = copyOf(document);
  if (copy == nullptr) return QPDFObjectHandle::newNull();
  return copy->pages->at(index);
}

std::string nameOf(QPDFObjectHandle object) { return object.isName() ? object.getName().substr(1) : std::string(); }

bool isForm(QPDFObjectHandle object) {
  return object.isStream() && nameOf(object.getDict().getKey("/Subtype")) == "Form";
}

bool isType3Font(QPDFObjectHandle object) {
  return object.isDictionary() && nameOf(object.getKey("/Subtype")) == "Type3";
}

// A font dictionary's facts, read from its own entries.
FontFacts factsOf(QPDFObjectHandle font) {
  FontFacts facts;
  const std::string subtype = nameOf(font.getKey("/Subtype"));
  if (subtype == "Type1") facts.type = 1;
  if (subtype == "TrueType") facts.type = 2;
  if (subtype == "Type3") facts.type = 3;
  if (subtype == "MMType1") facts.type = 6;
  QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
  if (subtype == "Type0") {
    QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
    QPDFObjectHandle descendant = descendants.isArray() && descendants.getArrayNItems() > 0
                                      ? descendants.getArrayItem(0)
                                      : QPDFObjectHandle::newNull();
    const std::string cidType = descendant.isDictionary() ? nameOf(descendant.getKey("/Subtype")) : "";
    facts.type = cidType == "CIDFontType0" ? 4 : cidType == "CIDFontType2" ? 5 : 0;
    if (descendant.isDictionary()) {
      descriptor = descendant.getKey("/FontDescriptor");
      QPDFObjectHandle map = descendant.getKey("/CIDToGIDMap");
      if (map.isStream()) {
        const auto data = map.getStreamData(qpdf_dl_generalized);
        facts.cidToGidMap = std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
      }
    }
  }
  QPDFObjectHandle encoding = font.getKey("/Encoding");
  if (encoding.isName()) {
    facts.encoding = nameOf(encoding);
  } else if (encoding.isDictionary()) {
    facts.encoding = nameOf(encoding.getKey("/BaseEncoding"));
    QPDFObjectHandle differences = encoding.getKey("/Differences");
    if (differences.isArray()) {
      std::int64_t code = -1;
      for (int i = 0; i < differences.getArrayNItems(); ++i) {
        QPDFObjectHandle item = differences.getArrayItem(i);
        if (item.isInteger()) {
          code = item.getIntValue();
        } else if (item.isName() && code >= 0) {
          if (code <= 0xFF) facts.differences[static_cast<std::uint32_t>(code)] = nameOf(item);
          ++code;
        }
      }
    }
  } else if (encoding.isStream()) {
    facts.encoding = nameOf(encoding.getDict().getKey("/CMapName"));
  }
  facts.hasToUnicode = font.getKey("/ToUnicode").isStream();
  constexpr int kSymbolic = 4;
  QPDFObjectHandle flags = descriptor.isDictionary() ? descriptor.getKey("/Flags") : QPDFObjectHandle::newNull();
  facts.symbolic = flags.isInteger() && (flags.getIntValue() & kSymbolic) != 0;
  return facts;
}

constexpr int kMaxFormDepth = 64;  // as deep as the walk of PDFium's page objects goes

// The resources a page uses: its own, else the nearest ancestor's in the page tree; and the node
// that holds them.
std::pair<QPDFObjectHandle, QPDFObjGen> pageResourcesAndHolder(QPDFObjectHandle page) {
  std::set<QPDFObjGen> seen;
  QPDFObjectHandle resources = page.getKey("/Resources");
  QPDFObjectHandle node = page;
  while (!resources.isDictionary() && seen.size() < 64) {
    node = node.getKey("/Parent");
    if (!node.isDictionary() || (node.isIndirect() && !seen.insert(node.getObjGen()).second)) break;
    resources = node.getKey("/Resources");
  }
  return {resources, node.isDictionary() ? node.getObjGen() : page.getObjGen()};
}

QPDFObjectHandle pageResources(QPDFObjectHandle page) { return pageResourcesAndHolder(page).first; }

// False when `object` is an indirect object met before; true for a new one, and for a direct object.
bool firstVisit(QPDFObjectHandle object, std::set<QPDFObjGen>& seen) {
  return !object.isIndirect() || seen.insert(object.getObjGen()).second;
}

// Hands each Form XObject of a resource dictionary to `onForm` and each Type3 font to `onType3`;
// with `xobjectNames` and `fontNames`, only those under these names. A visitor answers false to
// stop the walk, which then answers false.
template <typename OnForm, typename OnType3>
bool eachContentResource(QPDFObjectHandle resources, const std::set<std::string>* xobjectNames,
                         const std::set<std::string>* fontNames, OnForm onForm, OnType3 onType3) {
  if (!resources.isDictionary()) return true;
  QPDFObjectHandle xobjects = resources.getKey("/XObject");
  if (xobjects.isDictionary()) {
    for (const std::string& key : xobjectNames != nullptr ? *xobjectNames : xobjects.getKeys()) {
      QPDFObjectHandle xobject = xobjects.getKey(key);
      if (isForm(xobject) && !onForm(xobject)) return false;
    }
  }
  QPDFObjectHandle fonts = resources.getKey("/Font");
  if (fonts.isDictionary()) {
    for (const std::string& key : fontNames != nullptr ? *fontNames : fonts.getKeys()) {
      QPDFObjectHandle font = fonts.getKey(key);
      if (isType3Font(font) && !onType3(font)) return false;
    }
  }
  return true;
}

// The resource dictionaries a resource dictionary reaches through its Form XObjects and, with
// `glyphProcedures`, through its Type3 fonts, and the content streams those hold (forms and glyph
// procedures). Walked with a work list, each indirect object once, so that deep, shared or cyclic
// resources end.
struct Reach {
  std::vector<QPDFObjectHandle> resources;
  std::vector<QPDFObjectHandle> streams;
};

Reach reachFrom(QPDFObjectHandle start, bool glyphProcedures) {
  Reach reach;
  std::set<QPDFObjGen> seen;
  std::vector<QPDFObjectHandle> pending{start};
  const auto content = [&](QPDFObjectHandle stream) {
    if (stream.isStream() && firstVisit(stream, seen)) reach.streams.push_back(stream);
  };
  while (!pending.empty()) {
    QPDFObjectHandle resources = pending.back();
    pending.pop_back();
    if (!resources.isDictionary() || !firstVisit(resources, seen)) continue;
    reach.resources.push_back(resources);
    eachContentResource(
        resources, nullptr, nullptr,
        [&](QPDFObjectHandle form) {
          const std::size_t before = reach.streams.size();
          content(form);
          if (reach.streams.size() != before) pending.push_back(form.getDict().getKey("/Resources"));
          return true;
        },
        [&](QPDFObjectHandle font) {
          if (!glyphProcedures || !firstVisit(font, seen)) return true;
          QPDFObjectHandle procedures = font.getKey("/CharProcs");
          for (const auto& glyph : procedures.isDictionary() ? procedures.getKeys() : std::set<std::string>()) {
            content(procedures.getKey(glyph));
          }
          pending.push_back(font.getKey("/Resources"));
          return true;
        });
  }
  return reach;
}

// The font dictionary in use at each text-showing operator of a content stream, forms read in
// place of their Do: the order in which PDFium makes text objects.
class FontWalk : public QPDFObjectHandle::ParserCallbacks {
 public:
  FontWalk(PageShows& out, QPDFObjectHandle resources, QPDFObjectHandle font, int depth,
           std::set<QPDFObjGen>& open)
      : out_(out), resources_(std::move(resources)), font_(std::move(font)), depth_(depth), open_(open) {}

  void handleObject(QPDFObjectHandle object) override {
    if (!object.isOperator()) {
      operands_.push_back(object);
      return;
    }
    const std::string op = object.getOperatorValue();
    if (op == "q") {
      saved_.push_back(font_);
    } else if (op == "Q") {
      if (!saved_.empty()) {
        font_ = saved_.back();
        saved_.pop_back();
      }
    } else if (op == "Tf") {
      if (operands_.size() >= 2 && operands_[operands_.size() - 2].isName()) {
        QPDFObjectHandle fonts = resources_.isDictionary() ? resources_.getKey("/Font") : QPDFObjectHandle::newNull();
        font_ = fonts.isDictionary() ? fonts.getKey(operands_[operands_.size() - 2].getName())
                                     : QPDFObjectHandle::newNull();
      }
    } else if (op == "Tj" || op == "'" || op == "\"") {
      if (!operands_.empty() && operands_.back().isString() && !operands_.back().getStringValue().empty()) {
        out_.fonts.push_back(font_);
        out_.bytes.push_back(operands_.back().getStringValue());
      }
    } else if (op == "TJ") {
      if (!operands_.empty() && operands_.back().isArray()) {
        bool shows = false;
        std::string bytes;
        for (int i = 0; i < operands_.back().getArrayNItems(); ++i) {
          QPDFObjectHandle item = operands_.back().getArrayItem(i);
          if (!item.isString()) continue;
          shows = true;
          bytes += item.getStringValue();
        }
        if (shows) {
          out_.fonts.push_back(font_);
          out_.bytes.push_back(std::move(bytes));
        }
      }
    } else if (op == "Do" && !operands_.empty() && operands_.back().isName()) {
      form(operands_.back().getName());
    }
    operands_.clear();
  }
  void handleEOF() override {}

 private:
  void form(const std::string& name) {
    QPDFObjectHandle xobjects = resources_.isDictionary() ? resources_.getKey("/XObject") : QPDFObjectHandle::newNull();
    QPDFObjectHandle xobject = xobjects.isDictionary() ? xobjects.getKey(name) : QPDFObjectHandle::newNull();
    if (!isForm(xobject) || depth_ >= kMaxFormDepth) {
      return;
    }
    if (xobject.isIndirect() && !open_.insert(xobject.getObjGen()).second) return;  // a form drawing itself
    QPDFObjectHandle resources = xobject.getDict().getKey("/Resources");
    FontWalk inner(out_, resources.isDictionary() ? resources : resources_, font_, depth_ + 1, open_);
    xobject.parseAsContents(&inner);
    if (xobject.isIndirect()) open_.erase(xobject.getObjGen());
  }

  PageShows& out_;
  QPDFObjectHandle resources_;
  QPDFObjectHandle font_;
  int depth_;
  std::set<QPDFObjGen>& open_;
  std::vector<QPDFObjectHandle> operands_;
  std::vector<QPDFObjectHandle> saved_;
};

// The font dictionaries of a resource dictionary and of its forms' resources, each object once.
void collectFonts(QPDFObjectHandle resources, std::vector<QPDFObjectHandle>& fonts) {
  for (QPDFObjectHandle& reached : reachFrom(resources, false).resources) {
    QPDFObjectHandle fontMap = reached.getKey("/Font");
    if (!fontMap.isDictionary()) continue;
    for (const auto& key : fontMap.getKeys()) {
      QPDFObjectHandle font = fontMap.getKey(key);
      if (font.isDictionary()) fonts.push_back(font);
    }
  }
}

// The text-showing operators of a page, in content order; none when the content cannot be read.
std::optional<PageShows> walkShows(QPDFObjectHandle page) {
  PageShows shows;
  std::set<QPDFObjGen> open;
  FontWalk walk(shows, pageResources(page), QPDFObjectHandle::newNull(), 0, open);
  try {
    QPDFPageObjectHelper(page).parseContents(&walk);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return shows;
}

// The page's text-showing operators, read once; null when the page cannot be found.
const PageShows* showsOf(FPDF_DOCUMENT document, int index) {
  Copy* copy = copyOf(document);
  QPDFObjectHandle page = pageOf(document, index);
  if (copy == nullptr || !page.isDictionary()) return nullptr;
  auto& walked = copy->pageShows[index];
  if (!walked) walked = walkShows(page).value_or(PageShows());
  return &*walked;
}
}  // namespace

namespace {

// Font handles tied so far (also those that could not be tied), with their documents.
struct TiedFont {
  FPDF_DOCUMENT document = nullptr;
  std::unique_ptr<FontRecord> record;  // null when the handle could not be tied
  QPDFObjectHandle dictionary;         // the font dictionary it was tied to
};
std::unordered_map<FPDF_FONT, TiedFont> gFonts;

std::string withoutSubsetTag(std::string name) {
  if (name.size() > 7 && name[6] == '+' &&
      std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; })) {
    name.erase(0, 7);
  }
  return name;
}

// The one font dictionary named `baseFont` among those of a page and its forms; null when none
// or several differ.
QPDFObjectHandle fontNamed(QPDFObjectHandle page, const std::string& baseFont) {
  std::vector<QPDFObjectHandle> fonts;
  collectFonts(pageResources(page), fonts);
  QPDFObjectHandle found = QPDFObjectHandle::newNull();
  for (QPDFObjectHandle& font : fonts) {
    if (withoutSubsetTag(nameOf(font.getKey("/BaseFont"))) != baseFont) continue;
    if (!found.isNull() && !(found.isIndirect() && font.isIndirect() && found.getObjGen() == font.getObjGen())) {
      return QPDFObjectHandle::newNull();
    }
    found = font;
  }
  return found;
}

}  // namespace

FontRecord* known_font(FPDF_FONT font, bool* asked) {
  const auto found = gFonts.find(font);
  *asked = found != gFonts.end();
  return *asked ? found->second.record.get() : nullptr;
}

FontRecord* tie_font(FPDF_FONT font, const FontUse& use, const std::string& baseFont) {
  TiedFont& tied = gFonts[font];
  tied.document = use.document;
  tied.record.reset();
  try {
    const PageShows* shows = showsOf(use.document, use.pageIndex);
    if (shows == nullptr) return nullptr;
    const std::vector<QPDFObjectHandle>& walked = shows->fonts;
    QPDFObjectHandle dictionary = walked.size() == use.textObjectCount && use.textObject < walked.size()
                                      ? walked[use.textObject]
                                      : fontNamed(pageOf(use.document, use.pageIndex), baseFont);
    if (!dictionary.isDictionary()) return nullptr;
    tied.record = std::make_unique<FontRecord>();
    tied.record->facts = factsOf(dictionary);
    tied.dictionary = dictionary;
  } catch (const std::exception&) {
    tied.record.reset();
  }
  return tied.record.get();
}

std::optional<std::vector<std::string>> shown_bytes(FPDF_DOCUMENT document, int index) {
  try {
    Copy* copy = copyOf(document);
    QPDFObjectHandle page = pageOf(document, index);
    if (copy == nullptr || !page.isDictionary()) return std::nullopt;
    if (const auto known = copy->pageShows.find(index); known != copy->pageShows.end() && known->second) {
      return known->second->bytes;
    }
    // Not kept: every page of a long document asks once, and its bytes would stay until it closes.
    std::optional<PageShows> shows = walkShows(page);
    if (!shows) return std::nullopt;
    return std::move(shows->bytes);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<std::string> font_sheet(FPDF_FONT font) {
  const auto found = gFonts.find(font);
  if (found == gFonts.end() || !found->second.record) return std::nullopt;
  const int type = found->second.record->facts.type;
  if (type != 1 && type != 2 && type != 3 && type != 6) return std::nullopt;
  return probe::font_sheet_of(found->second.dictionary);
}

std::optional<float> user_unit(FPDF_DOCUMENT document, int index) {
  try {
    QPDFObjectHandle page = pageOf(document, index);
    if (!page.isDictionary()) return std::nullopt;
    QPDFObjectHandle unit = page.getKey("/UserUnit");
    if (!unit.isNumber()) return std::nullopt;
    const double value = unit.getNumericValue();
    if (!std::isfinite(value) || value <= 0) return std::nullopt;
    return static_cast<float>(value);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

int annotation_object_number(FPDF_DOCUMENT document, int pageIndex, int annotIndex) {
  try {
    QPDFObjectHandle page = pageOf(document, pageIndex);
    if (!page.isDictionary()) return -1;
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (!annots.isArray() || annotIndex < 0 || annotIndex >= annots.getArrayNItems()) return -1;
    QPDFObjectHandle annot = annots.getArrayItem(annotIndex);
    if (!annot.isIndirect()) return 0;
    return annot.getObjectID();
  } catch (const std::exception&) {
    return -1;
  }
}

namespace {
// Kid `index` of a /K value: an array's item, or the value itself as the only kid.
QPDFObjectHandle kidAt(QPDFObjectHandle kids, int index) {
  if (kids.isArray()) {
    return index >= 0 && index < kids.getArrayNItems() ? kids.getArrayItem(index) : QPDFObjectHandle::newNull();
  }
  return index == 0 ? kids : QPDFObjectHandle::newNull();
}
}  // namespace

int structure_kid_object_number(FPDF_DOCUMENT document, const std::vector<int>& path, int kid) {
  try {
    Copy* copy = copyOf(document);
    if (copy == nullptr) return -1;
    QPDFObjectHandle node = copy->qpdf->getRoot().getKey("/StructTreeRoot");
    for (const int step : path) {
      if (!node.isDictionary()) return -1;
      node = kidAt(node.getKey("/K"), step);
    }
    if (!node.isDictionary()) return -1;
    QPDFObjectHandle reference = kidAt(node.getKey("/K"), kid);
    if (!reference.isDictionary() || nameOf(reference.getKey("/Type")) != "OBJR") return -1;
    QPDFObjectHandle target = reference.getKey("/Obj");
    return target.isIndirect() ? target.getObjectID() : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

namespace {

// Counts the bytes written to it and passes them on to `next`, when set; past `limit` it notes so
// and stops the decoding by throwing (qpdf takes the throw as a failed decode and gives up the
// stream).
class ByteCounter : public Pipeline {
 public:
  explicit ByteCounter(std::uint64_t limit) : Pipeline("byte counter", nullptr), limit_(limit) {}
  void write(unsigned char const* data, size_t length) override {
    bytes_ += length;
    if (bytes_ > limit_) {
      exceeded_ = true;
      throw std::length_error("stream data past the bound");
    }
    if (next_ != nullptr) next_->write(data, length);
  }
  // The stream's end is not passed on: several streams may feed one reader.
  void finish() override {}
  void pass_to(Pipeline* next) { next_ = next; }
  std::uint64_t bytes() const { return bytes_; }
  bool exceeded() const { return exceeded_; }

 private:
  std::uint64_t limit_;
  std::uint64_t bytes_ = 0;
  bool exceeded_ = false;
  Pipeline* next_ = nullptr;
};

// No deflate stream inflates to more than this many times its size, so a stream whose only filter
// is /FlateDecode (predictors only shrink the data) need not be inflated to be bounded.
constexpr std::uint64_t kMaxFlateRatio = 1032;

// How many times its raw size a stream can decode to, when its filters tell: once without a filter,
// kMaxFlateRatio times with /FlateDecode alone; none for other filters.
std::optional<std::uint64_t> expansionBound(QPDFObjectHandle stream) {
  QPDFObjectHandle filter = stream.getDict().getKey("/Filter");
  if (filter.isArray() && filter.getArrayNItems() == 1) filter = filter.getArrayItem(0);
  if (filter.isNull() || (filter.isArray() && filter.getArrayNItems() == 0)) return 1;
  if (filter.isName() && filter.getName() == "/FlateDecode") return kMaxFlateRatio;
  return std::nullopt;
}

// The most a stream can decode to as its raw size tells, when that is at most `limit`.
std::optional<std::uint64_t> decodedBound(QPDFObjectHandle stream, std::uint64_t limit) {
  const std::optional<std::uint64_t> expansion = expansionBound(stream);
  if (!expansion) return std::nullopt;
  ByteCounter raw(limit);
  stream.pipeStreamData(&raw, nullptr, 0, qpdf_dl_none, true);
  if (raw.exceeded() || raw.bytes() > limit / *expansion) return std::nullopt;
  return raw.bytes() * *expansion;
}

// The page's own content streams in drawing order.
std::vector<QPDFObjectHandle> contentStreams(QPDFObjectHandle page) {
  QPDFObjectHandle contents = page.getKey("/Contents");
  std::vector<QPDFObjectHandle> streams;
  if (contents.isStream()) {
    streams.push_back(contents);
  } else if (contents.isArray()) {
    for (int i = 0; i < contents.getArrayNItems(); ++i) {
      QPDFObjectHandle item = contents.getArrayItem(i);
      if (item.isStream()) streams.push_back(item);
    }
  }
  return streams;
}

// The resource names a content stream draws with: the XObjects it paints (Do) and the fonts it
// selects (Tf), each once.
class DrawnNames : public QPDFObjectHandle::TokenFilter {
 public:
  void handleToken(QPDFTokenizer::Token const& token) override {
    const auto type = token.getType();
    if (type == QPDFTokenizer::tt_space || type == QPDFTokenizer::tt_comment) return;
    if (type != QPDFTokenizer::tt_word) {
      // Only the last two operands name anything: "/Name Do" and "/Name size Tf".
      operands_[0] = operands_[1];
      operands_[1] = token;
      return;
    }
    if (token.getValue() == "Do" && operands_[1].getType() == QPDFTokenizer::tt_name) {
      xobjects.insert(operands_[1].getValue());
    } else if (token.getValue() == "Tf" && operands_[0].getType() == QPDFTokenizer::tt_name) {
      fonts.insert(operands_[0].getValue());
    }
    operands_[0] = operands_[1] = QPDFTokenizer::Token();
  }
  std::set<std::string> xobjects;
  std::set<std::string> fonts;

 private:
  QPDFTokenizer::Token operands_[2];
};

// Whether a resource dictionary holds a Form XObject or a Type3 font.
bool holdsContent(QPDFObjectHandle resources) {
  const auto stop = [](QPDFObjectHandle) { return false; };
  return !eachContentResource(resources, nullptr, nullptr, stop, stop);
}

// The decoded size of what a page draws, counted up to `limit`: true past it. Its content streams
// come first; then each Form XObject it paints and each glyph procedure of a Type3 font it selects,
// read the same way in turn (a form drawn many times, or reached along several ways, counts once).
bool drawnContentExceeds(QPDFObjectHandle page, std::uint64_t limit) {
  struct Content {
    std::vector<QPDFObjectHandle> streams;
    QPDFObjectHandle resources;
  };
  std::vector<Content> pending{{contentStreams(page), pageResources(page)}};
  std::set<QPDFObjGen> seen;
  ByteCounter decoded(limit);
  while (!pending.empty()) {
    Content content = pending.back();
    pending.pop_back();
    // Content whose resources hold anything that counts is read for what it draws as it is
    // counted, in one decoding: the count stops the decoding past the bound before the reader
    // gets those bytes, so a bomb is never held whole.
    const bool drawsMore = holdsContent(content.resources);
    DrawnNames names;
    Pl_QPDFTokenizer reader("drawn names", &names);
    decoded.pass_to(drawsMore ? &reader : nullptr);
    for (QPDFObjectHandle stream : content.streams) {
      stream.pipeStreamData(&decoded, nullptr, 0, qpdf_dl_specialized, true);
      if (decoded.exceeded()) return true;
    }
    decoded.pass_to(nullptr);
    if (!drawsMore) continue;
    reader.finish();
    // A form or glyph procedure without resources of its own draws with those it is drawn with.
    const auto resourcesOf = [&](QPDFObjectHandle holder) {
      QPDFObjectHandle own = holder.getKey("/Resources");
      return own.isDictionary() ? own : content.resources;
    };
    eachContentResource(
        content.resources, &names.xobjects, &names.fonts,
        [&](QPDFObjectHandle form) {
          if (firstVisit(form, seen)) pending.push_back({{form}, resourcesOf(form.getDict())});
          return true;
        },
        [&](QPDFObjectHandle font) {
          if (!firstVisit(font, seen)) return true;
          QPDFObjectHandle procedures = font.getKey("/CharProcs");
          for (const auto& glyph : procedures.isDictionary() ? procedures.getKeys() : std::set<std::string>()) {
            QPDFObjectHandle procedure = procedures.getKey(glyph);
            if (procedure.isStream() && firstVisit(procedure, seen)) pending.push_back({{procedure}, resourcesOf(font)});
          }
          return true;
        });
  }
  return false;
}

// The decoded size of the page's content streams and of the forms and glyph procedures they draw,
// counted up to `limit`: true past it.
bool contentExceeds(Copy& copy, QPDFObjectHandle page, std::uint64_t limit) {
  // Most pages are bounded by the raw sizes of their streams and of every form and glyph procedure
  // their resources hold, drawn or not; those of resources many pages share are read once.
  std::vector<QPDFObjectHandle> streams = contentStreams(page);
  const Reach reach = reachFrom(pageResources(page), true);
  streams.insert(streams.end(), reach.streams.begin(), reach.streams.end());
  std::uint64_t bound = 0;
  bool bounded = true;
  for (QPDFObjectHandle& stream : streams) {
    // Streams are always indirect objects.
    const auto key = std::make_pair(stream.getObjGen(), limit);
    auto known = copy.streamBounds.find(key);
    if (known == copy.streamBounds.end()) known = copy.streamBounds.emplace(key, decodedBound(stream, limit)).first;
    const std::optional<std::uint64_t> most = known->second;
    if (!most || *most > limit - bound) {
      bounded = false;
      break;
    }
    bound += *most;
  }
  // Otherwise what the page draws is decoded and counted.
  return !bounded && drawnContentExceeds(page, limit);
}

}  // namespace

bool page_content_exceeds(FPDF_DOCUMENT document, int index, std::uint64_t limit) {
  // Pages our own edits changed were counted before the edit. A file that changed since the load
  // is still counted, from PDFium's saved copy (copyOf), which holds what PDFium reads of it now.
  if (gSources.find(document) == gSources.end()) return false;
  try {
    Copy* copy = copyOf(document);
    QPDFObjectHandle page = pageOf(document, index);
    if (copy == nullptr || !page.isDictionary()) return false;
    const auto key = std::make_pair(index, limit);
    const auto known = copy->contentExceeds.find(key);
    if (known != copy->contentExceeds.end()) return known->second;
    const bool exceeds = contentExceeds(*copy, page, limit);
    copy->contentExceeds.emplace(key, exceeds);
    return exceeds;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<PageCost> page_cost(FPDF_DOCUMENT document, int index) {
  if (gSources.find(document) == gSources.end()) return std::nullopt;
  try {
    Copy* copy = copyOf(document);
    QPDFObjectHandle page = pageOf(document, index);
    if (copy == nullptr || !page.isDictionary()) return std::nullopt;
    const auto known = copy->pageCosts.find(index);
    if (known != copy->pageCosts.end()) return known->second;
    if (!copy->costs) copy->costs = std::make_unique<PageCostCounter>();
    const auto [resources, holder] = pageResourcesAndHolder(page);
    const PageCost cost = copy->costs->count(page, resources, holder);
    copy->pageCosts.emplace(index, cost);
    return cost;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<SoundInput> sound_input(FPDF_DOCUMENT document) {
  if (source_of(document) == nullptr) return std::nullopt;
  try {
    const std::shared_ptr<Copy>* copy = sharedCopyOf(document);
    if (copy == nullptr || !(*copy)->ownInput || !(*copy)->tree) return std::nullopt;
    // Both keep the whole copy alive.
    return SoundInput{std::shared_ptr<QPDF>(*copy, (*copy)->qpdf.get()),
                      std::shared_ptr<PageTreeIndex>(*copy, (*copy)->tree.get()),
                      [kept = *copy](int index) { return kept->pages->at(index); }};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void register_source(FPDF_DOCUMENT document, Source source) {
  std::optional<FileKey> opened;
  if (source.file >= 0) opened = fileKeyOf(source.file);
  gSources[document] = Registered{source, opened};
}

const Source* source_of(FPDF_DOCUMENT document) {
  const auto found = gSources.find(document);
  if (found == gSources.end()) return nullptr;
  const Registered& registered = found->second;
  if (registered.source.file >= 0 && (!registered.opened || fileKeyOf(registered.source.file) != registered.opened)) {
    return nullptr;
  }
  return &registered.source;
}

void process_source(QPDF& qpdf, const Source& source) {
  if (source.file < 0) {
    qpdf.processMemoryFile("document", source.bytes.data(), source.bytes.size());
    return;
  }
  process_descriptor(qpdf, source.file, "document");
}

void forget_document(FPDF_DOCUMENT document) {
  gSources.erase(document);
  gCopies.erase(document);
  for (auto entry = gFileCopies.begin(); entry != gFileCopies.end();) {
    entry = entry->second.expired() ? gFileCopies.erase(entry) : std::next(entry);
  }
  // Spelled out rather than std::erase_if: the fuzz build compiles this file as C++17.
  for (auto entry = gFonts.begin(); entry != gFonts.end();) {
    entry = entry->second.document == document ? gFonts.erase(entry) : std::next(entry);
  }
}

}  // namespace quorrel::pdfium::objects
