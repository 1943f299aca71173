#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <cstdio>
#include <exception>
#include <set>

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

// Two-byte codes in blocks of 256 (kBmpSlots is a whole number of blocks): those of the window to
// U+E000 upward; with kAllCodes, the others to U+F0000 + code as well (as a surrogate pair, whose
// low half runs through the block without carrying), else nothing.
std::string twoByteMap(std::uint32_t window) {
  std::string ranges;
  std::size_t count = 0;
  const std::uint32_t windowStart = window == kAllCodes ? 0 : window * kBmpSlots;
  for (std::uint32_t block = 0; block < 256; ++block) {
    const std::uint32_t first = block * 256;
    std::string target;
    if (first >= windowStart && first < windowStart + kBmpSlots) {
      target = hex(0xE000 + first - windowStart, 4);
    } else if (window == kAllCodes) {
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

// The generated streams a probe's fonts get; `noGlyphs` serves only when glyphs are not kept.
struct Maps {
  QPDFObjectHandle oneByte;
  QPDFObjectHandle twoByte;
  bool keepGlyphs = true;
  QPDFObjectHandle noGlyphs;
};

// Gives every font dictionary in `object` (and its direct children) the map for its code width,
// and, without glyphs, every TrueType-based CID font a CIDToGIDMap that sends each CID to none.
void patch(QPDFObjectHandle object, Maps& maps, int depth) {
  if (depth > 32) return;
  if (object.isDictionary()) {
    if (isFont(object)) {
      const bool type0 = object.getKey("/Subtype").getName() == "/Type0";
      object.replaceKey("/ToUnicode", type0 ? maps.twoByte : maps.oneByte);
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
    if (input.path) {
      qpdf.processFile(input.path->c_str());
    } else {
      qpdf.processMemoryFile("probe", input.bytes.data(), input.bytes.size());
    }
    if (input.soundPages && static_cast<int>(qpdf.getAllPages().size()) != *input.soundPages) return std::nullopt;
    Maps maps;
    maps.oneByte = qpdf.makeIndirectObject(QPDFObjectHandle::newStream(&qpdf, oneByteMap()));
    maps.twoByte = qpdf.makeIndirectObject(QPDFObjectHandle::newStream(&qpdf, twoByteMap(window)));
    // An empty map: every CID lies past its end, which PDFium reads as no glyph.
    maps.keepGlyphs = glyphs;
    if (!glyphs) maps.noGlyphs = qpdf.makeIndirectObject(QPDFObjectHandle::newStream(&qpdf, std::string()));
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
