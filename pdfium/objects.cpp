#include "pdfium/objects.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>

#include <algorithm>
#include <cmath>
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

#include "pdfium/page_tree_depth.h"
#include "pdfium/probe.h"
#include "pdfium/sys/dynamic.h"

namespace quorrel::pdfium::objects {

using pdfium_sys::dynamic::pdfium;

namespace {

// The document's objects as qpdf reads them: the file or bytes PDFium opened, read lazily in
// place, or else the copy PDFium saves of the document. `qpdf` is null when neither can be read.
struct Copy {
  std::string bytes;  // a saved copy; qpdf reads it in place
  std::unique_ptr<QPDF> qpdf;
  std::vector<QPDFObjectHandle> pages;
  // Per page index: the font dictionary of each text-showing operator, read at the first question.
  std::unordered_map<int, std::optional<std::vector<QPDFObjectHandle>>> pageFonts;
  // Per page index and bound asked about: whether its content decodes to more than that bound.
  std::map<std::pair<int, std::uint64_t>, bool> contentExceeds;
};

// Only touched under the PDFium lock.
std::unordered_map<FPDF_DOCUMENT, std::shared_ptr<Copy>> gCopies;
// A file's identity and state: device, inode, size and modification time.
using FileKey = std::tuple<std::uint64_t, std::uint64_t, std::int64_t, std::int64_t, std::int64_t>;
// The objects read of a file on disk, shared by every open load of that file while it stays as it
// was: a long document is loaded afresh every few pages, and reading its cross-reference and
// page list again for each load made a walk through its pages quadratic.
std::map<FileKey, std::weak_ptr<Copy>> gFileCopies;

std::optional<FileKey> fileKeyOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileKey{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                 static_cast<std::int64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                 static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}
std::unordered_map<FPDF_DOCUMENT, Source> gSources;

enum class Read { read, unsound, tooDeep };

// qpdf over `open`'s input, when it reads without repairs and finds PDFium's pages.
Read readInto(Copy& copy, FPDF_DOCUMENT document, const std::function<void(QPDF&)>& open, bool mustBeSound) {
  try {
    auto qpdf = std::make_unique<QPDF>();
    qpdf->setSuppressWarnings(true);
    open(*qpdf);
    if (!page_tree_within_depth(*qpdf)) return Read::tooDeep;
    auto pages = qpdf->getAllPages();
    if (mustBeSound && (qpdf->anyWarnings() || static_cast<int>(pages.size()) != pdfium().FPDF_GetPageCount(document))) {
      return Read::unsound;
    }
    copy.pages = std::move(pages);
    copy.qpdf = std::move(qpdf);
    return Read::read;
  } catch (const std::exception&) {
    return Read::unsound;
  }
}

Copy* copyOf(FPDF_DOCUMENT document) {
  auto& slot = gCopies[document];
  if (slot) return slot->qpdf ? slot.get() : nullptr;
  // The document's own input is read only where PDFium and qpdf see the same objects: a sound,
  // unencrypted file that has not changed since it was opened.
  const auto source = gSources.find(document);
  const bool ownInput = source != gSources.end() && pdfium().FPDF_GetSecurityHandlerRevision(document) == -1;
  std::optional<FileKey> key;
  if (ownInput && source->second.path) key = fileKeyOf(*source->second.path);
  if (key) {
    if (auto shared = gFileCopies[*key].lock(); shared && shared->qpdf &&
                                                static_cast<int>(shared->pages.size()) == pdfium().FPDF_GetPageCount(document)) {
      slot = std::move(shared);
      return slot.get();
    }
  }
  slot = std::make_shared<Copy>();
  if (ownInput) {
    const Source& input = source->second;
    const Read read = input.path ? readInto(*slot, document, [&](QPDF& qpdf) { qpdf.processFile(input.path->c_str()); }, true)
                                 : readInto(*slot, document, [&](QPDF& qpdf) {
                                     qpdf.processMemoryFile("document", input.bytes.data(), input.bytes.size());
                                   }, true);
    if (read == Read::read) {
      if (key) gFileCopies[*key] = slot;
      return slot.get();
    }
    // A saved copy holds the same tree.
    if (read == Read::tooDeep) return nullptr;
  }
  if (auto saved = probe::saved_copy(document)) {
    slot->bytes = std::move(*saved);
    readInto(*slot, document, [&](QPDF& qpdf) {
      qpdf.processMemoryFile("document", slot->bytes.data(), slot->bytes.size());
    }, false);
  }
  return slot->qpdf ? slot.get() : nullptr;
}

QPDFObjectHandle pageOf(FPDF_DOCUMENT document, int index) {
  Copy* copy = copyOf(document);
  if (copy == nullptr || index < 0 || static_cast<std::size_t>(index) >= copy->pages.size()) {
    return QPDFObjectHandle::newNull();
  }
  return copy->pages[static_cast<std::size_t>(index)];
}

std::string nameOf(QPDFObjectHandle object) { return object.isName() ? object.getName().substr(1) : std::string(); }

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

// The resources a page uses: its own, else the nearest ancestor's in the page tree.
QPDFObjectHandle pageResources(QPDFObjectHandle page) {
  std::set<QPDFObjGen> seen;
  QPDFObjectHandle resources = page.getKey("/Resources");
  for (QPDFObjectHandle node = page; !resources.isDictionary() && seen.size() < 64;) {
    node = node.getKey("/Parent");
    if (!node.isDictionary() || (node.isIndirect() && !seen.insert(node.getObjGen()).second)) break;
    resources = node.getKey("/Resources");
  }
  return resources;
}

// The font dictionary in use at each text-showing operator of a content stream, forms read in
// place of their Do: the order in which PDFium makes text objects.
class FontWalk : public QPDFObjectHandle::ParserCallbacks {
 public:
  FontWalk(std::vector<QPDFObjectHandle>& out, QPDFObjectHandle resources, QPDFObjectHandle font, int depth,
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
        out_.push_back(font_);
      }
    } else if (op == "TJ") {
      if (!operands_.empty() && operands_.back().isArray()) {
        for (int i = 0; i < operands_.back().getArrayNItems(); ++i) {
          if (operands_.back().getArrayItem(i).isString()) {
            out_.push_back(font_);
            break;
          }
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
    if (!xobject.isStream() || nameOf(xobject.getDict().getKey("/Subtype")) != "Form" || depth_ >= kMaxFormDepth) {
      return;
    }
    if (xobject.isIndirect() && !open_.insert(xobject.getObjGen()).second) return;  // a form drawing itself
    QPDFObjectHandle resources = xobject.getDict().getKey("/Resources");
    FontWalk inner(out_, resources.isDictionary() ? resources : resources_, font_, depth_ + 1, open_);
    xobject.parseAsContents(&inner);
    if (xobject.isIndirect()) open_.erase(xobject.getObjGen());
  }

  std::vector<QPDFObjectHandle>& out_;
  QPDFObjectHandle resources_;
  QPDFObjectHandle font_;
  int depth_;
  std::set<QPDFObjGen>& open_;
  std::vector<QPDFObjectHandle> operands_;
  std::vector<QPDFObjectHandle> saved_;
};

// The font dictionaries of a resource dictionary and of its forms' resources, each object once.
void collectFonts(QPDFObjectHandle resources, std::vector<QPDFObjectHandle>& fonts, std::set<QPDFObjGen>& seen,
                  int depth) {
  if (depth > 32 || !resources.isDictionary()) return;
  if (resources.isIndirect() && !seen.insert(resources.getObjGen()).second) return;
  QPDFObjectHandle fontMap = resources.getKey("/Font");
  if (fontMap.isDictionary()) {
    for (const auto& key : fontMap.getKeys()) {
      QPDFObjectHandle font = fontMap.getKey(key);
      if (font.isDictionary()) fonts.push_back(font);
    }
  }
  QPDFObjectHandle xobjects = resources.getKey("/XObject");
  if (!xobjects.isDictionary()) return;
  for (const auto& key : xobjects.getKeys()) {
    QPDFObjectHandle xobject = xobjects.getKey(key);
    if (!xobject.isStream()) continue;
    if (xobject.isIndirect() && !seen.insert(xobject.getObjGen()).second) continue;
    collectFonts(xobject.getDict().getKey("/Resources"), fonts, seen, depth + 1);
  }
}


// The font dictionaries a page draws with, in content order; none when the content cannot be read.
std::optional<std::vector<QPDFObjectHandle>> walkFonts(QPDFObjectHandle page) {
  std::vector<QPDFObjectHandle> fonts;
  std::set<QPDFObjGen> open;
  FontWalk walk(fonts, pageResources(page), QPDFObjectHandle::newNull(), 0, open);
  try {
    QPDFPageObjectHelper(page).parseContents(&walk);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return fonts;
}
}  // namespace

namespace {

// Font handles tied so far (also those that could not be tied), with their documents.
struct TiedFont {
  FPDF_DOCUMENT document = nullptr;
  std::unique_ptr<FontRecord> record;  // null when the handle could not be tied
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
  std::set<QPDFObjGen> seen;
  collectFonts(pageResources(page), fonts, seen, 0);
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
    Copy* copy = copyOf(use.document);
    QPDFObjectHandle page = pageOf(use.document, use.pageIndex);
    if (copy == nullptr || !page.isDictionary()) return nullptr;
    auto& walked = copy->pageFonts[use.pageIndex];
    if (!walked) walked = walkFonts(page).value_or(std::vector<QPDFObjectHandle>());
    QPDFObjectHandle dictionary = walked->size() == use.textObjectCount && use.textObject < walked->size()
                                      ? (*walked)[use.textObject]
                                      : fontNamed(page, baseFont);
    if (!dictionary.isDictionary()) return nullptr;
    tied.record = std::make_unique<FontRecord>();
    tied.record->facts = factsOf(dictionary);
  } catch (const std::exception&) {
    tied.record.reset();
  }
  return tied.record.get();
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

// Counts the bytes written to it; past `limit` it notes so and stops the decoding by throwing
// (qpdf takes the throw as a failed decode and gives up the stream).
class ByteCounter : public Pipeline {
 public:
  explicit ByteCounter(std::uint64_t limit) : Pipeline("byte counter", nullptr), limit_(limit) {}
  void write(unsigned char const*, size_t length) override {
    bytes_ += length;
    if (bytes_ > limit_) {
      exceeded_ = true;
      throw std::length_error("stream data past the bound");
    }
  }
  void finish() override {}
  std::uint64_t bytes() const { return bytes_; }
  bool exceeded() const { return exceeded_; }

 private:
  std::uint64_t limit_;
  std::uint64_t bytes_ = 0;
  bool exceeded_ = false;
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

// The decoded size of the page's content streams, counted up to `limit`: true past it.
bool contentExceeds(QPDFObjectHandle page, std::uint64_t limit) {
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
  // Most pages are bounded by their streams' raw sizes alone.
  std::uint64_t bound = 0;
  bool bounded = true;
  for (QPDFObjectHandle& stream : streams) {
    const std::optional<std::uint64_t> expansion = expansionBound(stream);
    ByteCounter raw(limit);
    if (expansion) stream.pipeStreamData(&raw, nullptr, 0, qpdf_dl_none, true);
    if (!expansion || raw.exceeded() || raw.bytes() > (limit - bound) / *expansion) {
      bounded = false;
      break;
    }
    bound += raw.bytes() * *expansion;
  }
  if (bounded) return false;
  // Otherwise the streams are decoded and counted, all against one bound.
  ByteCounter decoded(limit);
  for (QPDFObjectHandle& stream : streams) {
    stream.pipeStreamData(&decoded, nullptr, 0, qpdf_dl_specialized, true);
    if (decoded.exceeded()) return true;
  }
  return false;
}

}  // namespace

bool page_content_exceeds(FPDF_DOCUMENT document, int index, std::uint64_t limit) {
  if (source_of(document) == nullptr) return false;
  try {
    Copy* copy = copyOf(document);
    QPDFObjectHandle page = pageOf(document, index);
    if (copy == nullptr || !page.isDictionary()) return false;
    const auto key = std::make_pair(index, limit);
    const auto known = copy->contentExceeds.find(key);
    if (known != copy->contentExceeds.end()) return known->second;
    const bool exceeds = contentExceeds(page, limit);
    copy->contentExceeds.emplace(key, exceeds);
    return exceeds;
  } catch (const std::exception&) {
    return false;
  }
}

void register_source(FPDF_DOCUMENT document, Source source) { gSources[document] = std::move(source); }

const Source* source_of(FPDF_DOCUMENT document) {
  const auto found = gSources.find(document);
  return found != gSources.end() ? &found->second : nullptr;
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
