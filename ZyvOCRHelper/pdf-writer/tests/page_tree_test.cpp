/*
 * Checks which PDFs ZyvOCRPdfIncrementalDocument opens and what it then reports about their pages,
 * contents and font maps. Each test assembles a file object by object, PageTree::open writes it to
 * a scratch folder and opens it, and a null document means the file was refused. The tree and
 * fontDocument helpers give a skeleton that table rows then change, often by writing an object
 * number again, so the tests count on the later definition being the one read. Box and content
 * lookups come after a successful open and report unsuitable pages by throwing Failure.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ZyvOCRHelper/pdf-writer/incremental_document.h"
#include "ZyvOCRHelper/pdf-writer/tests/pdf_fixture.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

using pdf_writer::testing::deflate;
using pdf_writer::testing::PdfFixtureBuilder;
using pdf_writer::testing::textDocument;
using ZyvOCRPdfSyntax::Failure;
using ZyvOCRPdfSyntax::Reference;
using ZyvOCRPdfSyntax::serialize;
using Document = ZyvOCRPdfIncrementalDocument;

class PageTree : public ::testing::Test {
 protected:
  // The flag picks the entry point: open also requires repairable fonts, openOverlaying does not.
  // Both return null for a refused file.
  std::unique_ptr<Document> open(const PdfFixtureBuilder& builder, bool fontMaps = false) {
    // The counter gives each file in a test its own name, so opening a second document never
    // overwrites the file behind the first.
    const auto path = scratch_ / ("in" + std::to_string(++count_) + ".pdf");
    zyvocr::testing::writeFile(path, builder.build());
    return fontMaps ? Document::open(path) : Document::openOverlaying(path);
  }
  zyvocr::testing::ScratchDir scratch_;
  int count_ = 0;
};

// A single-page document whose page tree and page dictionaries are given as text. Objects 1 to 3
// are the catalog, the root node and the first page; 9 is an empty content stream.
PdfFixtureBuilder tree(const std::string& root, const std::string& page) {
  PdfFixtureBuilder builder;
  builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  builder.object(2, root);
  builder.object(3, page);
  builder.stream(9, "", "q Q");
  return builder;
}

// Guards the page-tree walk: every page once, in order, with what it inherits; every malformed or
// ambiguous tree refused.
TEST_F(PageTree, WalksTheTreeStrictly) {
  // This page has no MediaBox and still opens, as the rows expecting success show. A box is only
  // demanded later by zeroOriginMediaBox.
  const std::string page = "<< /Type /Page /Parent 2 0 R /Resources << >> /Contents 9 0 R >>";
  // Each row applies one change to a file that would open. The rows expecting success matter as
  // much as the others: without them a reader that refuses everything would pass.
  const struct {
    std::string name;
    std::function<void(PdfFixtureBuilder&)> change;
    bool opens;
  } cases[] = {
      {"kid listed twice", [](PdfFixtureBuilder& b) { b.object(2, "<< /Type /Pages /Kids [3 0 R 3 0 R] >>"); }, false},
      {"cycle", [](PdfFixtureBuilder& b) { b.object(2, "<< /Type /Pages /Kids [2 0 R] >>"); }, false},
      {"empty inner Kids",
       [](PdfFixtureBuilder& b) {
         // Page 3 stays valid beside the empty node, so the refusal comes from the empty Kids and
         // not from a document without pages.
         b.object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>").object(4, "<< /Type /Pages /Kids [] >>");
       },
       false},
      {"Count of billions", [](PdfFixtureBuilder& b) { b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 2147483647 >>"); },
       false},
      {"negative Count", [](PdfFixtureBuilder& b) { b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count -5 >>"); }, false},
      {"Count past 32 bits", [](PdfFixtureBuilder& b) { b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 9999999999 >>"); },
       false},
      {"inner Count short of its pages",
       [](PdfFixtureBuilder& b) {
         // The root's Count of 2 is right, for pages 3 and 5, while the inner node claims 1.
         // Checking only the total at the root would let this file through.
         b.object(2, "<< /Type /Pages /Kids [4 0 R] /Count 2 >>").object(4, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 5 0 R] /Count 1 >>");
         b.object(5, "<< /Type /Page /Parent 4 0 R /Resources << >> >>");
       },
       false},
      {"Counts that add up",
       [](PdfFixtureBuilder& b) {
         // Count may be a reference, here to an object holding 2. Page 3 still names object 2 as
         // its Parent although it now hangs under node 4, and the file must open, so Parent is not
         // held against the actual tree.
         b.object(2, "<< /Type /Pages /Kids [4 0 R] /Count 6 0 R >>").object(6, "2");
         b.object(4, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 5 0 R] /Count 2 >>");
         b.object(5, "<< /Type /Page /Parent 4 0 R /Resources << >> >>");
       },
       true},
      {"catalog's Pages is a page",
       [](PdfFixtureBuilder& b) { b.object(2, "<< /Type /Page /Resources << >> /Contents 9 0 R >>"); }, false},
      {"Kids through a reference",
       [](PdfFixtureBuilder& b) { b.object(2, "<< /Type /Pages /Kids 4 0 R >>").object(4, "[3 0 R]"); }, true},
      {"Kids direct kid", [](PdfFixtureBuilder& b) { b.object(2, "<< /Type /Pages /Kids [<< /Type /Page >>] >>"); }, false},
      {"node without Type", [](PdfFixtureBuilder& b) { b.object(2, "<< /Kids [3 0 R] >>"); }, false},
      {"page without resources anywhere",
       [](PdfFixtureBuilder& b) { b.object(3, "<< /Type /Page /Parent 2 0 R /Contents 9 0 R >>"); }, false},
      {"Form without Resources",
       [](PdfFixtureBuilder& b) {
         // The Form behind X has a box and content but no Resources of its own; the page's
         // resources are not accepted in their place.
         b.object(3, "<< /Type /Page /Resources << /XObject << /X 5 0 R >> >> >>");
         b.stream(5, "/Subtype /Form /BBox [0 0 1 1]", "q Q");
       },
       false},
      {"XObject without Subtype",
       [](PdfFixtureBuilder& b) {
         b.object(3, "<< /Type /Page /Resources << /XObject << /X 5 0 R >> >> >>");
         b.stream(5, "/Type /XObject", "q Q");
       },
       false},
      {"XObject that is no stream",
       [](PdfFixtureBuilder& b) {
         b.object(3, "<< /Type /Page /Resources << /XObject << /X 5 0 R >> >> >>");
         b.object(5, "<< /Subtype /Image >>");
       },
       false},
      {"Image is not opened",
       [](PdfFixtureBuilder& b) {
         b.object(3, "<< /Type /Page /Resources << /XObject << /X 5 0 R >> >> >>");
         // The image's Resources points to object 77, which this file does not define, and its
         // data is a stray byte. The file can only open if the walk stops at the Subtype and looks
         // no further into images.
         b.stream(5, "/Subtype /Image /Resources 77 0 R", "\xFF");
       },
       true},
      {"PostScript XObject",
       [](PdfFixtureBuilder& b) {
         b.object(3, "<< /Type /Page /Resources << /XObject << /X 5 0 R >> >> >>");
         b.stream(5, "/Subtype /PS", "x");
       },
       false},
      {"font written directly",
       [](PdfFixtureBuilder& b) { b.object(3, "<< /Type /Page /Resources << /Font << /F << /Type /Font >> >> >> >>"); },
       false},
      {"font that is a stream",
       [](PdfFixtureBuilder& b) {
         b.object(3, "<< /Type /Page /Resources << /Font << /F 5 0 R >> >> >>");
         b.stream(5, "/Type /Font", "x");
       },
       false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // A fresh builder for each row keeps one row's change out of the next. The root has no Count,
    // so a missing Count is accepted and only a wrong one is refused.
    PdfFixtureBuilder builder = tree("<< /Type /Pages /Kids [3 0 R] >>", page);
    row.change(builder);
    EXPECT_EQ(open(builder) != nullptr, row.opens);
  }
}

// Guards inheritance: the nearest ancestor's resources and boxes, exactly as written there.
TEST_F(PageTree, PagesInheritFromTheNearestAncestor) {
  // Kids lists node 4 before page 3, so page 5 must come first although its number is higher. Node
  // 4 replaces the root's Resources and MediaBox but says nothing of Rotate.
  PdfFixtureBuilder builder = tree(
      "<< /Type /Pages /Kids [4 0 R 3 0 R] /Resources 6 0 R /MediaBox [0 0 500 400] /Rotate 0 >>",
      "<< /Type /Page /Parent 2 0 R /CropBox [0 0 500 400] /Contents 9 0 R >>");
  builder.object(4, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R] /Resources << /Font << >> >> /MediaBox [0 0 1 1] >>");
  builder.object(5, "<< /Type /Page /Parent 4 0 R /Rotate 90 >>");
  builder.object(6, "<< /ProcSet [/PDF] >>");
  const auto document = open(builder);
  ASSERT_NE(document, nullptr);
  ASSERT_EQ(document->pages().size(), 2u);
  const auto& first = document->pages()[0];
  const auto& second = document->pages()[1];
  EXPECT_EQ(first.reference, (Reference{5, 0}));
  // The empty Font dictionary of node 4 hides the root's resources completely; the two levels are
  // not merged.
  EXPECT_EQ(serialize(first.resources), "<< /Font << >> >>");
  // MediaBox comes from node 4 and Rotate from the page itself, whose 90 wins over the root's 0.
  EXPECT_EQ(serialize(ZyvOCRPdfSyntax::Value::makeDictionary(first.attributes)),
            "<< /MediaBox [0 0 1 1 ] /Rotate 90 >>");
  EXPECT_EQ(second.reference, (Reference{3, 0}));
  // An inherited reference is handed on as a reference, not replaced by the dictionary it points
  // to.
  EXPECT_EQ(serialize(second.resources), "6 0 R");
  EXPECT_EQ(serialize(ZyvOCRPdfSyntax::Value::makeDictionary(second.attributes)),
            "<< /CropBox [0 0 500 400 ] /MediaBox [0 0 500 400 ] /Rotate 0 >>");
  // properties holds just what the page's own dictionary says, while attributes also includes
  // inherited entries. MediaBox is therefore in attributes but not here.
  EXPECT_EQ(first.properties.count("Rotate"), 1u);
  EXPECT_EQ(first.properties.count("MediaBox"), 0u);
}

// Guards the bound on Form nesting: 31 levels below the page are walked, a 32nd is refused.
TEST_F(PageTree, BoundsFormNesting) {
  for (const int levels : {31, 32}) {
    SCOPED_TRACE(levels);
    PdfFixtureBuilder builder = tree("<< /Type /Pages /Kids [3 0 R] >>",
                                     "<< /Type /Page /Resources << /XObject << /X 10 0 R >> >> >>");
    // The Forms are numbered from 10, and each names the next in its Resources; the last has an
    // empty dictionary, which ends the chain. Their content never draws the inner Form, so the
    // nesting that counts is that of the resources.
    for (int level = 0; level < levels; ++level) {
      const int number = 10 + level;
      const std::string inner =
          level + 1 < levels ? "<< /XObject << /X " + std::to_string(number + 1) + " 0 R >> >>" : "<< >>";
      builder.stream(number, "/Subtype /Form /Resources " + inner, "q Q");
    }
    EXPECT_EQ(open(builder) != nullptr, levels == 31);
  }
}

// Guards the bound on page-tree depth: a page 63 nodes below the root is read, one 64 below is
// refused, and so is a tree 25,000 levels deep (one kid per level, the shape that once overflowed
// the stack), at once.
TEST_F(PageTree, BoundsPageTreeDepth) {
  // The number is the count of Pages nodes above the page. With 63, the nodes are objects 10 to 72
  // and the page is object 73, 63 steps below the root.
  for (const int levels : {63, 64, 25'000}) {
    SCOPED_TRACE(levels);
    PdfFixtureBuilder builder;
    builder.object(1, "<< /Type /Catalog /Pages 10 0 R >>");
    for (int level = 0; level < levels; ++level) {
      const int number = 10 + level;
      // Every Count is correct for its one page, so depth is the sole reason a row can be refused.
      builder.object(number, "<< /Type /Pages /Kids [" + std::to_string(number + 1) + " 0 R] /Count 1 >>");
    }
    builder.object(10 + levels, "<< /Type /Page /Resources << >> >>");
    EXPECT_EQ(open(builder) != nullptr, levels == 63);
  }
}

// Guards the geometry test the writer depends on before it draws over a page.
TEST_F(PageTree, MediaBoxMustHaveZeroOrigin) {
  // A row without a box expects Failure. A CropBox must be written just like the MediaBox: 612.0
  // against 612 is refused although the numbers are equal. Rotate passes as 0 but not as 0.0, and
  // a side of 100000 is refused while 99999.99 passes.
  const struct {
    std::string pageEntries;
    std::optional<std::array<double, 4>> box;
  } cases[] = {
      {"/MediaBox [0 0 612 792]", std::array<double, 4>{0, 0, 612, 792}},
      {"/MediaBox [0 0 612.5 792.]", std::array<double, 4>{0, 0, 612.5, 792}},
      {"/MediaBox [0.0 -0.0 612 792]", std::array<double, 4>{0, 0, 612, 792}},
      {"/MediaBox 8 0 R", std::array<double, 4>{0, 0, 300, 200}},
      {"/MediaBox [0 0 612 792] /CropBox [0 0 612 792]", std::array<double, 4>{0, 0, 612, 792}},
      {"/MediaBox [0 0 612 792] /CropBox 8 0 R", std::nullopt},
      {"/MediaBox [0 0 612.0 792] /CropBox [0 0 612 792]", std::nullopt},
      {"/MediaBox [10 0 612 792]", std::nullopt},
      {"/MediaBox [0 0 612 792] /Rotate 90", std::nullopt},
      {"/MediaBox [0 0 612 792] /Rotate 0", std::array<double, 4>{0, 0, 612, 792}},
      {"/MediaBox [0 0 612 792] /Rotate 0.0", std::nullopt},
      {"/MediaBox [0 0 612 792] /UserUnit 2", std::nullopt},
      {"/MediaBox [0 0 100000 792]", std::nullopt},
      {"/MediaBox [0 0 99999.99 792]", std::array<double, 4>{0, 0, 99999.99, 792}},
      {"/MediaBox [0 0 0 792]", std::nullopt},
      {"/MediaBox [0 0 612]", std::nullopt},
      {"/MediaBox [0 0 /W 792]", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.pageEntries);
    // The root gives no box to inherit, so the row with empty entries really has no MediaBox.
    PdfFixtureBuilder builder =
        tree("<< /Type /Pages /Kids [3 0 R] >>", "<< /Type /Page /Resources << >> " + row.pageEntries + " >>");
    builder.object(8, "[0 0 300 200]");
    const auto document = open(builder);
    // Every row must open, even those with an unusable box: the geometry is judged only when asked
    // for, so such a page does not cost the whole document.
    ASSERT_NE(document, nullptr);
    if (row.box) {
      EXPECT_EQ(document->zeroOriginMediaBox(document->pages()[0]), *row.box);
    } else {
      EXPECT_THROW(document->zeroOriginMediaBox(document->pages()[0]), Failure);
    }
  }
}

TEST_F(PageTree, ContentStreamsInDrawingOrder) {
  // An empty list and no value mean different things: a missing, null or empty Contents is a page
  // without streams, while no value means the lookup must throw.
  const struct {
    std::string contents;
    std::optional<std::vector<Reference>> expected;
  } cases[] = {
      {"/Contents [9 0 R 10 0 R]", std::vector<Reference>{{9, 0}, {10, 0}}},
      {"/Contents 9 0 R", std::vector<Reference>{{9, 0}}},
      {"/Contents 11 0 R", std::vector<Reference>{{10, 0}, {9, 0}}},
      {"/Contents null", std::vector<Reference>{}},
      {"", std::vector<Reference>{}},
      {"/Contents []", std::vector<Reference>{}},
      {"/Contents 12 0 R", std::nullopt},
      {"/Contents [9 0 R 12 0 R]", std::nullopt},
      {"/Contents (q Q)", std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.contents);
    PdfFixtureBuilder builder =
        tree("<< /Type /Pages /Kids [3 0 R] >>", "<< /Type /Page /Resources << >> " + row.contents + " >>");
    // Object 11 lists stream 10 before stream 9, so a result sorted by object number would fail.
    // Object 12 has a Length but is a plain dictionary, and must be refused alone as well as
    // inside an array.
    builder.stream(10, "", "0 g").object(11, "[10 0 R 9 0 R]").object(12, "<< /Length 3 >>");
    const auto document = open(builder);
    ASSERT_NE(document, nullptr);
    if (row.expected) {
      EXPECT_EQ(document->contentReferences(document->pages()[0]), *row.expected);
    } else {
      EXPECT_THROW(document->contentReferences(document->pages()[0]), Failure);
    }
  }
}

// A page per font set: each page's Font resources are given as text. Type0 fonts are added with
// addType0Font.
PdfFixtureBuilder fontDocument(const std::vector<std::string>& pageFonts) {
  PdfFixtureBuilder builder;
  builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Page i is object 3 + i, so fonts need numbers beyond the last page. The tests start them at 20
  // and space them by 10, as one font takes up to five numbers.
  for (std::size_t index = 0; index < pageFonts.size(); ++index) kids += std::to_string(3 + index) + " 0 R ";
  builder.object(2, "<< /Type /Pages /Kids [" + kids + "] >>");
  for (std::size_t index = 0; index < pageFonts.size(); ++index) {
    builder.object(static_cast<std::int64_t>(3 + index),
                   "<< /Type /Page /MediaBox [0 0 100 100] /Resources << /Font << " + pageFonts[index] + " >> >> >>");
  }
  return builder;
}

// Objects n (Type0 font), n+1 (descendant), n+2 (descriptor), n+3 (program) and, unless the font
// shares another's map, n+4 (ToUnicode).
void addType0Font(PdfFixtureBuilder& builder, std::int64_t n, const std::string& program,
                  const std::string& descendantExtra = "", std::optional<std::int64_t> sharedMap = std::nullopt) {
  // With a shared map the font points to that object and n+4 is never written: font 30 sharing map
  // 24 leaves object 34 undefined.
  const std::int64_t map = sharedMap.value_or(n + 4);
  builder.object(n, "<< /Type /Font /Subtype /Type0 /BaseFont /F /Encoding /Identity-H /DescendantFonts [" +
                        std::to_string(n + 1) + " 0 R] /ToUnicode " + std::to_string(map) + " 0 R >>");
  builder.object(n + 1, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /F /FontDescriptor " +
                            std::to_string(n + 2) + " 0 R " + descendantExtra + " >>");
  builder.object(n + 2, "<< /Type /FontDescriptor /FontName /F /FontFile2 " + std::to_string(n + 3) + " 0 R >>");
  builder.stream(n + 3, "/Filter /FlateDecode", deflate(program));
  // The map is plain words, not a real CMap. The collection must hand it over as it is, and the
  // number in it tells which font it came from.
  if (!sharedMap) builder.stream(n + 4, "", "map of " + std::to_string(n));
}

// Guards font-map collection: repair is offered only when every font qualifies, and each map is
// collected once with its decoded program, in object-number order.
TEST_F(PageTree, CollectsFontMapsOnlyWhenEveryFontQualifies) {
  {
    SCOPED_TRACE("qualifying fonts, pages in reverse map order");
    // The first page leads to map 34 before the second leads to 24, and font 30 is met twice. The
    // expected result is two maps, 24 then 34, so neither page order nor repeated use may show.
    PdfFixtureBuilder builder = fontDocument({"/A 30 0 R", "/B 20 0 R /C 30 0 R"});
    // An explicit Identity map qualifies like an absent one, which font 20 covers.
    addType0Font(builder, 30, "program 30", "/CIDToGIDMap /Identity");
    addType0Font(builder, 20, "program 20");
    const auto document = open(builder, true);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->fontMaps().size(), 2u);
    EXPECT_EQ(document->fontMaps()[0].objectNumber, 24);
    // The program was stored compressed, so equality with the plain text proves that fontData is
    // already decoded.
    EXPECT_EQ(*document->fontMaps()[0].fontData, "program 20");
    EXPECT_EQ(document->fontMaps()[0].unicodeMap, "map of 20");
    EXPECT_EQ(document->fontMaps()[1].objectNumber, 34);
    EXPECT_EQ(document->mapDictionaries().count(34), 1u);
  }
  {
    SCOPED_TRACE("two fonts sharing one map and one program");
    PdfFixtureBuilder builder = fontDocument({"/A 20 0 R /B 30 0 R"});
    addType0Font(builder, 20, "same");
    // Font 30 has its own program object, 33, with the same bytes as object 23. Sharing a map is
    // accepted when the programs have equal content, not only when they are one object.
    addType0Font(builder, 30, "same", "", 24);
    const auto document = open(builder, true);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->fontMaps().size(), 1u);
  }
  const struct {
    std::string name;
    std::function<void(PdfFixtureBuilder&)> fonts;
  } refused[] = {
      {"shared map, different programs",
       [](PdfFixtureBuilder& b) {
         // One map would have to be corrected from two programs, which may give the same glyph
         // different characters, so the pair is refused.
         addType0Font(b, 20, "one");
         addType0Font(b, 30, "two", "", 24);
       }},
      {"CIDToGIDMap stream",
       [](PdfFixtureBuilder& b) {
         addType0Font(b, 20, "one", "/CIDToGIDMap 40 0 R");
         addType0Font(b, 30, "two");
         b.stream(40, "", "\x00\x01");
       }},
      {"one simple TrueType font among Type0 fonts",
       [](PdfFixtureBuilder& b) {
         addType0Font(b, 20, "one");
         // This font points to the existing map 24, so its Subtype is what disqualifies it, not a
         // missing map.
         b.object(30, "<< /Type /Font /Subtype /TrueType /BaseFont /T /ToUnicode 24 0 R >>");
       }},
      {"font without ToUnicode",
       [](PdfFixtureBuilder& b) {
         addType0Font(b, 20, "one");
         // The descendant 21 is a good one borrowed from font 20, which leaves the absent
         // ToUnicode as the only difference.
         b.object(30, "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [21 0 R] >>");
       }},
      {"two descendants",
       [](PdfFixtureBuilder& b) {
         addType0Font(b, 20, "one");
         addType0Font(b, 30, "two");
         // Replaces the Type0 dictionary just written for font 30. Both descendants exist and
         // qualify, so only their number is wrong.
         b.object(30, "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [31 0 R 21 0 R] "
                      "/ToUnicode 34 0 R >>");
       }},
      {"program that does not inflate",
       [](PdfFixtureBuilder& b) {
         addType0Font(b, 20, "one");
         addType0Font(b, 30, "two");
         // Object 33 is the program of font 30; its new bytes claim to be Flate data but cannot be
         // decoded.
         b.stream(33, "/Filter /FlateDecode", "not flate");
       }},
  };
  for (const auto& row : refused) {
    SCOPED_TRACE(row.name);
    PdfFixtureBuilder builder = fontDocument({"/A 20 0 R /B 30 0 R"});
    row.fonts(builder);
    EXPECT_EQ(open(builder, true), nullptr);
    // The same file must open for overlaying. This shows that the refusal above comes from the
    // fonts and not from a file that is malformed in some other way.
    EXPECT_NE(open(builder, false), nullptr) << "overlaying does not depend on fonts";
  }
  EXPECT_EQ(open(textDocument(1), true), nullptr) << "no Type0 font: nothing to repair";
  // The page does have a Font dictionary, but an empty one. Every font qualifies only in the
  // trivial sense, and that must not count as repairable.
  EXPECT_EQ(open(fontDocument({""}), true), nullptr) << "no fonts at all";
}

}  // namespace
}  // namespace zyvocr
