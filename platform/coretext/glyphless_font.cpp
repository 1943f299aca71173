/*
 * Gives out two-byte codes for pieces of text and later writes the fonts that make those codes
 * meaningful. A caller gets the font of its PdfContext, asks code() for each text and width, and
 * draws with the font reference and code it returns. finish() then turns each slot of collected
 * codes into a TrueType program, a ToUnicode map and the PDF font dictionaries around them. It
 * must come after the last code() call, since it writes only what has been collected by then. The
 * ascent and descent are shared by the slots and grow as codes are requested.
 */
#include "platform/coretext/glyphless_font.h"

#include <algorithm>
#include <cmath>

#include "ZyvOCRHelper/pdf-writer/truetype_cmap.h"

namespace zyvocr::platform::coretext {

namespace {

using quartz::Reference;
using quartz::Value;

const std::string kResourceKey = "coretext.glyphless-font";
const std::string kFontName = "ZyvOCRGlyphless";

// TrueType stores its numbers with the high byte first, whatever the machine's own order.
void u16(std::string& out, unsigned value) {
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
  out.push_back(static_cast<char>(value & 0xFF));
}
void u32(std::string& out, std::uint32_t value) {
  u16(out, value >> 16);
  u16(out, value & 0xFFFF);
}
// Negative values go out in two's complement: -200 becomes FF 38.
void i16(std::string& out, int value) { u16(out, static_cast<unsigned>(static_cast<std::uint16_t>(value))); }

// Sums the table as big-endian 32-bit words, wrapping on overflow. A short last word is filled
// with zeros, which matches the padding added when the tables are joined.
std::uint32_t checksum(const std::string& table) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < table.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      word = (word << 8) | (i + k < table.size() ? static_cast<unsigned char>(table[i + k]) : 0U);
    }
    sum += word;
  }
  return sum;
}

// A /W entry to a thousandth of a unit (a millionth of an em), whole widths as integers: measured
// advances carry float noise (276.00000000000006) that costs bytes in every font and moves nothing.
Value widthValue(double width) {
  const double rounded = std::round(width * 1000) / 1000;
  // The bound keeps the conversion to an integer in range. So 276.00000000000006 becomes the
  // integer 276, while 276.1234 stays a real, 276.123.
  if (std::fabs(rounded) < 1e9 && rounded == std::trunc(rounded)) {
    return Value::makeInteger(static_cast<std::int64_t>(rounded));
  }
  return Value::makeReal(rounded);
}

}  // namespace

// Entry 0 of the advances is .notdef, and an entry's position is its glyph number. Metrics are in
// thousandths of an em, with descent given as a positive depth. Glyph counts are stored in 16
// bits, so at most 65535 entries fit.
std::string glyphlessTrueType(std::span<const std::uint16_t> advances, int ascent, int descent) {
  const auto glyphs = static_cast<unsigned>(advances.size());
  const unsigned widest = advances.empty() ? 0U : *std::max_element(advances.begin(), advances.end());
  // References to its entries stay valid while further tables are added, which the code below
  // relies on.
  std::map<std::string, std::string> tables;

  std::string& cmap = tables["cmap"];  // one format 4 subtable that maps nothing
  u16(cmap, 0), u16(cmap, 1), u16(cmap, 3), u16(cmap, 1), u32(cmap, 12);
  // Twelve values make the stated 24 bytes. The single segment is the closing one format 4
  // requires, FFFF to FFFF; its delta of 1 wraps that character to glyph 0.
  for (const unsigned v : {4U, 24U, 0U, 2U, 2U, 0U, 0U, 0xFFFFU, 0U, 0xFFFFU, 1U, 0U}) u16(cmap, v);

  // Each glyph but .notdef is a box as wide as its advance, from the descent to the ascent: some
  // readers pass over invisible text whose glyphs have no extent, and take a character's box from
  // its glyph. The boxes are never painted.
  std::string& glyf = tables["glyf"];
  // Holds one offset more than there are glyphs: a glyph's length is the difference between its
  // offset and the next, so two equal offsets mean an empty glyph.
  std::vector<unsigned> offsets{0};
  for (unsigned glyph = 0; glyph < glyphs; ++glyph) {
    const int advance = advances[glyph];
    if (glyph > 0 && advance > 0) {
      i16(glyf, 1), i16(glyf, 0), i16(glyf, -descent), i16(glyf, advance), i16(glyf, ascent);
      u16(glyf, 3), u16(glyf, 0);
      // Four points on the curve; a zero step is stated by its flag alone (x or y "same"), so a
      // glyph takes 28 bytes, an even count as short offsets need.
      for (const unsigned flag : {0x11U, 0x11U, 0x21U, 0x01U}) glyf.push_back(static_cast<char>(flag));
      for (const int dx : {advance, -advance}) i16(glyf, dx);
      for (const int dy : {-descent, ascent + descent, -(ascent + descent)}) i16(glyf, dy);
    }
    offsets.push_back(static_cast<unsigned>(glyf.size()));
  }
  // Keeps the table from having zero length when no glyph has an outline; the offsets still say
  // that the glyphs are empty.
  if (glyf.empty()) glyf.append(4, '\0');

  std::string& head = tables["head"];
  // The third value is the checksum adjustment. It has to be zero while the sums are taken and is
  // filled in at the very end.
  u32(head, 0x00010000), u32(head, 0x00010000), u32(head, 0), u32(head, 0x5F0F3CF5);
  // The 1000 is the units per em, so advances here and widths in the PDF use the same scale.
  u16(head, 0x000B), u16(head, 1000);
  head.append(16, '\0');  // created, modified
  i16(head, 0), i16(head, -descent), i16(head, static_cast<int>(widest)), i16(head, ascent);
  // Short offsets (halved, two bytes) while the glyphs fit in 128 KiB, long ones beyond.
  const bool shortOffsets = glyf.size() < 0x20000;
  // The fourth value tells readers which offset size "loca" uses, so it must agree with the choice
  // made when that table is written.
  u16(head, 0), u16(head, 3), i16(head, 2), i16(head, shortOffsets ? 0 : 1), i16(head, 0);

  std::string& hhea = tables["hhea"];
  u32(hhea, 0x00010000), i16(hhea, ascent), i16(hhea, -descent), i16(hhea, 0), u16(hhea, widest);
  i16(hhea, 0), i16(hhea, 0), i16(hhea, static_cast<int>(widest)), i16(hhea, 1), i16(hhea, 0), i16(hhea, 0);
  hhea.append(8, '\0');
  // The count of full metric entries equals the glyph count, so "hmtx" needs an advance and a side
  // bearing for each glyph.
  i16(hhea, 0), u16(hhea, glyphs);

  std::string& hmtx = tables["hmtx"];
  for (const std::uint16_t advance : advances) u16(hmtx, advance), i16(hmtx, 0);

  std::string& loca = tables["loca"];
  // Halving loses nothing because glyph data has an even length. At 28 bytes a glyph, 4681 glyphs
  // take 131068 bytes and still fit short offsets; one more needs long ones.
  for (const unsigned offset : offsets) shortOffsets ? u16(loca, offset / 2) : u32(loca, offset);

  std::string& maxp = tables["maxp"];
  u32(maxp, 0x00010000), u16(maxp, glyphs);
  // maxPoints 4, maxContours 1, maxZones 2, everything else 0.
  for (int i = 0; i < 13; ++i) u16(maxp, i == 0 ? 4 : i == 1 ? 1 : i == 4 ? 2 : 0);

  std::string& post = tables["post"];
  // Version 3 of this table carries no glyph names.
  u32(post, 0x00030000), u32(post, 0), i16(post, -100), i16(post, 50);
  post.append(20, '\0');

  std::string font;
  const auto count = static_cast<unsigned>(tables.size());
  // The directory header wants the largest power of two not above the table count, and its
  // exponent. The eight tables here give 8 and 3, so the search range is 128 and the range shift
  // 0.
  unsigned power = 1, exponent = 0;
  while (power * 2 <= count) power *= 2, ++exponent;
  u32(font, 0x00010000), u16(font, count), u16(font, power * 16), u16(font, exponent), u16(font, count * 16 - power * 16);
  // Table data starts after the 12-byte header and 16 bytes for each directory entry: 140 for
  // eight tables.
  std::uint32_t offset = 12 + 16 * count;
  std::size_t headOffset = 0;
  std::string body;
  for (const auto& [tag, table] : tables) {  // std::map keeps the tags sorted, as the directory needs
    font += tag;
    // The directory states the length without padding, though the next offset counts it.
    u32(font, checksum(table)), u32(font, offset), u32(font, static_cast<std::uint32_t>(table.size()));
    if (tag == "head") headOffset = offset;
    std::string padded = table;
    // The outer remainder keeps a table that is already aligned from gaining four bytes: 54 bytes
    // gain 2, 56 gain none.
    padded.append((4 - padded.size() % 4) % 4, '\0');
    body += padded;
    offset += static_cast<std::uint32_t>(padded.size());
  }
  font += body;
  // Makes the sum over the whole file come out as the constant the format prescribes. This has to
  // be the last step, as a later change to a byte would spoil it.
  const std::uint32_t adjustment = 0xB1B0AFBAU - checksum(font);
  for (std::size_t k = 0; k < 4; ++k) {
    // The adjustment lies 8 bytes into "head", after the version and revision.
    font[headOffset + 8 + k] = static_cast<char>((adjustment >> (24 - 8 * k)) & 0xFF);
  }
  return font;
}

// The context owns the font and keeps it under the key, so repeated calls for one context share
// codes and slots.
GlyphlessTextFont& GlyphlessTextFont::of(quartz::PdfContext& context) {
  if (auto* existing = dynamic_cast<GlyphlessTextFont*>(context.documentResource(kResourceKey))) return *existing;
  return static_cast<GlyphlessTextFont&>(context.setDocumentResource(
      kResourceKey, std::unique_ptr<GlyphlessTextFont>(new GlyphlessTextFont(context.objectWriter()))));
}

// The metrics are part of the key, as in "coretext.glyphless-font.800.200", so texts with
// different metrics do not share a font. The values are starting points: code() can still raise
// them.
GlyphlessTextFont& GlyphlessTextFont::withMetrics(quartz::PdfContext& context, int ascent, int descent) {
  const std::string key = kResourceKey + "." + std::to_string(ascent) + "." + std::to_string(descent);
  if (auto* existing = dynamic_cast<GlyphlessTextFont*>(context.documentResource(key))) return *existing;
  auto font = std::unique_ptr<GlyphlessTextFont>(new GlyphlessTextFont(context.objectWriter()));
  font->ascent_ = ascent;
  font->descent_ = descent;
  return static_cast<GlyphlessTextFont&>(context.setDocumentResource(key, std::move(font)));
}

GlyphlessTextFont::Code GlyphlessTextFont::code(const std::u32string& text, double width, double ascent,
                                                double descent) {
  // Done before the lookup, so a repeated text with a taller ascent still counts.
  ascent_ = std::fmax(ascent_, ascent);
  descent_ = std::fmax(descent_, descent);
  // A glyph has a single width, so the same text at another width needs its own code. Widths are
  // compared exactly.
  const auto key = std::make_pair(text, width);
  if (const auto found = known_.find(key); found != known_.end()) return found->second;
  // The object number is reserved now so that pages can refer to the font before finish() writes
  // it.
  if (slots_.empty() || slots_.back().codes.size() >= kCodesPerFont) slots_.push_back({writer_.reserve(), {}});
  Slot& slot = slots_.back();
  slot.codes.push_back(key);
  // Taken after the push, so the first code is 1 and 0 stays free for .notdef.
  const Code made{slot.font, static_cast<std::uint16_t>(slot.codes.size())};
  known_.emplace(key, made);
  return made;
}

void GlyphlessTextFont::finish(quartz::PdfObjectWriter& writer) {
  // Without a positive metric 800 and 200 stand in. The cap of 4000 keeps the values, and their
  // sum of at most 8000, within the signed 16-bit fields of the font program.
  const int ascent = static_cast<int>(std::lround(std::fmin(ascent_ > 0 ? ascent_ : 800, 4000)));
  const int descent = static_cast<int>(std::lround(std::fmin(descent_ > 0 ? descent_ : 200, 4000)));
  for (const Slot& slot : slots_) {
    Value::Array widths;
    ZyvOCRTrueTypeUnicodeMap::CodeMap unicode;
    // Starts with the zero advance of .notdef, which lines up glyph numbers with the codes given
    // out.
    std::vector<std::uint16_t> advances{0};
    for (std::size_t index = 0; index < slot.codes.size(); ++index) {
      const auto& [text, width] = slot.codes[index];
      // The font program takes whole units only, so a width of 276.4 becomes 276 here while the
      // PDF width array keeps 276.4. The upper limit is the largest signed 16-bit value, needed
      // because the advance is also written as a box edge.
      advances.push_back(static_cast<std::uint16_t>(std::lround(std::clamp(width, 0.0, 32767.0))));
      widths.push_back(widthValue(width));
      // One code may stand for several characters, so extracting it can give back a whole piece of
      // text. The index plus one repeats the numbering of code().
      unicode[static_cast<std::uint16_t>(index + 1)] = std::vector<char32_t>(text.begin(), text.end());
    }
    const Reference program = writer.addStream({{"Filter", Value::makeName("FlateDecode")}},
                                               quartz::flateCompressed(glyphlessTrueType(advances, ascent, descent), true));
    const Reference toUnicode = writer.addStream({{"Filter", Value::makeName("FlateDecode")}},
                                                 quartz::flateCompressed(ZyvOCRTrueTypeUnicodeMap::encodeCMap(unicode), true));
    const Reference descriptor = writer.add(Value::makeDictionary({
        {"Type", Value::makeName("FontDescriptor")},
        {"FontName", Value::makeName(kFontName)},
        {"Flags", Value::makeInteger(4)},
        {"FontBBox", Value::makeArray({Value::makeInteger(0), Value::makeInteger(-descent), Value::makeInteger(1000),
                                       Value::makeInteger(ascent)})},
        {"ItalicAngle", Value::makeInteger(0)},
        {"Ascent", Value::makeInteger(ascent)},
        {"Descent", Value::makeInteger(-descent)},
        {"CapHeight", Value::makeInteger(ascent)},
        {"StemV", Value::makeInteger(80)},
        {"FontFile2", Value::makeReference(program)},
    }));
    // Code, CID and glyph number are the same here, through Identity-H and the identity glyph map.
    // The width array starts at CID 1: widths 276.4 and 500 give [1 [276.4 500]]. Code 0 falls to
    // the default width of 0.
    const Reference cidFont = writer.add(Value::makeDictionary({
        {"Type", Value::makeName("Font")},
        {"Subtype", Value::makeName("CIDFontType2")},
        {"BaseFont", Value::makeName(kFontName)},
        {"CIDSystemInfo", Value::makeDictionary({{"Registry", Value::makeString("Adobe")},
                                                 {"Ordering", Value::makeString("Identity")},
                                                 {"Supplement", Value::makeInteger(0)}})},
        {"FontDescriptor", Value::makeReference(descriptor)},
        {"DW", Value::makeInteger(0)},
        {"W", Value::makeArray({Value::makeInteger(1), Value::makeArray(std::move(widths))})},
        {"CIDToGIDMap", Value::makeName("Identity")},
    }));
    // Fills the object reserved in code(), so references already placed on pages now lead to the
    // finished font.
    writer.write(slot.font, Value::makeDictionary({
                                {"Type", Value::makeName("Font")},
                                {"Subtype", Value::makeName("Type0")},
                                {"BaseFont", Value::makeName(kFontName)},
                                {"Encoding", Value::makeName("Identity-H")},
                                {"DescendantFonts", Value::makeArray({Value::makeReference(cidFont)})},
                                {"ToUnicode", Value::makeReference(toUnicode)},
                            }));
  }
}

}  // namespace zyvocr::platform::coretext
