// The OCR triage of a page over a fake set of PDFium answers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorrel/ocr_merge/page_complexity.h"

namespace quorrel::ocr_merge {
namespace {

using R = ComplexityReason;

class FakePage : public PageFacts {
 public:
  std::vector<types::Rect> images;
  std::vector<types::Rect> darkFills;
  bool annotationText = false;
  std::optional<std::vector<TextCharFact>> chars;  // none: the text page cannot be built
  float pdfWidth = 612;
  float pdfHeight = 792;
  std::vector<PageObjectFact> pageObjects;
  mutable int fillQueries = 0;

  std::vector<types::Rect> image_bounds(float minSide) const override {
    EXPECT_EQ(minSide, 25.0f);
    return images;
  }
  std::vector<types::Rect> filled_path_bounds(float minSide, float maxPageFraction) const override {
    EXPECT_EQ(minSide, 3.0f);
    EXPECT_EQ(maxPageFraction, 0.9f);
    ++fillQueries;
    return darkFills;
  }
  bool has_annotation_text() const override { return annotationText; }
  std::optional<std::vector<TextCharFact>> text_chars() const override { return chars; }
  float width() const override { return pdfWidth; }
  float height() const override { return pdfHeight; }
  std::vector<PageObjectFact> objects() const override { return pageObjects; }
};

types::TextItem textItem(std::string text, float x, float y, float width, float height) {
  types::TextItem item;
  item.text = std::move(text);
  item.x = x;
  item.y = y;
  item.width = width;
  item.height = height;
  return item;
}

// `bytes` of ordinary text in one small item.
types::TextItem words(std::size_t bytes, float width = 10, float height = 10) {
  std::string text;
  while (text.size() < bytes) text += "note ";
  text.resize(bytes);
  return textItem(text, 50, 50, width, height);
}

PageComplexityStats triage(const std::vector<types::TextItem>& items, const FakePage& facts, float width = 612,
                           float height = 792) {
  return calculate_page_complexity(PageText{7, width, height, items}, facts);
}

PageObjectFact object(pdfium::PageObjectKind kind, pdfium::Edges bounds = {0, 10, 10, 0}) { return {kind, bounds}; }

TEST(PageComplexity, EmptyAndScannedPages) {
  FakePage empty;
  const PageComplexityStats none = triage({}, empty);
  EXPECT_EQ(none.pageNumber, 7u);
  EXPECT_EQ(none.textLength, 0u);
  EXPECT_EQ(none.reasons, std::vector{R::NoText});
  EXPECT_TRUE(none.needsOcr);
  EXPECT_FALSE(none.uncoveredVectorArea);

  FakePage scan;
  scan.images = {{6, 6, 600, 780}};
  const PageComplexityStats scanned = triage({}, scan);
  EXPECT_EQ(scanned.reasons, std::vector{R::Scanned});
  EXPECT_TRUE(scanned.fullPageImage);
  EXPECT_FALSE(scanned.hasSubstantialImages);
  EXPECT_EQ(scanned.imageBlockCount, 0u);
  EXPECT_EQ(scanned.imageCoverage, 0.0f);

  // Exactly 90 % of the width is not full-page: the image becomes an image block.
  FakePage ninety;
  ninety.images = {{0, 0, 0.9f * 612, 780}};
  const PageComplexityStats block = triage({}, ninety);
  EXPECT_FALSE(block.fullPageImage);
  EXPECT_EQ(block.reasons, (std::vector{R::NoText, R::EmbeddedImages}));
  EXPECT_TRUE(block.hasSubstantialImages);
  EXPECT_FLOAT_EQ(block.imageCoverage, 0.9f * 612 * 780 / (612 * 792));
}

TEST(PageComplexity, ImageCoverage) {
  FakePage page;
  page.images = {{0, 0, 100, 100}, {0, 0, -5, 100}, {0, 0, 200, 300}};
  const PageComplexityStats stats = triage({words(2000)}, page, 400, 400);
  EXPECT_EQ(stats.imageBlockCount, 3u);
  EXPECT_FLOAT_EQ(stats.imageCoverage, 70000.0f / 160000.0f);
  EXPECT_FLOAT_EQ(stats.largestImageCoverage, 60000.0f / 160000.0f);
  EXPECT_EQ(stats.reasons, std::vector{R::EmbeddedImages});

  FakePage huge;  // blocks larger than the page cap at 1
  huge.images = {{0, 0, 1000, 50}, {0, 0, 50, 1000}};
  const PageComplexityStats capped = triage({}, huge, 100, 100);
  EXPECT_EQ(capped.imageCoverage, 1.0f);
  EXPECT_EQ(capped.largestImageCoverage, 1.0f);
}

TEST(PageComplexity, CountedTextAndSparseness) {
  FakePage page;
  // Consonant soup and flagged items count towards neither length nor coverage.
  types::TextItem flagged = words(100, 600, 700);
  flagged.garbled = true;
  const PageComplexityStats soup =
      triage({textItem("Xqzwrtplkmnbv", 0, 0, 600, 700), flagged, textItem("Mississippi", 0, 0, 10, 10)}, page);
  EXPECT_EQ(soup.textLength, 11u);
  EXPECT_FLOAT_EQ(soup.textCoverage, 100.0f / (612 * 792));

  // 19 bytes of text and an annotation holding text.
  page.annotationText = true;
  EXPECT_EQ(triage({words(19)}, page).reasons, (std::vector{R::NoText, R::AnnotationText}));
  page.annotationText = false;

  // From 20 bytes on, low coverage makes the text sparse; from 2000 bytes on it never is.
  EXPECT_EQ(triage({words(20)}, page).reasons, std::vector{R::SparseText});
  EXPECT_EQ(triage({words(1999)}, page).reasons, std::vector{R::SparseText});
  EXPECT_TRUE(triage({words(2000)}, page).reasons.empty());
  EXPECT_TRUE(triage({words(20, 612, 0.15f * 792)}, page).reasons.empty());  // coverage 0.15
}

TEST(PageComplexity, ZeroPageArea) {
  FakePage page;
  page.images = {{0, 0, 100, 100}};
  const PageComplexityStats stats = triage({words(40, 100, 100)}, page, 612, 0);
  EXPECT_EQ(stats.pageArea, 0.0f);
  EXPECT_EQ(stats.textCoverage, 0.0f);
  EXPECT_EQ(stats.imageCoverage, 0.0f);
  EXPECT_EQ(stats.largestImageCoverage, 0.0f);
}

TEST(PageComplexity, GarbledText) {
  FakePage page;
  // Every item is consonant soup, so no text is counted either.
  types::TextItem soup = textItem("bcdfg hjklm npqrs tvwxz bcdfg hjklm npqrs tvwxz", 0, 0, 600, 700);
  const PageComplexityStats stats = triage({soup}, page);
  EXPECT_TRUE(stats.isGarbled);
  EXPECT_EQ(stats.reasons, (std::vector{R::NoText, R::Garbled}));
}

TEST(PageComplexity, InvisibleTextLayer) {
  const std::vector<types::TextItem> text{words(2000)};
  const auto chars = [](int invisible, int visible) {
    std::vector<TextCharFact> out;
    for (int i = 0; i < invisible; ++i) out.push_back({false, 'a', 3});
    for (int i = 0; i < visible; ++i) out.push_back({false, 'a', 0});
    // Generated characters, white space, control characters and non-scalar values do not count.
    out.push_back({true, 'a', 0});
    out.push_back({false, ' ', 0});
    out.push_back({false, 0x85, 0});
    out.push_back({false, 0xD800, 0});
    out.push_back({false, 0x110000, 0});
    return out;
  };
  FakePage scan;
  scan.images = {{0, 0, 612, 792}};
  scan.chars = chars(9, 1);
  EXPECT_EQ(triage(text, scan).reasons, std::vector{R::InvisibleTextLayer});
  scan.chars = chars(8, 2);
  EXPECT_TRUE(triage(text, scan).reasons.empty());
  EXPECT_EQ(scan.fillQueries, 1);  // only the page without reasons was searched for vector text

  // Without a text page, or when its render modes say nothing, the object walk decides: nine of
  // ten text objects are painted before the page-sized image.
  using K = pdfium::PageObjectKind;
  const pdfium::Edges pageImage{0, 792, 612, 0};
  std::vector<PageObjectFact> objects(9, object(K::Text));
  objects.push_back(object(K::Image, {0, 10, 10, 0}));  // a small image is not the one
  objects.push_back(object(K::Image, pageImage));
  objects.push_back(object(K::Text));
  objects.push_back({std::nullopt, pdfium::Edges{}});  // unreadable objects are skipped
  objects.push_back({K::Text, std::nullopt});
  scan.pageObjects = objects;
  scan.chars.reset();
  EXPECT_EQ(triage(text, scan).reasons, std::vector{R::InvisibleTextLayer});
  scan.chars = chars(0, 10);
  EXPECT_EQ(triage(text, scan).reasons, std::vector{R::InvisibleTextLayer});
  scan.pageObjects.push_back(object(K::Text));  // 9 of 11
  EXPECT_TRUE(triage(text, scan).reasons.empty());

  // Only with a full-page image and counted text.
  FakePage noImage = scan;
  noImage.images.clear();
  noImage.chars = chars(10, 0);
  EXPECT_TRUE(triage(text, noImage).reasons.empty());
}

TEST(PageComplexity, VectorTextOnlyWithoutOtherReasons) {
  FakePage page;
  // A 40 × 20 dark shape beside 2000 bytes of text: all 800 square points uncovered.
  page.darkFills = {{300, 300, 40, 20}};
  const PageComplexityStats outlines = triage({words(2000)}, page);
  EXPECT_EQ(outlines.reasons, std::vector{R::VectorText});
  EXPECT_EQ(outlines.uncoveredVectorArea, 800.0f);

  // Text over half of it leaves 400, still enough; text over all of it leaves nothing. Garbage
  // and flagged items cover too.
  types::TextItem half = textItem("Xqzwrtplkmnbv", 300, 300, 20, 20);
  half.garbled = true;
  EXPECT_EQ(triage({words(2000), half}, page).uncoveredVectorArea, 400.0f);
  EXPECT_EQ(triage({words(2000), half}, page).reasons, std::vector{R::VectorText});
  const types::TextItem whole = textItem("cover", 290, 290, 100, 100);
  const PageComplexityStats covered = triage({words(2000), whole, whole}, page);
  EXPECT_EQ(covered.uncoveredVectorArea, 0.0f);
  EXPECT_FALSE(covered.needsOcr);

  // Shapes of no area add nothing; a page without text items adds every positive area.
  page.darkFills = {{0, 0, 10, 10}, {0, 0, 0, 50}, {0, 0, -10, 10}};
  EXPECT_EQ(triage({words(2000)}, page).uncoveredVectorArea, 100.0f);

  // A page that already needs OCR is not searched.
  page.darkFills = {{300, 300, 40, 20}};
  const PageComplexityStats sparse = triage({words(100)}, page);
  EXPECT_EQ(sparse.reasons, std::vector{R::SparseText});
  EXPECT_FALSE(sparse.uncoveredVectorArea);
}

TEST(PageComplexity, ReasonNames) {
  EXPECT_EQ(reason_name(R::Scanned), "scanned");
  EXPECT_EQ(reason_name(R::InvisibleTextLayer), "invisible-text-layer");
  EXPECT_EQ(reason_name(R::AnnotationText), "annotation-text");
}

}  // namespace
}  // namespace quorrel::ocr_merge
