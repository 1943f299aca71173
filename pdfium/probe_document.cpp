#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <initializer_list>
#include <map>

#include "pdfium/objects.h"
#include "pdfium/page_tree_depth.h"
#include "pdfium/probe.h"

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

}  // namespace

std::optional<std::string> probe_bytes(const ProbeInput& input, std::uint32_t window, bool glyphs) {
  try {
    QPDF qpdf;
    qpdf.setSuppressWarnings(true);
    objects::process_source(qpdf, objects::Source{input.file, input.bytes});
    const std::vector<QPDFObjectHandle>* pages = pages_within_depth(qpdf);
    if (pages == nullptr) return std::nullopt;
    if (input.soundPages && static_cast<int>(pages->size()) != *input.soundPages) return std::nullopt;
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
    // qpdf warns of what it repaired, or could not read, anywhere on the way.
    if (input.soundPages && qpdf.anyWarnings()) return std::nullopt;
    auto buffer = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace quorrel::pdfium::probe
