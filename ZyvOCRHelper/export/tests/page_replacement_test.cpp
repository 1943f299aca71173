#include "ZyvOCRHelper/export/page_replacement.h"

#include <gtest/gtest.h>

#include "ZyvOCRHelper/protocol/helper_error.h"
#include "tests/support/fixtures.h"
#include "tests/support/source_pages_fixture.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

using testing::documentOf;
using testing::scanPage;
using testing::TestPage;
using testing::textContent;

ObservationPayload line(std::string words, double y, double x = 0.1) {
  return {std::move(words), RectPayload{x, y, 0.5, 0.04}, {}};
}

class PageDecisions : public ::testing::Test {
 protected:
  SourcePdf open(const std::string& bytes) {
    const auto path = dir_ / ("page-" + std::to_string(files_++) + ".pdf");
    zyvocr::testing::writeFile(path, bytes);
    return SourcePdf::open(path);
  }
  // A document record for one page with its lines; `texts` overrides the page text.
  static ExportDocumentPayload documentFor(const std::vector<ObservationPayload>& lines,
                                           std::optional<std::string> pageText = std::nullopt) {
    ExportDocumentPayload document;
    document.kind = "pdf";
    document.observations = {lines};
    if (pageText) document.texts = {*pageText};
    return document;
  }
  std::string decided(const ExportDocumentPayload& document, const SourcePdf& source, std::int64_t page = 0) {
    const auto decision = replacementForPage(document, source, page, SettingsPayload{});
    if (!decision) return "unchanged";
    static const char* names[] = {"scan", "rasterizedScan", "repairedTextLayer", "preservedContent"};
    return std::string(names[static_cast<int>(decision->kind.kind())]) + " " +
           std::to_string(decision->observations.size());
  }
  zyvocr::testing::ScratchDir dir_;
  int files_ = 0;
};

TEST_F(PageDecisions, FollowTheOrderOfTheTests) {
  const ObservationPayload hello = line("Hello world", 0.8);
  struct Case {
    const char* what;
    TestPage page;
    std::vector<ObservationPayload> lines;
    std::optional<std::string> pageText;
    bool trusted;
    bool visual;
    std::string expected;
  };
  const Case cases[] = {
      {"scan already saying the same", scanPage(textContent("Hello world", 72, 700, 3)), {hello}, {}, false, false, "unchanged"},
      {"the same, trusted and covered", scanPage(textContent("Hello world", 72, 700, 3)), {hello}, {}, true, false, "scan 1"},
      {"the same, trusted, not covered", scanPage(textContent("Hello world", 72, 700, 3)), {line("Hello", 0.8)},
       "Hello world", true, false, "unchanged"},
      // Recognition finding nothing does not outweigh a sound layer of the page's own.
      {"scan with its own text, nothing exported", scanPage(textContent("Old words", 72, 700, 3)), {}, "", false, false,
       "unchanged"},
      {"scan without text, nothing exported", scanPage(), {}, "", false, false, "unchanged"},
      {"vector page without text", {"0 0 1 rg 100 100 200 200 re f", "", {}, {}}, {hello, line("Second", 0.5)}, {},
       false, false, "preservedContent 2"},
      {"text that is wrong, not visual", {textContent("Wrong words", 72, 700), "", {}, {}}, {hello}, {}, false, false,
       "unchanged"},
      // Recognition that reads a sound layer otherwise is taken to misread it.
      {"sound text read otherwise, visual", {textContent("Wrong words", 72, 700), "", {}, {}}, {hello}, {}, false, true,
       "unchanged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto document = documentFor(c.lines, c.pageText);
    document.trustedObservationTextSubsequences = std::vector<bool>{c.trusted};
    document.visualOcrPages = std::vector<bool>{c.visual};
    EXPECT_EQ(decided(document, open(documentOf({c.page}))), c.expected);
  }
}

const char* const kStructureMessage =
    "Page 1 needs a new searchable text layer, but its PDF structure cannot be safely preserved. In Settings → "
    "Advanced → PDF export, enable ‘Flatten source PDF pages before adding OCR text’. This creates a static copy and "
    "replaces the text layer on every page. Enable ‘Compress images in PDF exports’ to reduce the size of rebuilt "
    "pages.";

TEST_F(PageDecisions, StructureGatesNameTheWayOut) {
  const std::vector<ObservationPayload> lines{line("Hello world", 0.8)};
  auto visual = documentFor(lines);
  visual.visualOcrPages = std::vector<bool>{true};
  // A UserUnit page without text, recognised from its image: an empty layer needs repair. Not
  // marked as recognised from its image, it needs the text all the same: it used to be left
  // without it, and the export reported success.
  const auto userUnit = open(documentOf({{"0 0 1 rg 100 100 200 200 re f", "/UserUnit 2", {}, {}}}));
  EXPECT_EQ(zyvocr::testing::errorOf([&] { replacementForPage(visual, userUnit, 0, SettingsPayload{}); }),
            kStructureMessage);
  EXPECT_EQ(zyvocr::testing::errorOf([&] { replacementForPage(documentFor(lines), userUnit, 0, SettingsPayload{}); }),
            kStructureMessage);

  // A page without text but with an annotation: Outlines forbid a rebuilt page, Perms do not; for
  // an incremental update it is the other way round.
  const TestPage annotated{"0 0 1 rg 100 100 200 200 re f", "", {}, {"<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] >>"}};
  const auto plain = documentFor(lines);
  const auto outlines = open(documentOf({annotated}, "/Outlines << /Count 0 >>"));
  EXPECT_EQ(zyvocr::testing::errorOf([&] { replacementForPage(plain, outlines, 0, SettingsPayload{}); }),
            kStructureMessage);
  EXPECT_TRUE(pageAllowsIncrementalTextReplacement(*outlines.page(0)));
  const auto perms = open(documentOf({annotated}, "/Perms << >>"));
  EXPECT_EQ(decided(plain, perms), "preservedContent 1");
  EXPECT_FALSE(pageAllowsIncrementalTextReplacement(*perms.page(0)));
  const TestPage form{"", "", {}, {"<< /Type /Annot /Subtype /Widget /Rect [0 0 9 9] >>"}};
  EXPECT_FALSE(pageAllowsIncrementalTextReplacement(*open(documentOf({form})).page(0)));

  // No lines to export never fails.
  EXPECT_FALSE(sourceTextRepairForPage(plain, *outlines.page(0), 0, {}));
}

TEST_F(PageDecisions, OnlyGarbledOrEditedTextIsRebuilt) {
  const std::vector<ObservationPayload> lines{line("Hello world", 0.8)};
  // A layer the parser finds garbled (a Type 3 font without Unicode mapping) is rebuilt.
  auto visual = documentFor(lines);
  visual.visualOcrPages = std::vector<bool>{true};
  const SourcePdf garbled = SourcePdf::open(zyvocr::testing::testData("ocrmypdf/type3_font_nomapping.pdf"));
  EXPECT_EQ(decided(visual, garbled), "repairedTextLayer 1");

  // Edited text replaces a page whose own layer is sound and, to the recognition, right.
  const auto potato = open(documentOf({{textContent("Potato", 72, 700), "", {}, {}}}));
  auto edited = documentFor({line("Potato", 0.8)}, "Tomato");
  EXPECT_EQ(decided(edited, potato), "unchanged");
  edited.textEditedPages = std::vector<bool>{true};
  const auto decision = replacementForPage(edited, potato, 0, SettingsPayload{});
  ASSERT_TRUE(decision);
  EXPECT_EQ(decision->kind.kind(), PdfPageReplacement::Kind::repairedTextLayer);
  ASSERT_EQ(decision->observations.size(), 1u);
  EXPECT_EQ(decision->observations[0].text, "Tomato");

  // A sound layer in a tagged document whose recognition disagrees stays as it is, tags and all.
  const SourcePdf tagged = SourcePdf::open(zyvocr::testing::testData("ocrmypdf/tagged.pdf"));
  auto misread = documentFor({line("Contents . . . . . 1 ,,, . 2", 0.8)});
  misread.visualOcrPages = std::vector<bool>{true};
  EXPECT_EQ(decided(misread, tagged), "unchanged");
}

TEST_F(PageDecisions, AnIncompleteLayerKeepsItsContentAndGetsTheMissingLines) {
  // "Alpha beta" sits at (72, 700) on the page; the recognised page has two more lines.
  const auto source = open(documentOf({{textContent("Alpha beta", 72, 700), "", {}, {}}}));
  const ObservationPayload present{"Alpha beta", RectPayload{72.0 / 612, 695.0 / 792, 120.0 / 612, 30.0 / 792}, {}};
  auto document = documentFor({present, line("Gamma delta", 0.5), line("Epsilon zeta", 0.3)});
  document.visualOcrPages = std::vector<bool>{true};
  const auto decision = replacementForPage(document, source, 0, SettingsPayload{});
  ASSERT_TRUE(decision);
  EXPECT_EQ(decision->kind.kind(), PdfPageReplacement::Kind::preservedContent);
  ASSERT_EQ(decision->observations.size(), 2u);
  EXPECT_EQ(decision->observations[0].text, "Gamma delta");
  EXPECT_EQ(decision->observations[1].text, "Epsilon zeta");
}

TEST_F(PageDecisions, MissingLinesAreLookedForUnderTheTurnedBox) {
  // On the page "Alpha beta" spans about x 72…190, y 695…720. Turned a quarter clockwise the
  // displayed page is 792 × 612 and (x, y) shows at (y, 612 - x).
  const auto source = open(documentOf({{textContent("Alpha beta", 72, 700), "", {}, {}}}));
  const auto page = source.page(0)->page;
  const ObservationPayload turned{"Alpha beta", RectPayload{693.0 / 792, 420.0 / 612, 30.0 / 792, 122.0 / 612}, {}};
  const ObservationPayload elsewhere{"Alpha beta", RectPayload{0.1, 0.1, 0.2, 0.05}, {}};
  const ObservationPayload absent{"Gamma", RectPayload{693.0 / 792, 420.0 / 612, 30.0 / 792, 122.0 / 612}, {}};
  const auto missing = observationsMissingFromSource({turned, elsewhere, absent}, page, 90);
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_EQ(missing[0], elsewhere);
  EXPECT_EQ(missing[1], absent);
  // Unturned, the same box is somewhere else.
  EXPECT_EQ(observationsMissingFromSource({turned}, page, 0).size(), 1u);
}

TEST_F(PageDecisions, APageTooLargeToRasterIsRefused) {
  auto document = documentFor({line("Hello world", 0.8)});
  document.visualOcrPages = std::vector<bool>{true};
  // 10^200 points a side: its raster cannot even be sized.
  const std::string huge = "1" + std::string(200, '0') + ".0";
  const auto hugePage = open(documentOf({{textContent("Wrong words", 72, 700), "", {}, {}, "[0 0 " + huge + " " + huge + "]"}}));
  EXPECT_EQ(zyvocr::testing::errorOf([&] { replacementForPage(document, hugePage, 0, SettingsPayload{}); }),
            "Page 1 is too large to rebuild its invalid text layer safely.");
}

}  // namespace
}  // namespace zyvocr
