#include "pdfium/objects.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "pdfium/probe.h"

namespace quorrel::pdfium::objects {

namespace {

// A document's saved copy as qpdf reads it; `qpdf` is null when the copy could not be read.
struct Copy {
  std::string bytes;  // qpdf reads the buffer in place
  std::unique_ptr<QPDF> qpdf;
  std::vector<QPDFObjectHandle> pages;
};

// Only touched under the PDFium lock.
std::unordered_map<FPDF_DOCUMENT, std::unique_ptr<Copy>> gCopies;

Copy* copyOf(FPDF_DOCUMENT document) {
  auto& slot = gCopies[document];
  if (!slot) {
    slot = std::make_unique<Copy>();
    if (auto saved = probe::saved_copy(document)) {
      slot->bytes = std::move(*saved);
      try {
        auto qpdf = std::make_unique<QPDF>();
        qpdf->setSuppressWarnings(true);
        qpdf->processMemoryFile("document", slot->bytes.data(), slot->bytes.size());
        slot->pages = qpdf->getAllPages();
        slot->qpdf = std::move(qpdf);
      } catch (const std::exception&) {
        slot->pages.clear();
      }
    }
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
  if (subtype == "Type0") {
    QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
    QPDFObjectHandle descendant = descendants.isArray() && descendants.getArrayNItems() > 0
                                      ? descendants.getArrayItem(0)
                                      : QPDFObjectHandle::newNull();
    const std::string cidType = descendant.isDictionary() ? nameOf(descendant.getKey("/Subtype")) : "";
    facts.type = cidType == "CIDFontType0" ? 4 : cidType == "CIDFontType2" ? 5 : 0;
  }
  QPDFObjectHandle encoding = font.getKey("/Encoding");
  if (encoding.isName()) {
    facts.encoding = nameOf(encoding);
  } else if (encoding.isDictionary()) {
    facts.encoding = nameOf(encoding.getKey("/BaseEncoding"));
  } else if (encoding.isStream()) {
    facts.encoding = nameOf(encoding.getDict().getKey("/CMapName"));
  }
  facts.hasToUnicode = font.getKey("/ToUnicode").isStream();
  return facts;
}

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

}  // namespace

std::optional<FontFacts> font_facts(FPDF_DOCUMENT document, int pageIndex, const std::string& baseFont) {
  try {
    QPDFObjectHandle page = pageOf(document, pageIndex);
    if (!page.isDictionary()) return std::nullopt;
    std::vector<QPDFObjectHandle> fonts;
    std::set<QPDFObjGen> seen;
    QPDFObjectHandle resources = page.getKey("/Resources");
    // Resources are inheritable from the page tree.
    for (QPDFObjectHandle node = page; !resources.isDictionary() && seen.size() < 64;) {
      node = node.getKey("/Parent");
      if (!node.isDictionary() || (node.isIndirect() && !seen.insert(node.getObjGen()).second)) break;
      resources = node.getKey("/Resources");
    }
    seen.clear();
    collectFonts(resources, fonts, seen, 0);
    std::optional<FontFacts> found;
    for (QPDFObjectHandle& font : fonts) {
      std::string name = nameOf(font.getKey("/BaseFont"));
      // PDFium reports a subset font's name without its six-letter tag.
      if (name.size() > 7 && name[6] == '+' &&
          std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; })) {
        name.erase(0, 7);
      }
      if (name != baseFont) continue;
      const FontFacts facts = factsOf(font);
      if (found && (found->type != facts.type || found->encoding != facts.encoding ||
                    found->hasToUnicode != facts.hasToUnicode)) {
        return std::nullopt;
      }
      found = facts;
    }
    return found;
  } catch (const std::exception&) {
    return std::nullopt;
  }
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

void forget_document(FPDF_DOCUMENT document) { gCopies.erase(document); }

}  // namespace quorrel::pdfium::objects
