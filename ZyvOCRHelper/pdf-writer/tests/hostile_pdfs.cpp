/*
 * Builds PDF files and a TrueType program as byte strings from a few counts. Each document
 * function fixes its object numbers by hand, writes the catalog and page tree through
 * catalogAndTree, adds its own objects to a PdfFixtureBuilder and returns the built bytes.
 * References are plain text made from the same arithmetic as the object numbers, so the two must
 * change together. sharedFontProgramDocument embeds the compressed result of sharedFontProgram.
 * Nothing is kept between calls.
 */
#include "ZyvOCRHelper/pdf-writer/tests/hostile_pdfs.h"

#include <algorithm>
#include <cstdint>

#include "ZyvOCRHelper/pdf-writer/tests/pdf_fixture.h"

namespace zyvocr::pdf_writer::testing {
namespace {

std::string reference(int number) { return std::to_string(number) + " 0 R"; }

// TrueType numbers are big-endian, so the high byte goes first. The braces build a string of
// exactly two bytes, zero bytes included, and higher bits of the value are dropped.
std::string be16(unsigned value) { return {static_cast<char>(value >> 8 & 0xFF), static_cast<char>(value & 0xFF)}; }
std::string be32(std::uint32_t value) { return be16(value >> 16) + be16(value & 0xFFFF); }

// Takes 16 bits, highest digit first: 0x41 gives "0041".
std::string hex4(unsigned value) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  for (int shift = 12; shift >= 0; shift -= 4) text.push_back(digits[value >> shift & 0xF]);
  return text;
}

// A catalog (1) over a page tree (2) whose kids are the given page numbers.
void catalogAndTree(PdfFixtureBuilder& pdf, int firstPage, int pages, const std::string& treeExtras = "") {
  // The kids are numbered without gaps from firstPage, so callers must write their pages under
  // just those numbers. treeExtras lands in the root node, which is how pages come to inherit
  // entries.
  std::string kids;
  for (int index = 0; index < pages; ++index) kids += reference(firstPage + index) + " ";
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + treeExtras + " >>");
}

}  // namespace

std::string numberHeavyDocument(int pages, int integersPerPage, bool leadingName) {
  constexpr int perArray = 95'000;
  PdfFixtureBuilder pdf;
  catalogAndTree(pdf, 3, pages);
  for (int page = 0; page < pages; ++page) {
    std::string body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << >>";
    int arrays = 0;
    // The last array takes the remainder: 200,000 integers become arrays of 95,000, 95,000 and
    // 10,000, after which left is negative and the loop ends. A leading name is extra and not
    // counted as an integer.
    for (int left = integersPerPage; left > 0; left -= perArray) {
      body += " /Numbers" + std::to_string(arrays++) + " [";
      if (leadingName) body += "/N ";
      for (int index = std::min(left, perArray); index > 0; --index) {
        // Each integer costs two bytes, a digit and a space, so a page of 190,000 takes about 380
        // KB.
        body.push_back(static_cast<char>('0' + (index + page) % 10));
        body.push_back(' ');
      }
      body += "]";
    }
    pdf.object(3 + page, body + " >>");
  }
  return pdf.build();
}

std::string sharedFontProgram(int subtables, int codesPerSubtable) {
  const auto count = static_cast<unsigned>(subtables);
  std::string cmap = be16(0) + be16(count);
  std::string bodies;
  // Subtables follow the 4-byte table header and one 8-byte record for each. With 64 subtables the
  // first lies at offset 516 and, each being 28 bytes long, the next at 544.
  const std::uint32_t base = 4 + 8 * count;
  for (unsigned index = 0; index < count; ++index) {
    cmap += be16(3) + be16(10) + be32(base + static_cast<std::uint32_t>(bodies.size()));
    // One group: code U+10000 + g to glyph g (glyph 0 is not recorded).
    bodies += be16(12) + be16(0) + be32(28) + be32(0) + be32(1) + be32(0x10000) +
              be32(0x10000 + static_cast<std::uint32_t>(codesPerSubtable) - 1) + be32(0);
  }
  cmap += bodies;
  // The glyph count is a 16-bit field, which is why codesPerSubtable may not exceed 65,535. It
  // equals the number of codes, so the group's last glyph, one less, is still in range.
  const std::string maxp = be32(0x5000) + be16(static_cast<unsigned>(codesPerSubtable));
  // The 12-byte file header and two 16-byte table records take 44 bytes, so cmap starts at 44 and
  // maxp directly after it. The cmap size is 4 + 36 per subtable, which keeps maxp on a 4-byte
  // boundary.
  const std::uint32_t directory = 12 + 2 * 16;
  // The explicit length 4 keeps the zero bytes; without it the string would end before its first
  // byte.
  return std::string("\0\1\0\0", 4) + be16(2) + be16(0) + be16(0) + be16(0) + "cmap" + be32(0) + be32(directory) +
         be32(static_cast<std::uint32_t>(cmap.size())) + "maxp" + be32(0) +
         be32(directory + static_cast<std::uint32_t>(cmap.size())) + be32(static_cast<std::uint32_t>(maxp.size())) +
         cmap + maxp;
}

std::string sharedFontProgramDocument(int fonts, int subtables, int codesPerSubtable) {
  // 1 catalog, 2 tree, 3 page, 4 content, 5 descriptor, 6 program; per font i: Type0 7+3i,
  // descendant 8+3i, ToUnicode 9+3i.
  PdfFixtureBuilder pdf;
  catalogAndTree(pdf, 3, 1);
  std::string fontEntries;
  std::string shown;
  for (int font = 0; font < fonts; ++font) {
    fontEntries += "/F" + std::to_string(font) + " " + reference(7 + 3 * font) + " ";
    // Every font is selected and shows one code, so each is really used by the page and not just
    // listed in its resources.
    shown += "/F" + std::to_string(font) + " 12 Tf <0001> Tj ";
  }
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << " + fontEntries +
                    ">> >> /Contents 4 0 R >>");
  pdf.stream(4, "", "BT 72 700 Td " + shown + "ET\n");
  pdf.object(5, "<< /Type /FontDescriptor /FontName /Shared /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 "
                "/Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 6 0 R >>");
  pdf.stream(6, "/Filter /FlateDecode", deflate(sharedFontProgram(subtables, codesPerSubtable)));
  // Glyph 0 is left out, so 20,000 codes give glyphs 1 to 40 and two codes give glyph 1 alone.
  const int glyphs = std::min(codesPerSubtable - 1, 40);
  for (int font = 0; font < fonts; ++font) {
    const int number = 7 + 3 * font;
    pdf.object(number, "<< /Type /Font /Subtype /Type0 /BaseFont /Shared /Encoding /Identity-H /DescendantFonts [" +
                           reference(number + 1) + "] /ToUnicode " + reference(number + 2) + " >>");
    pdf.object(number + 1, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Shared /CIDSystemInfo << /Registry "
                           "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 5 0 R >>");
    std::string entries;
    for (int glyph = 1; glyph <= glyphs; ++glyph) {
      // Glyph 1 is mapped to U+0041 here while the program's cmap gives it U+10001, so the map and
      // the font disagree on every listed glyph.
      entries += "<" + hex4(static_cast<unsigned>(glyph)) + "> <" + hex4(0x40U + static_cast<unsigned>(glyph)) + ">\n";
    }
    pdf.stream(number + 2, "",
               "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
               "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
               "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
               "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
                   std::to_string(glyphs) + " beginbfchar\n" + entries +
                   "endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
  }
  return pdf.build();
}

std::string inheritedResourcesDocument(int pages, int xobjects) {
  // 1 catalog, 2 tree, pages from 3, then the images.
  const int firstImage = 3 + pages;
  std::string names;
  for (int index = 0; index < xobjects; ++index) {
    names += "/X" + std::to_string(index) + " " + reference(firstImage + index) + " ";
  }
  PdfFixtureBuilder pdf;
  // MediaBox and Resources stand only in the root node; the pages below carry neither, so each
  // must inherit both.
  catalogAndTree(pdf, 3, pages, " /MediaBox [0 0 612 792] /Resources << /XObject << " + names + ">> >>");
  for (int page = 0; page < pages; ++page) pdf.object(3 + page, "<< /Type /Page /Parent 2 0 R >>");
  for (int index = 0; index < xobjects; ++index) {
    // One grey pixel of 8 bits needs exactly one byte of data, so the stream length fits the
    // image's dimensions.
    pdf.stream(firstImage + index, "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                   "/BitsPerComponent 8",
               std::string(1, static_cast<char>(index & 0xFF)));
  }
  return pdf.build();
}

}  // namespace zyvocr::pdf_writer::testing
