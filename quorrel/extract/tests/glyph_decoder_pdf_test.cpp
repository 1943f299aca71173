#include <bit>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdfium/pdfium.h"
#include "base/hash/blake3.h"
#include "quorrel/extract/glyph_decoder.h"
#include "quorrel/extract/text_pass.h"
#include "quorrel/font_db_resolver/font_db_resolver.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/testdata.h"

namespace quorrel::extract {
namespace {

using types::TextItem;

// A Helvetica whose /Differences give codes 65 and 66 the glyph names uni00E9 and Delta, with
// neither a ToUnicode map nor a base encoding: the font is untrusted, and the decoder reads the
// names through PDFium.
std::string differences_pdf() {
  zyvocr::testing::PdfFixtureBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
                "/Contents 4 0 R >>");
  pdf.stream(4, "", "BT /F1 12 Tf 72 700 Td (AB) Tj ET");
  pdf.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                "/Encoding << /Type /Encoding /Differences [65 /uni00E9 /Delta] >> >>");
  return pdf.build();
}

TEST(GlyphDecoderFromPdf, DecodesGlyphNamesOfAnUntrustedFont) {
  const std::string bytes = differences_pdf();
  const auto library = pdfium::Library::init();
  const pdfium::Document document = library.load_document_from_bytes(bytes);
  const pdfium::Page page = document.page(0);
  const pdfium::TextPage text = page.text();
  ASSERT_GE(text.char_count(), 2);
  GlyphDecoder decoder({}, nullptr, false);
  std::string decoded;
  for (const pdfium::TextChar c : text.chars()) {
    if (!c.text_object()) {
      continue;
    }
    const pdfium::CharRef ref{std::nullopt, c};
    // Whatever PDFium made of the names, a private-use value forces the decoder to answer.
    const auto piece = decoder.decode(ref, 0xE000);
    ASSERT_TRUE(piece) << c.char_code();
    decoded += *piece;
  }
  EXPECT_EQ(decoded, "\u00E9\u0394");
}

// eexec encryption of a Type1 program's private part (key 55665).
std::string eexec(const std::string& bytes, bool encrypt) {
  std::uint16_t r = 55665;
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto in = static_cast<std::uint8_t>(ch);
    const auto result = static_cast<std::uint8_t>(in ^ (r >> 8));
    const std::uint8_t cipher = encrypt ? result : in;
    r = static_cast<std::uint16_t>((cipher + r) * 52845u + 22719u);
    out += static_cast<char>(result);
  }
  return out;
}

// Nimbus Sans (URW) embedded as a Type1 program under the generic subset name Ab1234_Font, with
// no ToUnicode map, its glyph A renamed g1 inside the program and drawn as code 1 through
// /Differences [1 /g1]: neither the glyph's name, nor the program (a Type1 program has no cmap),
// nor PDFium's value (the code itself, U+0001) says what the glyph is.
std::string urw_pdf(const std::string& program) {
  // A Type1 program is its clear text up to eexec, the encrypted part, then 512 zeros and
  // cleartomark. A is the first of its CharStrings.
  std::size_t clear = program.find("eexec") + 5;
  while (clear < program.size() && (program[clear] == '\r' || program[clear] == '\n')) ++clear;
  const std::size_t trailer = program.find(std::string(64, '0'), clear);
  std::string priv = eexec(program.substr(clear, trailer - clear), false);
  const std::size_t glyph = priv.find("\n/A ", priv.find("/CharStrings"));
  if (glyph == std::string::npos) return {};
  priv.replace(glyph, 4, "\n/g1 ");
  const std::string renamed = program.substr(0, clear) + eexec(priv, true) + program.substr(trailer);
  const std::size_t length2 = renamed.size() - clear - (program.size() - trailer);

  zyvocr::testing::PdfFixtureBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >> "
                "/Contents 4 0 R >>");
  pdf.stream(4, "", "BT /F1 24 Tf 72 700 Td (\\001) Tj ET");
  pdf.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Ab1234_Font /FirstChar 1 /LastChar 1 /Widths [667] "
                "/Encoding << /Type /Encoding /Differences [1 /g1] >> /FontDescriptor 6 0 R >>");
  pdf.object(6, "<< /Type /FontDescriptor /FontName /Ab1234_Font /Flags 32 /FontBBox [-210 -299 1032 1075] "
                "/ItalicAngle 0 /Ascent 729 /Descent -218 /CapHeight 729 /StemV 80 /FontFile 7 0 R >>");
  pdf.stream(7,
             "/Length1 " + std::to_string(clear) + " /Length2 " + std::to_string(length2) + " /Length3 " +
                 std::to_string(program.size() - trailer),
             renamed);
  return pdf.build();
}

// One shard entry, written by hand: [bin 16 (the hash's first 16 bytes), code point].
std::string shard_entry(const zyvocr::base::hash::Blake3Digest& hash, std::uint8_t codePoint) {
  std::string entry = "\x92\xC4\x10";
  entry.append(reinterpret_cast<const char*>(hash.data()), 16);
  entry += static_cast<char>(codePoint);  // a positive fixint
  return entry;
}

// The outline the way the database keys it: per segment the kind as a little-endian int32, then x
// and y as little-endian float32 bits.
std::vector<std::uint8_t> outline_bytes(const std::vector<pdfium::GlyphSegment>& outline) {
  std::vector<std::uint8_t> bytes;
  const auto put = [&](std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
  };
  for (const pdfium::GlyphSegment& segment : outline) {
    put(static_cast<std::uint32_t>(segment.kind));
    put(std::bit_cast<std::uint32_t>(segment.x));
    put(std::bit_cast<std::uint32_t>(segment.y));
  }
  return bytes;
}

TEST(GlyphDecoderFromPdf, GlyphShapeDatabaseNamesAGlyphNothingElseCanRead) {
  const std::filesystem::path type1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
  ASSERT_TRUE(std::filesystem::exists(type1)) << "scripts/bootstrap installs fonts-urw-base35";
  const std::string bytes = urw_pdf(zyvocr::testing::readFile(type1));
  const auto library = pdfium::Library::init();
  const pdfium::Document document = library.load_document_from_bytes(bytes);
  const pdfium::Page page = document.page(0);
  const pdfium::Edges viewBox = page.view_box().value();

  std::optional<std::vector<pdfium::GlyphSegment>> outline;
  {
    const pdfium::TextPage text = page.text();
    ASSERT_GE(text.char_count(), 1);
    const pdfium::CharRef ref{std::nullopt, *text.char_at(0)};
    ASSERT_EQ(ref.char_code(), 1U);
    GlyphDecoder decoder({}, nullptr, false);
    EXPECT_EQ(decoder.decode(ref, ref.unicode()), std::nullopt);
    outline = pdfium::Font::from_text_object(ref.text_object().value())->glyph_path_segments(1, 10);
  }
  ASSERT_TRUE(outline && !outline->empty());
  // PDFium's U+0001 reads as a space: no text at all.
  EXPECT_TRUE(text_pass(page, viewBox, {}, nullptr, false, false).empty());

  const zyvocr::testing::ScratchDir folder;
  const auto hash = zyvocr::base::hash::blake3(outline_bytes(*outline));
  char name[16];
  std::snprintf(name, sizeof name, "%02x%02x.msgpack", hash[0], hash[1]);
  zyvocr::testing::writeFile(folder / name, shard_entry(hash, 'A'));
  const font_db_resolver::FontDbResolver resolver(folder.path());

  const std::vector<TextItem> found = text_pass(page, viewBox, {}, &resolver, false, false);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].text, "A");
}

}  // namespace
}  // namespace quorrel::extract
