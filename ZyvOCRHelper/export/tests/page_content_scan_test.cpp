/*
 * Builds small PDFs from a ScanPageLayout, opens them and checks what the content scan concludes
 * about the page. The central question is whether one image fills the page like a scan, with or
 * without other painting that needs a raster overlay. Further tests follow the answer onwards:
 * whether the image's stored bytes can be reused, at what scale a page is re-rendered, and whether
 * the structure tree holds replacement text for a paragraph. Most cases start from letterScan and
 * change one thing.
 */
#include "ZyvOCRHelper/export/page_content_scan.h"

#include <lcms2.h>

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/pdfkit/editable_document.h"
#include "tests/support/scan_page_fixture.h"

namespace zyvocr {
namespace {

using platform::pdfkit::EditableDocument;
using testing::FixtureImage;
using testing::fullPageDraw;
using testing::jpegImageDictionary;
using testing::ScanPageLayout;

// Documents stay open while their pages are used.
struct OpenPage {
  // Declared before the page, so it is destroyed after it.
  EditableDocument document;
  QPDFObjectHandle page;
};

OpenPage openPage(const ScanPageLayout& layout) {
  EditableDocument document = EditableDocument::openData(testing::scanPageDocument(layout).build(), "scan page");
  // Taken before the return statement moves the document away, after which the local variable can
  // no longer be asked for it.
  QPDFObjectHandle page = document.page(0)->dictionary();
  return {std::move(document), page};
}

// A Letter page drawing one image of the size; the data is only read by encodedImage.
ScanPageLayout letterScan(int width = 2550, int height = 3300, std::string data = "jpeg") {
  // The default of 2550 × 3300 pixels on 8.5 × 11 inches is 300 pixels per inch, well inside the
  // limits tested below.
  ScanPageLayout layout;
  layout.content = fullPageDraw();
  layout.images.push_back({"Im0", jpegImageDictionary(width, height), std::move(data)});
  return layout;
}

std::string srgbProfile() {
  cmsHPROFILE profile = cmsCreate_sRGBProfile();
  // The first save has no buffer and only reports the size; the second fills a string of that
  // length.
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::string bytes(size, '\0');
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

TEST(PageContentScan, ScanTestOverContentAndPageKinds) {
  // "none" means no full-page image is reported, while the other two report Im0 and differ in
  // requiresRasterOverlay.
  enum class Expect { none, scan, scanWithOverlay };
  struct Case {
    std::string name;
    std::function<void(ScanPageLayout&)> change;
    Expect expect;
  };
  const std::string small = jpegImageDictionary(10, 10);
  // Visible text rules a scan out, and text in mode 3 does not. Other painting keeps the scan but
  // asks for an overlay. The coverage rows bracket the threshold on a 612 × 792 page: 720.72 / 792
  // is 0.91 and passes, 704.88 / 792 is 0.89 and fails. Page entries such as a transparency group
  // rule the scan out even though the content is unchanged.
  const std::vector<Case> cases = {
      {"one full-page image", [](ScanPageLayout&) {}, Expect::scan},
      {"invisible text", [](ScanPageLayout& s) { s.content += " BT 3 Tr /F1 12 Tf 10 10 Td (ocr) Tj ET"; }, Expect::scan},
      {"visible text", [](ScanPageLayout& s) { s.content += " BT 0 Tr /F1 12 Tf 10 10 Td (ink) Tj ET"; }, Expect::none},
      {"visible text by default", [](ScanPageLayout& s) { s.content += " BT /F1 12 Tf [(a)] TJ ET"; }, Expect::none},
      {"mode 3.0 is no integer", [](ScanPageLayout& s) { s.content += " BT 3.0 Tr /F1 12 Tf (a) ' ET"; }, Expect::none},
      {"mode restored by Q", [](ScanPageLayout& s) { s.content += " q 3 Tr Q BT /F1 9 Tf 1 2 (a) \" ET"; }, Expect::none},
      {"filled rectangle", [](ScanPageLayout& s) { s.content += " 0 0 10 10 re f"; }, Expect::scanWithOverlay},
      {"clipping path", [](ScanPageLayout& s) { s.content = "0 0 300 300 re W n " + s.content; }, Expect::scanWithOverlay},
      {"inline image", [](ScanPageLayout& s) { s.content += " BI /W 1 /H 1 /BPC 8 /CS /G ID \x80 EI"; },
       Expect::scanWithOverlay},
      {"graphics state", [](ScanPageLayout& s) { s.content = "/GS0 gs " + s.content; }, Expect::scanWithOverlay},
      {"a second small image", [&](ScanPageLayout& s) {
         // Drawn at 10 × 10 points it is far from filling the page, so Im0 remains the one
         // candidate and the small image becomes overlay.
         s.images.push_back({"Im1", small, "x"});
         s.content += " q 10 0 0 10 0 0 cm /Im1 Do Q";
       }, Expect::scanWithOverlay},
      {"image drawn twice", [](ScanPageLayout& s) { s.content += " " + fullPageDraw(); }, Expect::none},
      {"two full-page images", [](ScanPageLayout& s) {
         // Each image alone would qualify; with two of them there is no single answer, so none is
         // given.
         s.images.push_back({"Im1", jpegImageDictionary(2550, 3300), "x"});
         s.content += " " + fullPageDraw("Im1");
       }, Expect::none},
      {"a form among the resources", [](ScanPageLayout& s) {
         // The form is never drawn. Its presence among the resources is enough to refuse the page.
         s.images.push_back({"Fm0", "/Type /XObject /Subtype /Form /BBox [0 0 1 1]", ""});
       }, Expect::none},
      {"an XObject entry that is no stream", [](ScanPageLayout& s) {
         s.images.push_back({"Bad", "", ""});
         s.objects.push_back({7, "7 0 obj\n42\nendobj\n"});
       }, Expect::none},
      {"an annotation", [](ScanPageLayout& s) { s.pageEntries = "/Annots [<< /Subtype /Text /Rect [0 0 1 1] >>]"; },
       Expect::none},
      {"a null annotation entry", [](ScanPageLayout& s) { s.pageEntries = "/Annots [null]"; }, Expect::scan},
      // A viewer shows dictionaries only: a number in /Annots is no annotation.
      {"a number among the annotations", [](ScanPageLayout& s) { s.pageEntries = "/Annots [42]"; }, Expect::scan},
      {"UserUnit 2", [](ScanPageLayout& s) { s.pageEntries = "/UserUnit 2"; }, Expect::none},
      {"UserUnit 1", [](ScanPageLayout& s) { s.pageEntries = "/UserUnit 1.0000001"; }, Expect::scan},
      {"UserUnit not a number", [](ScanPageLayout& s) { s.pageEntries = "/UserUnit /One"; }, Expect::none},
      {"a transparency group", [](ScanPageLayout& s) { s.pageEntries = "/Group << /S /Transparency >>"; }, Expect::none},
      {"structure parents", [](ScanPageLayout& s) { s.pageEntries = "/StructParents 0"; }, Expect::none},
      {"91% coverage", [](ScanPageLayout& s) { s.content = fullPageDraw("Im0", "612 0 0 720.72 0 0"); }, Expect::scan},
      {"89% coverage", [](ScanPageLayout& s) { s.content = fullPageDraw("Im0", "612 0 0 704.88 0 0"); }, Expect::none},
      {"unbalanced Q never empties the stacks", [](ScanPageLayout& s) { s.content = "Q Q Q " + s.content + " Q Q"; },
       Expect::scan},
      {"cm short of operands changes nothing", [](ScanPageLayout& s) { s.content = "q 612 0 0 792 0 0 cm 5 cm /Im0 Do Q"; },
       Expect::scan},
      {"unterminated string", [](ScanPageLayout& s) { s.content += " BT (open"; }, Expect::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case changes its own copy of the default scan.
    ScanPageLayout layout = letterScan();
    c.change(layout);
    const OpenPage page = openPage(layout);
    const auto image = fullPagePdfImage(page.page);
    ASSERT_EQ(image.has_value(), c.expect != Expect::none);
    // A page that was rightly refused has no image to examine.
    if (!image) continue;
    EXPECT_EQ(image->name, "Im0");
    EXPECT_EQ(image->pixelSize, (base::Size{2550, 3300}));
    // A plain scan must not ask for an overlay either, so both directions are checked.
    EXPECT_EQ(image->requiresRasterOverlay, c.expect == Expect::scanWithOverlay);
  }
  // A missing page gives no image instead of an error.
  EXPECT_FALSE(fullPagePdfImage(std::nullopt));
}

TEST(PageContentScan, ScanLimitsOfSizeAspectAndDensity) {
  struct Case {
    int width, height;
    bool scan;
  };
  // 918 / 612 and 1188 / 792 are both 1.5 pixels a point, the least that passes; 917 / 612 is
  // 1.498 and fails. The page's aspect ratio is 0.7727: 2550 / 3400 is 0.75, about 2.9% below it,
  // and passes, while 2550 / 3410 is 0.7478, about 3.2% below, and fails.
  for (const Case& c : {Case{918, 1188, true}, Case{917, 1188, false}, Case{2550, 3400, true},
                        Case{2550, 3410, false}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const OpenPage page = openPage(letterScan(c.width, c.height));
    EXPECT_EQ(fullPagePdfImage(page.page).has_value(), c.scan);
  }
}

TEST(PageContentScan, ContentScanRecordsPlacementsUnderTheMatrix) {
  ScanPageLayout layout = letterScan();
  // The inner cm is applied before the outer one: 100 × 2 = 200 and 50 × 2 = 100, with the offset
  // 10, 20 kept. The last Do comes after both Q operators, so it sees the identity matrix again.
  layout.content = "q 2 0 0 2 10 20 cm q 100 0 0 50 0 0 cm /Im0 Do Q /Other Do Q /Im0 Do";
  const OpenPage page = openPage(layout);
  const auto state = scanPdfPageContent(page.page, {"Im0"});
  ASSERT_TRUE(state);
  // /Other is drawn too but is not among the names asked for, so it leaves no placement.
  ASSERT_EQ(state->imagePlacements.size(), 2u);
  const AffineTransform& first = state->imagePlacements[0].transform;
  EXPECT_EQ((std::vector<double>{first.a, first.b, first.c, first.d, first.tx, first.ty}),
            (std::vector<double>{200, 0, 0, 100, 10, 20}));
  const AffineTransform& second = state->imagePlacements[1].transform;
  EXPECT_EQ((std::vector<double>{second.a, second.d, second.tx}), (std::vector<double>{1, 1, 0}));
  // Each q was matched by a Q, and the bottom entry stays on the stack.
  EXPECT_EQ(state->transformStack.size(), 1u);
  EXPECT_FALSE(state->requiresRasterization);
  EXPECT_FALSE(state->hasVisibleText);
}

TEST(PageContentScan, DirectEncodedImagePropertiesRefusals) {
  EditableDocument document = EditableDocument::openData(testing::scanPageDocument(letterScan()).build(), "scan page");
  const std::string profile = srgbProfile();
  testing::ScanPageLayout iccSpec = letterScan();
  // Both objects hold the same three-component sRGB profile. Object 20 declares /N 3, which agrees
  // with it, and object 21 declares /N 1, which does not. The lengths come from the profile
  // because the stream is binary.
  iccSpec.objects = {{20, "20 0 obj\n<< /N 3 /Alternate /DeviceRGB /Length " + std::to_string(profile.size()) +
                              " >>\nstream\n" + profile + "\nendstream\nendobj\n"},
                     {21, "21 0 obj\n<< /N 1 /Length " + std::to_string(profile.size()) + " >>\nstream\n" + profile +
                              "\nendstream\nendobj\n"}};
  EditableDocument iccDocument = EditableDocument::openData(testing::scanPageDocument(iccSpec).build(), "ICC scan page");
  const auto properties = [&](const std::string& entries, EditableDocument& in) {
    // Parsing with the owning document as context lets references such as 20 0 R resolve to its
    // objects.
    return directEncodedImageProperties(
        QPDFObjectHandle::parse(in.page(0)->dictionary().getOwningQPDF(), "<< " + entries + " >>"));
  };
  // An acceptable DCT image apart from what the caller passes in, so a refusal can be put down to
  // that one entry.
  const auto with = [](const std::string& colorSpace, const std::string& more = "") {
    return "/ColorSpace " + colorSpace + " /BitsPerComponent 8 /Filter /DCTDecode " + more;
  };
  struct Refusal {
    std::string name, entries;
  };
  for (const Refusal& r : std::vector<Refusal>{
           {"CMYK", with("/DeviceCMYK")},
           {"one bit", "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /DCTDecode"},
           {"filter chain", "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter [/FlateDecode /DCTDecode]"},
           {"no filter", "/ColorSpace /DeviceRGB /BitsPerComponent 8"},
           {"Flate", "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /FlateDecode"},
           {"decode array", with("/DeviceRGB", "/Decode [1 0 1 0 1 0]")},
           {"soft mask", with("/DeviceRGB", "/SMask 6 0 R")},
           {"image mask", with("/DeviceGray", "/ImageMask true")},
           {"unknown intent", with("/DeviceRGB", "/Intent /Vivid")},
           {"interpolate not boolean", with("/DeviceRGB", "/Interpolate 1")},
           {"indexed", with("[/Indexed /DeviceRGB 1 <000000FFFFFF>]")},
           {"ICC with a profile of another component count", with("[/ICCBased 21 0 R]")},
       }) {
    SCOPED_TRACE(r.name);
    // The ICC row refers to object 21, which is defined in iccDocument alone.
    EXPECT_FALSE(properties(r.entries, r.name.starts_with("ICC") ? iccDocument : document));
  }

  // The accepted counterpart to the refusals: a boolean /Interpolate and a known /Intent are
  // carried into the result.
  const auto gray = properties(with("/DeviceGray", "/Interpolate true /Intent /Perceptual"), document);
  ASSERT_TRUE(gray);
  EXPECT_EQ(gray->colorSpace.kind, PdfImageColorSpaceKind::deviceGray);
  EXPECT_TRUE(gray->shouldInterpolate);
  EXPECT_EQ(gray->renderingIntent, PdfRenderingIntent::perceptual);

  // A filter array is accepted when it has a single entry, unlike the chain of two above, and
  // JPXDecode is allowed beside DCTDecode.
  const auto icc = properties("/ColorSpace [/ICCBased 20 0 R] /BitsPerComponent 8 /Filter [/JPXDecode]", iccDocument);
  ASSERT_TRUE(icc);
  EXPECT_EQ(icc->colorSpace.kind, PdfImageColorSpaceKind::iccBased);
  EXPECT_EQ(icc->colorSpace.components, 3);
  // Without /Intent the value stays empty rather than falling back to a default intent.
  EXPECT_FALSE(icc->renderingIntent);
}

TEST(PageContentScan, EncodedImageKeepsTheStoredBytesOfAMatchingJpeg) {
  // The smallest size that still counts as a scan on a Letter page, which keeps the JPEG small.
  const std::string jpeg = testing::patternJpeg(918, 1188);
  {
    const OpenPage page = openPage(letterScan(918, 1188, jpeg));
    const auto image = fullPagePdfImage(page.page);
    ASSERT_TRUE(image);
    const auto encoded = encodedImage(*image);
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->format, EncodedPdfImage::Format::jpeg);
    // Equality of the whole string shows that the JPEG was passed on and not encoded again.
    EXPECT_EQ(encoded->bytes, jpeg);
    EXPECT_EQ(encoded->width, 918);
  }
  // The dictionary's size differs from the JPEG's own; grey data under an RGB colour space; damaged data.
  for (const auto& [name, layout] : std::vector<std::pair<std::string, ScanPageLayout>>{
           {"size", letterScan(920, 1188, jpeg)},
           {"components", letterScan(918, 1188, testing::patternJpeg(918, 1188, 1))},
           {"truncated", letterScan(918, 1188, jpeg.substr(0, jpeg.size() / 2))}}) {
    SCOPED_TRACE(name);
    const OpenPage page = openPage(layout);
    const auto image = fullPagePdfImage(page.page);
    // The page still counts as a scan, because that is judged from the dictionary; the mismatch
    // comes to light only when encodedImage looks at the data.
    ASSERT_TRUE(image);
    EXPECT_FALSE(encodedImage(*image));
  }
}

TEST(PageContentScan, ImageOnlyPagesGiveTheirImagesDensity) {
  // Two half-page images side by side at 200 pixels per inch: 306 × 792 points, 850 × 2200 pixels.
  ScanPageLayout layout;
  // 306 points are 4.25 inches, and 850 / 4.25 = 200; 792 points are 11 inches, and 2200 / 11 =
  // 200.
  layout.images = {{"Im0", jpegImageDictionary(850, 2200), "x"}, {"Im1", jpegImageDictionary(850, 2200), "x"}};
  layout.content = fullPageDraw("Im0", "306 0 0 792 0 0") + " " + fullPageDraw("Im1", "306 0 0 792 306 0");
  {
    const OpenPage page = openPage(layout);
    const auto scale = pdfRasterSourceScale(page.page);
    ASSERT_TRUE(scale);
    // Pixels per point, so 200 per inch becomes 200 / 72, about 2.78.
    EXPECT_NEAR(*scale, 200.0 / 72, 1e-12);
    const auto rasterized = rasterizedScanPage(page.page);
    ASSERT_TRUE(rasterized);
    EXPECT_NEAR(rasterized->scale, 200.0 / 72, 1e-12);
    // Each image covers half of the page, too little to be the full-page image by itself.
    EXPECT_FALSE(fullPagePdfImage(page.page));
  }
  // Covering only 70% of the page.
  layout.content = fullPageDraw("Im0", "306 0 0 792 0 0") + " " + fullPageDraw("Im1", "122.4 0 0 792 306 0");
  // 306 / 612 is 0.5 and 122.4 / 612 is 0.2, which together make the 70%; both functions then
  // refuse the page.
  const OpenPage partial = openPage(layout);
  EXPECT_FALSE(pdfRasterSourceScale(partial.page));
  EXPECT_FALSE(rasterizedScanPage(partial.page));

  // Painting besides the images: no source scale; a re-rendered page of at least 2 pixels a point.
  layout = letterScan(600, 792);
  // 600 pixels over 612 points is just under one pixel a point. The small filled rectangle is the
  // painting that rules out a source scale.
  layout.content += " 0 0 1 1 re f";
  const OpenPage painted = openPage(layout);
  EXPECT_FALSE(pdfRasterSourceScale(painted.page));
  const auto rasterized = rasterizedScanPage(painted.page);
  ASSERT_TRUE(rasterized);
  // The image's own density would give about 1, so the lower bound of 2 decides.
  EXPECT_DOUBLE_EQ(rasterized->scale, 2);
}

TEST(PageContentScan, HostilePagesStayBounded) {
  // An image declaring 100000 × 100000 pixels over a square page: a scan whose bytes are refused
  // unread, and a re-render within the raster bounds.
  ScanPageLayout huge = letterScan(100000, 100000, testing::patternJpeg(8, 8));
  // A square page matches the square image, so the aspect limit does not turn it away before the
  // size matters.
  huge.mediaBox = "[0 0 612 612]";
  huge.content = fullPageDraw("Im0", "612 0 0 612 0 0");
  const OpenPage page = openPage(huge);
  const auto image = fullPagePdfImage(page.page);
  ASSERT_TRUE(image);
  // The stored JPEG is 8 × 8 pixels, nowhere near what the dictionary declares.
  EXPECT_FALSE(encodedImage(*image));
  const auto rasterized = rasterizedScanPage(page.page);
  ASSERT_TRUE(rasterized);
  // The declared density is 100000 / 612, about 163 pixels a point; rendering at that scale would
  // need an enormous bitmap.
  EXPECT_LE(rasterized->scale, 4);

  // Graphics states nested past the bound end the scan.
  ScanPageLayout deep = letterScan();
  std::string nested;
  // The loop includes the bound itself and so writes one q more than the permitted depth.
  for (std::size_t i = 0; i <= PdfPageContentScanLimits::graphicsStateDepth; ++i) nested += "q\n";
  deep.content = nested + deep.content;
  const OpenPage deepPage = openPage(deep);
  // The scan gives no state at all, not a partial one, and the full-page test built on it refuses
  // the page as well.
  EXPECT_FALSE(scanPdfPageContent(deepPage.page, {"Im0"}));
  EXPECT_FALSE(fullPagePdfImage(deepPage.page));
}

// A chain of structure elements `depth` levels below the root's /K, the last a paragraph with
// replacement text on `target` ("3 0 R" is the page).
ScanPageLayout structureTree(int depth, const std::string& type, const std::string& target) {
  ScanPageLayout layout = letterScan();
  layout.catalogEntries = "/StructTreeRoot 20 0 R";
  layout.objects.push_back({20, "20 0 obj\n<< /Type /StructTreeRoot /K 21 0 R >>\nendobj\n"});
  // Level n is object 20 + n and points to object 21 + n. With a depth of 1 the loop does not run,
  // and object 21, the root's /K, is the paragraph itself.
  for (int level = 1; level < depth; ++level) {
    layout.objects.push_back({20 + level, std::to_string(20 + level) + " 0 obj\n<< /Type /StructElem /S /Div /K [" +
                                            std::to_string(21 + level) + " 0 R] >>\nendobj\n"});
  }
  layout.objects.push_back({20 + depth, std::to_string(20 + depth) + " 0 obj\n<< /Type /StructElem /S " + type +
                                          " /ActualText (words) /Pg " + target + " >>\nendobj\n"});
  return layout;
}

TEST(PageContentScan, ParagraphReplacementTextInTheStructureTree) {
  // By the count given below, depth 32 lies 32 + 31 = 63 levels down and is found, while depth 33
  // lies 33 + 32 = 65 levels down and is not.
  struct Case {
    std::string name;
    ScanPageLayout layout;
    bool found;
  };
  // The element at depth d sits d + (d - 1) levels down: each /Div adds its /K array.
  std::vector<Case> cases = {
      {"paragraph on this page", structureTree(1, "/P", "3 0 R"), true},
      {"nested paragraph", structureTree(20, "/P", "3 0 R"), true},
      {"paragraph on another page", structureTree(1, "/P", "2 0 R"), false},
      {"span", structureTree(1, "/Span", "3 0 R"), false},
      {"below the depth limit", structureTree(33, "/P", "3 0 R"), false},
      {"just above it", structureTree(32, "/P", "3 0 R"), true},
  };
  // Elements shared many times over: 40 levels of [X X] would be 2^40 paths.
  ScanPageLayout shared = letterScan();
  shared.catalogEntries = "/StructTreeRoot 20 0 R";
  shared.objects.push_back({20, "20 0 obj\n<< /Type /StructTreeRoot /K 21 0 R >>\nendobj\n"});
  // Objects 21 to 60 are arrays naming the next object twice. The search has to remember what it
  // has visited, or bound its work, to finish.
  for (int level = 1; level <= 40; ++level) {
    const std::string next = std::to_string(21 + level) + " 0 R";
    shared.objects.push_back({20 + level, std::to_string(20 + level) + " 0 obj\n[" + next + " " + next + "]\nendobj\n"});
  }
  // The paragraph belongs to object 2 and not to the page, so the search finds no match that would
  // let it stop early.
  shared.objects.push_back({61, "61 0 obj\n<< /Type /StructElem /S /P /ActualText (x) /Pg 2 0 R >>\nendobj\n"});
  cases.push_back({"shared elements", shared, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OpenPage page = openPage(c.layout);
    EXPECT_EQ(sourcePageContainsParagraphActualText(page.page), c.found);
  }
  // A missing page counts as having no such text.
  EXPECT_FALSE(sourcePageContainsParagraphActualText(std::nullopt));
}

}  // namespace
}  // namespace zyvocr
