// The character stream of real PDF pages turned into text items: spaces generated or inserted,
// runs split at gaps, line changes and dot leaders, characters dropped or repaired, items off the
// page removed. Every page is read both character by character and through the batched query
// built from the same calls; both must give the same items.
#include "quorrel/extract/char_stream.h"
#include "quorrel/extract/gap_samples.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdfium/pdfium.h"
#include "pdfium/sys/dynamic.h"
#include "pdfium/tests/char_info_batch.h"
#include "pdfium/tests/font_fixtures.h"
#include "quorrel/extract/text_pass.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/testdata.h"

namespace quorrel::extract {
namespace {

using types::TextItem;

const std::string kHelvetica = "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
constexpr std::uint32_t kGeneratedCode = 4294967295U;

std::string onePage(const std::string& content, const std::string& fonts = kHelvetica,
                    const std::vector<std::string>& extraObjects = {}, const std::string& mediaBox = "[0 0 612 792]") {
  zyvocr::testing::PdfFixtureBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " /Resources << /Font << " + fonts +
                    " >> >> /Contents 4 0 R >>");
  pdf.stream(4, "", content);
  for (std::size_t i = 0; i < extraObjects.size(); ++i) pdf.stream(static_cast<std::int64_t>(5 + i), "", extraObjects[i]);
  return pdf.build();
}

// A ToUnicode map of one-byte codes to single UTF-16 values.
std::string toUnicode(const std::map<int, std::uint32_t>& map) {
  std::string entries;
  char line[32];
  for (const auto& [code, value] : map) {
    std::snprintf(line, sizeof line, "<%02X> <%04X>\n", code, value);
    entries += line;
  }
  return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
         "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
         "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
         "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n" +
         std::to_string(map.size()) + " beginbfchar\n" + entries +
         "endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

// Boxes put in place of PDFium's, by character index, in page space: loose (left, bottom, right,
// top) and tight likewise.
struct BoxOverride {
  float left, bottom, right, top;
  float tightLeft, tightBottom, tightRight, tightTop;
};
std::map<int, BoxOverride>* gOverrides = nullptr;

int batchWithOverrides(FPDF_TEXTPAGE textPage, int start, int count, FPDF_CHARINFO* infos) {
  const int filled = pdfium::testing::batchFromSingleCalls(textPage, start, count, infos);
  for (int i = 0; gOverrides != nullptr && i < filled; ++i) {
    const auto found = gOverrides->find(start + i);
    if (found == gOverrides->end()) continue;
    const BoxOverride& o = found->second;
    FPDF_CHARINFO& info = infos[i];
    info.loose_box.left = o.left;
    info.loose_box.bottom = o.bottom;
    info.loose_box.right = o.right;
    info.loose_box.top = o.top;
    info.char_left = o.tightLeft;
    info.char_bottom = o.tightBottom;
    info.char_right = o.tightRight;
    info.char_top = o.tightTop;
  }
  return filled;
}

struct Options {
  bool metadata = false;
  bool words = false;
  const tex_math::TexMath* math = nullptr;
};

std::vector<TextItem> runPass(const std::string& bytes, const Options& options) {
  const auto library = pdfium::Library::init();
  const pdfium::Document document = library.load_document_from_bytes(bytes);
  const pdfium::Page page = document.page(0);
  const pdfium::Edges viewBox = page.view_box().value();
  const std::vector<pdfium::PathObject> paths = page.path_objects(viewBox);
  return text_pass(page, viewBox, paths, nullptr, options.words, options.metadata,
                   options.math ? *options.math : tex_math::default_tex_math());
}

// The items of page 1, read per character and through the batch seam; both must agree.
std::vector<TextItem> items(const std::string& bytes, const Options& options = {}) {
  const std::vector<TextItem> single = runPass(bytes, options);
  {
    const pdfium::testing::ScopedCharInfoBatch batch(&pdfium::testing::batchFromSingleCalls);
    EXPECT_EQ(runPass(bytes, options), single) << "batch and per-character reads differ";
  }
  return single;
}

// The items with some characters' boxes replaced (batch path only).
std::vector<TextItem> itemsWithBoxes(const std::string& bytes, std::map<int, BoxOverride> overrides,
                                     const Options& options = {}) {
  gOverrides = &overrides;
  const pdfium::testing::ScopedCharInfoBatch batch(&batchWithOverrides);
  std::vector<TextItem> result = runPass(bytes, options);
  gOverrides = nullptr;
  return result;
}

std::vector<std::string> texts(const std::vector<TextItem>& list) {
  std::vector<std::string> out;
  for (const TextItem& item : list) out.push_back(item.text);
  return out;
}

using Texts = std::vector<std::string>;

// A character 8 wide at `left` on the line from 700 to 710 (page space), loose box 2 taller.
BoxOverride at(float left, float width = 8) {
  return {left, 698, left + width, 712, left, 700, left + width, 710};
}

TEST(CharStream, GeneratedSpaceJoinsWordsUnlessMetadataIsCollected) {
  const std::string bytes = onePage("BT /F1 12 Tf 72 700 Td (Hello) Tj 33 0 Td (world) Tj ET");
  EXPECT_EQ(texts(items(bytes)), Texts{"Hello world"});
  const std::vector<TextItem> withMetadata = items(bytes, {.metadata = true});
  ASSERT_EQ(texts(withMetadata), (Texts{"Hello", "world"}));
  EXPECT_TRUE(withMetadata[0].trailingSpaceGenerated);
  EXPECT_EQ(withMetadata[0].charCodes, (std::vector<std::uint32_t>{72, 101, 108, 108, 111, kGeneratedCode}));
  EXPECT_FALSE(withMetadata[1].trailingSpaceGenerated);
  EXPECT_EQ(withMetadata[1].charCodes, (std::vector<std::uint32_t>{119, 111, 114, 108, 100}));
  // A space PDFium made up is no drawn space.
  EXPECT_FALSE(withMetadata[0].drawnSpaceAfter);
}

TEST(CharStream, DotLeaderAndPageNumberAreItemsOfTheirOwn) {
  const std::vector<TextItem> toc = items(onePage("BT /F1 12 Tf 72 700 Td (Chapter 1 . . . . . . 7) Tj ET"));
  ASSERT_EQ(texts(toc), (Texts{"Chapter 1", ". . . . . .", "7"}));
  // The spaces drawn at the two splits are remembered by the items before them.
  EXPECT_TRUE(toc[0].drawnSpaceAfter);
  EXPECT_TRUE(toc[1].drawnSpaceAfter);
  EXPECT_FALSE(toc[2].drawnSpaceAfter);

  // A leader kerned back over most of the space before it (Helvetica's space is 3.3 wide at 12,
  // the kern takes 3 of it): the label still records the space.
  const std::vector<TextItem> kerned =
      items(onePage("BT /F1 12 Tf 72 700 Td [(Acute Illness ) 250 (......)] TJ ET"));
  ASSERT_EQ(texts(kerned), (Texts{"Acute Illness", "......"}));
  EXPECT_LT(kerned[1].x - (kerned[0].x + kerned[0].width), 1.0f);
  EXPECT_TRUE(kerned[0].drawnSpaceAfter);
  EXPECT_FALSE(kerned[1].drawnSpaceAfter);
}

TEST(CharStream, AWordInAnotherStyleIsAnItemOfItsOwn) {
  const std::string fonts = kHelvetica + " /F2 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold >>" +
                            " /F3 << /Type /Font /Subtype /Type1 /BaseFont /Courier >>" +
                            " /F4 << /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>";
  const std::vector<TextItem> found =
      items(onePage("BT /F1 12 Tf 72 700 Td (a ) Tj /F2 12 Tf (bold) Tj /F1 12 Tf ( word) Tj ET", fonts));
  ASSERT_EQ(texts(found), (Texts{"a", "bold", "word"}));
  EXPECT_EQ(found[0].fontName, "Helvetica");
  EXPECT_EQ(found[1].fontName, "Helvetica-Bold");
  EXPECT_EQ(found[2].fontName, "Helvetica");

  // A change inside a word keeps the word whole, in the font of its first letters; the cut comes
  // at the next word break. Text in another font of the same style stays in the run.
  const std::vector<TextItem> inside = items(onePage(
      "BT /F1 12 Tf 72 700 Td (un) Tj /F2 12 Tf (bold) Tj ( too) Tj /F4 12 Tf ( more) Tj "
      "/F3 12 Tf ( mono_code\\(\\)) Tj ET",
      fonts));
  ASSERT_EQ(texts(inside), (Texts{"unbold", "too more", "mono_code()"}));
  EXPECT_EQ(inside[0].fontName, "Helvetica");
  EXPECT_EQ(inside[1].fontName, "Helvetica-Bold");
  EXPECT_EQ(inside[2].fontName, "Courier");
}

TEST(CharStream, WideGapsSplitAtFifteen) {
  const std::string bytes = onePage("BT /F1 10 Tf 100 700 Td (AB) Tj ET");
  EXPECT_EQ(texts(itemsWithBoxes(bytes, {{0, at(100)}, {1, at(123)}})), (Texts{"A", "B"}));
  // 14.9 keeps one run; the gap is far above the font's space width, so a space goes in.
  EXPECT_EQ(texts(itemsWithBoxes(bytes, {{0, at(100)}, {1, at(122.9f)}})), Texts{"A B"});
}

TEST(CharStream, MissingSpacesGoOnlyBetweenAsciiLettersAndDigits) {
  // Helvetica's space is 0.278 em: at a loose height of 14 the threshold is 0.7 × 3.892 = 2.72.
  const std::string bytes = onePage("BT /F1 10 Tf 100 700 Td (A1B2) Tj ET");
  EXPECT_EQ(texts(itemsWithBoxes(bytes, {{0, at(100)}, {1, at(108)}, {2, at(118.8f)}, {3, at(126.8f)}})),
            Texts{"A1 B2"});
  EXPECT_EQ(texts(itemsWithBoxes(bytes, {{0, at(100)}, {1, at(108)}, {2, at(118.7f)}, {3, at(126.7f)}})),
            Texts{"A1B2"});
  const std::string accented =
      onePage("BT /F1 10 Tf 100 700 Td (\xE9" "b) Tj ET",
              "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  EXPECT_EQ(texts(itemsWithBoxes(accented, {{0, at(100)}, {1, at(112)}})), Texts{"\u00E9b"});
}

TEST(CharStream, WithoutASpaceWidthTheFontsOwnWordGapsSetTheThresholdFromTheSixthOn) {
  // Letters in a Helvetica whose /Widths give the space no width: no usable space width (the
  // spaces between them are drawn in plain Helvetica). Every "a" is 5 wide
  // with a loose height of 10 and 2 from the next: real spaces record the ratio 0.2, so from the
  // sixth sample on the threshold is 0.7 × 0.2 × 10 = 1.4, below the gap; before, 0.35 × 10.
  std::string widths;
  for (int code = 32; code <= 97; ++code) widths += code == 97 ? "500 " : "0 ";
  const std::string font = "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 97 "
                           "/Widths [" + widths + "] >>";
  const auto run = [&](int spaces) {
    std::string shown;
    for (int i = 0; i < spaces; ++i) shown += "a ";
    shown += "aa";
    std::map<int, BoxOverride> boxes;
    float x = 100;
    for (int index = 0; index < static_cast<int>(shown.size()); ++index) {
      if (shown[static_cast<std::size_t>(index)] == ' ') continue;
      boxes[index] = {x, 700, x + 5, 710, x, 700, x + 5, 710};
      x += 7;
    }
    // The spaces come from a second font: what counts is the letters' font.
    std::string content = "BT 100 700 Td ";
    for (int i = 0; i < spaces; ++i) content += "/F1 10 Tf (a) Tj /F2 10 Tf ( ) Tj ";
    content += "/F1 10 Tf (aa) Tj ET";
    return texts(itemsWithBoxes(onePage(content, font + " /F2 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"), boxes));
  };
  EXPECT_EQ(run(5), Texts{"a a a a a aa"});
  EXPECT_EQ(run(6), Texts{"a a a a a a a a"});
}

// Pieces of an upside-down line drawn last first are joined as the stream joins characters: with
// a space once the font's own word gaps, sampled on the page, make their gap one.
TEST(CharStream, TurnedPiecesUseThePagesWordGapsToo) {
  // As above, a Helvetica without a space width; its real spaces come from a second font.
  std::string widths;
  for (int code = 32; code <= 98; ++code) widths += code >= 97 ? "500 " : "0 ";
  const std::string fonts = "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 /LastChar 98 "
                            "/Widths [" + widths + "] >> /F2 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  const auto run = [&](int spaces) {
    std::string content = "BT 100 700 Td ";
    for (int i = 0; i < spaces; ++i) content += "/F1 10 Tf (a) Tj /F2 10 Tf ( ) Tj ";
    // "bb" goes 2.5 past the end of "aa" along the turned line, and is drawn first.
    content += "/F1 10 Tf (a) Tj ET BT /F1 10 Tf -1 0 0 -1 287.5 400 Tm (bb) Tj ET "
               "BT /F1 10 Tf -1 0 0 -1 300 400 Tm (aa) Tj ET";
    const std::vector<TextItem> found = items(onePage(content, fonts));
    return found.empty() ? std::string() : found.back().text;
  };
  // A gap of 2.5 (loose to tight, a little more) is under the default 0.35 of the height, over
  // 0.7 of the sampled word gap.
  EXPECT_EQ(run(5), "aabb");
  EXPECT_EQ(run(6), "aa bb");
}

TEST(CharStream, LineChangesAndCombiningMarks) {
  // Tight top more than 2 below the previous character's bottom: a new item.
  const std::string bytes = onePage("BT /F1 10 Tf 100 700 Td (AB) Tj ET");
  BoxOverride below = at(108);
  below.tightTop = 697.9f;
  below.tightBottom = 690;
  below.top = 699;
  EXPECT_EQ(texts(itemsWithBoxes(bytes, {{0, at(100)}, {1, below}})), (Texts{"A", "B"}));

  // Code 66 maps to U+0301: an accent set far left of its base stays with it, any other
  // character there is a backward jump.
  const std::string accentFont =
      "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 5 0 R >>";
  const std::string accent = onePage("BT /F1 10 Tf 100 700 Td (AB) Tj ET", accentFont,
                                     {toUnicode({{65, 0x65}, {66, 0x0301}})});
  const std::map<int, BoxOverride> left{{0, at(100)}, {1, at(60, 4)}};
  EXPECT_EQ(texts(itemsWithBoxes(accent, left)), Texts{"e\u0301"});
  const std::string plain = onePage("BT /F1 10 Tf 100 700 Td (AB) Tj ET", accentFont,
                                    {toUnicode({{65, 0x65}, {66, 0x0062}})});
  EXPECT_EQ(texts(itemsWithBoxes(plain, left)), (Texts{"e", "b"}));
}

TEST(CharStream, RightToLeftRunsMeasureGapsLeftward) {
  const pdfium::testing::FontFixture fixture = pdfium::testing::fontFixture();
  const std::vector<TextItem> found = items(fixture.pdf, {.metadata = true});
  const Texts got = texts(found);
  EXPECT_NE(std::find(got.begin(), got.end(), "\u05E9\u05DC\u05D5\u05DD"), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), "\u0633\u0644\u0627\u0645"), got.end());
}

TEST(CharStream, PunctuationFoldingAndControlLigatures) {
  // Code 67's glyph is named g1, which no glyph source can read: PDFium's U+001C stands, and the
  // control table turns it into "fi".
  const std::string font =
      "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 5 0 R "
      "/Encoding << /Type /Encoding /Differences [67 /g1] >> >>";
  const std::string bytes =
      onePage("BT /F1 12 Tf 72 700 Td (ABxCD) Tj ET", font,
              {toUnicode({{65, 0x201C}, {66, 0x2212}, {67, 0x001C}, {68, 0x201D}, {0x78, 0x78}})});
  EXPECT_EQ(texts(items(bytes)), Texts{"\"-xfi\""});
}

// pdfTeX's bitmap fonts: Type3 without ToUnicode, each glyph named "a" and its code. In the Cork
// encoding codes 0x1B to 0x1F are the ff, fi, fl, ffi and ffl ligatures, not the control table's
// letters ("fluffy" read "Thufty"); the letters are their codes. Text so decoded is sound: not
// garbled, and a font without a name is no named font gone wrong.
TEST(CharStream, CorkLigaturesOfTexBitmapFonts) {
  std::string procs;
  for (const int code : {27, 28, 29, 30, 31, 117, 121}) procs += "/a" + std::to_string(code) + " 5 0 R ";
  std::string widths;
  for (int code = 27; code <= 121; ++code) widths += "500 ";
  const std::string font =
      "/F1 << /Type /Font /Subtype /Type3 /FontBBox [0 0 500 600] /FontMatrix [0.001 0 0 0.001 0 0] "
      "/CharProcs << " + procs + ">> /Encoding << /Type /Encoding /Differences [27 /a27 /a28 /a29 /a30 /a31 "
      "117 /a117 121 /a121] >> /FirstChar 27 /LastChar 121 /Widths [" + widths + "] /Resources << >> >>";
  const std::string bytes = onePage("BT /F1 12 Tf 72 700 Td <1D751B79> Tj 0 -20 Td <1C1E1F> Tj ET", font,
                                    {"500 0 0 0 400 600 d1 0 0 400 600 re f"});
  const std::vector<TextItem> found = items(bytes);
  EXPECT_EQ(texts(found), (Texts{"fluffy", "fiffiffl"}));
  for (const TextItem& item : found) {
    EXPECT_FALSE(item.garbled) << item.text;
    EXPECT_FALSE(item.fontIsBuggy) << item.text;
  }
}

TEST(CharStream, InvisibleTextIsHiddenOnlyWhenItIsTheMinority) {
  const auto page = [](int invisible) {
    std::string content = "BT /F1 12 Tf 72 700 Td ";
    for (int i = 0; i < 10; ++i) {
      content += std::string(i < invisible ? "3" : "0") + " Tr (" + static_cast<char>('a' + i) + ") Tj ";
    }
    return onePage(content + "ET");
  };
  EXPECT_EQ(texts(items(page(9))), Texts{"abcdefghij"});
  EXPECT_EQ(texts(items(page(1))), Texts{"bcdefghij"});
}

TEST(CharStream, GarbageFontCensusNeedsTwentyCharacters) {
  // ToUnicode sends A to Z and B to private use. With a tenth of 20 characters suspicious the font
  // is judged garbage and every glyph is read from its name; with 19 the map stands for A.
  const std::string font = "/F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 5 0 R >>";
  const std::string map = toUnicode({{65, 0x5A}, {66, 0xE000}});
  const auto page = [&](int as) {
    return onePage("BT /F1 12 Tf 72 700 Td (" + std::string(static_cast<std::size_t>(as), 'A') + "BB) Tj ET", font,
                   {map});
  };
  EXPECT_EQ(texts(items(page(18))), Texts{std::string(18, 'A') + "BB"});
  EXPECT_EQ(texts(items(page(17))), Texts{std::string(17, 'Z') + "BB"});
}

TEST(CharStream, FlatBoxesAndItemsOffThePageGo) {
  const std::string bytes = onePage("BT /F1 10 Tf 100 700 Td (A) Tj 0 -100 Td (B) Tj 0 -100 Td (C) Tj ET");
  BoxOverride flat = at(100);
  flat.bottom = 700;
  flat.top = 700.4f;
  BoxOverride offLeft{-10, 598, -0.1f, 612, -10, 600, -0.1f, 610};
  BoxOverride zeroWidthAtZero{0, 498, 0, 512, 0, 500, 0, 510};
  EXPECT_EQ(texts(itemsWithBoxes(bytes, {{0, flat}, {1, offLeft}, {2, zeroWidthAtZero}})), Texts{"C"});
  BoxOverride offRight{612, 598, 620, 612, 612, 600, 620, 610};
  EXPECT_EQ(texts(itemsWithBoxes(bytes, {{1, offRight}})), (Texts{"A", "C"}));
}

TEST(CharStream, AClippedCharacterEndsTheRun) {
  const std::string bytes =
      onePage("BT /F1 12 Tf 72 700 Td (ab) Tj ET q 0 0 10 10 re W n BT /F1 12 Tf 85 700 Td (c) Tj ET Q "
              "BT /F1 12 Tf 92 700 Td (de) Tj ET");
  EXPECT_EQ(texts(items(bytes)), (Texts{"ab", "de"}));
}

TEST(CharStream, WordBoxes) {
  const std::string bytes = onePage("BT /F1 12 Tf 72 700 Td (two words) Tj ET");
  const std::vector<TextItem> found = items(bytes, {.words = true});
  ASSERT_EQ(found.size(), 1U);
  ASSERT_EQ(found[0].words.size(), 2U);
  EXPECT_EQ(found[0].words[0].text, "two");
  EXPECT_EQ(found[0].words[1].text, "words");
  EXPECT_FLOAT_EQ(found[0].words[0].x, found[0].x);
  EXPECT_GT(found[0].words[1].x, found[0].words[0].x + found[0].words[0].width);
}

// A page of 100,000 text objects, one word each, 200 to a line and 60 units apart: every object is
// an item of its own. Extraction's cost per object stays flat (the page reads in seconds).
TEST(CharStream, AHundredThousandTextObjectsAreAHundredThousandItems) {
  constexpr int kColumns = 200;
  constexpr int kRows = 500;
  std::string content;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      content += "BT /F1 4 Tf " + std::to_string(10 + 60 * column) + " " + std::to_string(3990 - 8 * row) +
                 " Td (w" + std::to_string(row * kColumns + column) + ") Tj ET\n";
    }
  }
  const std::vector<TextItem> found = runPass(onePage(content, kHelvetica, {}, "[0 0 12100 4000]"), {});
  ASSERT_EQ(found.size(), std::size_t{kRows * kColumns});
  EXPECT_EQ(found.front().text, "w0");
  EXPECT_EQ(found.back().text, "w99999");
}

TEST(CharStream, SkipTraces) {
  const zyvocr::testing::ScopedEnv env(std::map<std::string, std::optional<std::string>>{{"QUORREL_DEBUG", ""}});
  const std::string bytes = onePage("BT /F1 10 Tf 100 700 Td (AB) Tj ET");
  BoxOverride flat = at(100);
  flat.bottom = 700;
  flat.top = 700.4f;
  ::testing::internal::CaptureStderr();
  itemsWithBoxes(bytes, {{0, flat}, {1, at(110)}});
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[extract-debug] i=0 SKIP zero-height char='A' height=0.40 vp=(100.0,91.6)-(108.0,92.0)\n"),
            std::string::npos)
      << err;

  const std::string content = "BT /F1 12 Tf 72 700 Td 3 Tr (a) Tj 0 Tr (bcdefghij) Tj ET";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(texts(runPass(onePage(content), {})), Texts{"bcdefghij"});
  const std::string invisible = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(invisible.find("[extract-debug] char_count=10, skip_invisible=true\n"), std::string::npos) << invisible;
  EXPECT_NE(invisible.find("[extract-debug] i=0 SKIP invisible char='a' unicode=0x0061\n"), std::string::npos)
      << invisible;
}

TEST(CharStreamMedian, MiddleOrMeanOfTheTwoMiddlesWithoutNaNPerFont) {
  GapSamples samples;
  EXPECT_EQ(samples.median("A"), 0.0f);
  EXPECT_EQ(samples.count("A"), 0U);
  for (const float s : {3.0f, 1.0f, 2.0f}) samples.add("A", s);
  EXPECT_EQ(samples.median("A"), 2.0f);
  samples.add("A", 4.0f);
  EXPECT_EQ(samples.median("A"), 2.5f);
  for (const float s : {NAN, 5.0f, 1.0f, NAN, 3.0f}) samples.add("B", s);
  EXPECT_EQ(samples.count("B"), 3U);
  EXPECT_EQ(samples.median("B"), 3.0f);
  EXPECT_EQ(samples.median("A"), 2.5f);
  // Samples added after a question join the ones already ordered.
  for (const float s : {10.0f, 0.0f, 0.5f}) samples.add("A", s);
  EXPECT_EQ(samples.median("A"), 2.0f);
  samples.add("A", 2.5f);
  EXPECT_EQ(samples.median("A"), 2.25f);
  // The first 512 samples of a font count; later ones are ignored.
  for (int i = 0; i < 600; ++i) samples.add("C", i < 512 ? 1.0f : 9.0f);
  EXPECT_EQ(samples.count("C"), GapSamples::kMaxSamples);
  EXPECT_EQ(samples.median("C"), 1.0f);
}

TEST(CharStreamTestdata, ObjectStreamsPotatoes) {
  const std::string bytes = zyvocr::testing::readFile(zyvocr::testing::testData("qpdf/c-object-streams.pdf"));
  const auto library = pdfium::Library::init();
  const pdfium::Document document = library.load_document_from_bytes(bytes);
  for (int n = 1; n <= document.page_count(); ++n) {
    const pdfium::Page page = document.page(n - 1);
    const pdfium::Edges viewBox = page.view_box().value();
    const std::vector<TextItem> found = text_pass(page, viewBox, {}, nullptr, false, true);
    ASSERT_EQ(found.size(), 1U) << n;
    const std::string digit = std::to_string(n - 1);
    EXPECT_EQ(found[0].text, "Potato " + digit);
    EXPECT_NEAR(found[0].x, 72.0f, 1e-3f);
    EXPECT_NEAR(found[0].y, 49.32f, 1e-3f);
    EXPECT_EQ(found[0].fontName, "Helvetica");
    EXPECT_EQ(found[0].fontSize, 24.0f);
    std::vector<std::uint32_t> codes{80, 111, 116, 97, 116, 111, 32};
    for (const char d : digit) codes.push_back(static_cast<std::uint32_t>(d));
    EXPECT_EQ(found[0].charCodes, codes);
  }
}

TEST(CharStreamTestdata, Type3FontWithoutMappingIsGarbled) {
  const std::vector<TextItem> found = runPass(zyvocr::testing::readFile(zyvocr::testing::testData("ocrmypdf/type3_font_nomapping.pdf")), {});
  ASSERT_EQ(found.size(), 1U);
  EXPECT_TRUE(found[0].garbled);
}

TEST(CharStreamTestdata, TaggedHeadingsCarryBoldFontAndMcid) {
  const std::vector<TextItem> found = runPass(zyvocr::testing::readFile(zyvocr::testing::testData("ocrmypdf/tagged.pdf")), {});
  int headings = 0;
  for (const TextItem& item : found) {
    if (item.text != "Table of Contents" && item.text != "Heading") continue;
    ++headings;
    EXPECT_EQ(item.fontName, "LiberationSans-Bold") << item.text;
    EXPECT_TRUE(item.mcid) << item.text;
  }
  EXPECT_EQ(headings, 2);
}

}  // namespace
}  // namespace quorrel::extract
