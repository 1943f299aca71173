/*
 * Checks how a page measures, lists, clips and renders its content, using one-page PDFs built in
 * memory whose results can be worked out by hand. Geometry tests take the view box first and pass
 * it to the mapping calls, which turn upward PDF coordinates into a viewport with its origin at
 * the top left. Object tests walk from the page into forms and clip paths and probe the limits
 * where the walk stops. Render tests look at single pixels away from edges, and the final test
 * checks the probe program's printed output and exit codes.
 */
#include "pdfium/page.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/tempfile/tempfile.h"
#include "pdfium/pdfium.h"
#include "pdfium/tests/qprobe_path.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

using quorrel::pdfium::testing::qprobePath;

namespace quorrel::pdfium {
namespace {

using zyvocr::testing::PdfFixtureBuilder;

// One page (see onePageDocument); objects from 10 on are free for the caller's `extra` objects.
std::string onePage(const std::string& pageEntries, const std::string& content, const std::string& resources = "",
                    const std::function<void(PdfFixtureBuilder&)>& extra = {}) {
  PdfFixtureBuilder pdf = zyvocr::testing::onePageDocument(pageEntries, content, resources);
  // Calling an empty std::function throws, so the default has to be skipped. The extra objects
  // must be added before build, which produces the finished file.
  if (extra) extra(pdf);
  return pdf.build();
}

// The tolerance is a parameter because a very long page maps in coarser steps than the default
// allows.
void expectPoint(const Point& actual, float x, float y, float tolerance = 0.001f) {
  EXPECT_NEAR(actual.x, x, tolerance);
  EXPECT_NEAR(actual.y, y, tolerance);
}

TEST(PdfiumPage, ViewportFollowsRotationAndUserUnit) {
  const auto library = Library::init();
  struct Case {
    const char* what;
    std::string entries;
    Size size;
    // page point -> viewport point
    std::vector<std::pair<Point, Point>> points;
  };
  // With a quarter turn the viewport point is (y, x), so (612, 0) lands on (0, 612) and width and
  // height swap. Three quarter turns give (792 - y, 612 - x). An offset box subtracts its left
  // edge and measures down from its top: (400, 200) becomes (300, 400). A user unit of 2 doubles
  // the result, so (306, 396) becomes (612, 792).
  const std::vector<Case> cases = {
      {"upright", "/MediaBox [0 0 612 792]", {612, 792}, {{{0, 792}, {0, 0}}, {{612, 0}, {612, 792}}, {{100, 700}, {100, 92}}}},
      {"quarter turn", "/MediaBox [0 0 612 792] /Rotate 90", {792, 612},
       {{{0, 0}, {0, 0}}, {{612, 0}, {0, 612}}, {{0, 792}, {792, 0}}}},
      {"half turn", "/MediaBox [0 0 612 792] /Rotate 180", {612, 792}, {{{0, 0}, {612, 0}}, {{612, 792}, {0, 792}}}},
      {"three quarter turns", "/MediaBox [0 0 612 792] /Rotate 270", {792, 612},
       {{{0, 0}, {792, 612}}, {{612, 792}, {0, 0}}}},
      {"offset box", "/MediaBox [100 200 400 600]", {300, 400}, {{{100, 600}, {0, 0}}, {{400, 200}, {300, 400}}}},
      {"user unit 2", "/MediaBox [0 0 612 792] /UserUnit 2", {1224, 1584},
       {{{0, 792}, {0, 0}}, {{612, 0}, {1224, 1584}}, {{306, 396}, {612, 792}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = onePage(c.entries, "");
    const Document document = library.load_document_from_bytes(bytes);
    const Page page = document.page(0);
    const auto box = page.view_box();
    ASSERT_TRUE(box);
    const Size size = page.viewport_size(*box);
    EXPECT_FLOAT_EQ(size.width, c.size.width);
    EXPECT_FLOAT_EQ(size.height, c.size.height);
    const ViewportTransform transform = page.viewport_transform(*box);
    // The same point goes through the page call and through the reusable transform; both routes
    // must agree, so a change to one has to be matched in the other.
    for (const auto& [from, to] : c.points) {
      expectPoint(page.page_to_viewport(*box, from.x, from.y), to.x, to.y);
      expectPoint(transform.apply(from.x, from.y), to.x, to.y);
    }
  }
}

TEST(PdfiumPage, BoxesSizesAndRotationRoundTrip) {
  const auto library = Library::init();
  // The crop box lies inside the media box and decides the measurements: 310 - 10 = 300 wide and
  // 420 - 20 = 400 high.
  const std::string bytes = onePage("/MediaBox [0 0 612 792] /CropBox [10 20 310 420]", "");
  const Document document = library.load_document_from_bytes(bytes);
  Page page = document.page(0);
  const auto box = page.view_box();
  ASSERT_TRUE(box);
  EXPECT_FLOAT_EQ(box->left, 10);
  EXPECT_FLOAT_EQ(box->top, 420);
  EXPECT_FLOAT_EQ(box->right, 310);
  EXPECT_FLOAT_EQ(box->bottom, 20);
  EXPECT_FLOAT_EQ(page.width(), 300);
  EXPECT_FLOAT_EQ(page.height(), 400);
  EXPECT_EQ(page.rotation(), 0);

  // Rotation is counted in quarter turns, not degrees. Width and height swap at once, while the
  // view box read earlier stays in unrotated page space and can still be passed in.
  page.set_rotation(1);
  EXPECT_EQ(page.rotation(), 1);
  EXPECT_FLOAT_EQ(page.width(), 400);
  EXPECT_FLOAT_EQ(page.height(), 300);
  const Size size = page.viewport_size(*box);
  EXPECT_FLOAT_EQ(size.width, 400);
  EXPECT_FLOAT_EQ(size.height, 300);
  // After a clockwise quarter turn the bottom-left corner of the crop box becomes the top-left
  // corner of the viewport.
  expectPoint(page.page_to_viewport(*box, 10, 20), 0, 0);

  // Either rectangle order gives the same viewport box.
  page.set_rotation(0);
  // With the crop box's left at 10 and top at 420, x 20 to 60 becomes 10 to 50 and y 90 to 30
  // becomes 330 to 390. The result is sorted, so x0 and y0 are the smaller values whichever order
  // came in.
  const ViewportRect a = page.bounds_to_viewport(*box, {20, 30, 60, 90});  // left, bottom, right, top
  const ViewportRect b = page.bounds_to_viewport(*box, {20, 90, 60, 30});  // left, top, right, bottom
  for (const ViewportRect& r : {a, b}) {
    EXPECT_NEAR(r.x0, 10, 0.001);
    EXPECT_NEAR(r.y0, 330, 0.001);
    EXPECT_NEAR(r.x1, 50, 0.001);
    EXPECT_NEAR(r.y1, 390, 0.001);
  }
}

TEST(PdfiumPage, AVeryLongPageStillMapsMoreCoarsely) {
  const auto library = Library::init();
  const std::string bytes = onePage("/MediaBox [0 0 1000000 20]", "");
  const Document document = library.load_document_from_bytes(bytes);
  const Page page = document.page(0);
  const auto box = page.view_box();
  ASSERT_TRUE(box);
  // scale = 2^29 / 10^6: one device pixel is about 0.0019 units.
  const float step = 1000000.0f / 536870912.0f;
  // The page is 20 high, so y = 5 maps to 20 - 5 = 15. The second point is the far corner, where a
  // scale chosen too large would overflow first.
  expectPoint(page.page_to_viewport(*box, 750000, 5), 750000, 15, step);
  expectPoint(page.page_to_viewport(*box, 1000000, 0), 1000000, 20, step);
}

TEST(PdfiumPage, ObjectsKindsBoundsAndContentBounds) {
  const auto library = Library::init();
  const std::string content =
      "q 1 0 0 1 5 6 cm 10 20 30 40 re f Q\n"
      "BT /F1 12 Tf 100 500 Td (Hi) Tj ET\n";
  const std::string bytes =
      onePage("/MediaBox [0 0 612 792]", content, "/Font << /F1 10 0 R >>", [](PdfFixtureBuilder& pdf) {
        // The text needs a font under the name the content uses; Helvetica is one of the standard
        // fonts and needs no embedded font program.
        pdf.object(10, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
      });
  const Document document = library.load_document_from_bytes(bytes);
  const Page page = document.page(0);
  ASSERT_EQ(page.object_count(), 2U);
  const auto path = page.object(0);
  const auto text = page.object(1);
  // Both optionals are dereferenced below, so the test must stop here if either object is absent.
  ASSERT_TRUE(path && text);
  EXPECT_EQ(path->kind(), PageObjectKind::Path);
  EXPECT_EQ(text->kind(), PageObjectKind::Text);
  // An index equal to the count gives an empty result, not an error.
  EXPECT_FALSE(page.object(2));
  // Beyond int: refused before PDFium could see a truncated index.
  EXPECT_FALSE(page.object(std::size_t{1} << 32));
  // This is 2^31, the first value that no longer fits an int. The index 2^32 above would truncate
  // to 0 and wrongly return the first object.
  EXPECT_FALSE(page.object(static_cast<std::size_t>(std::numeric_limits<int>::max()) + 1));

  const auto bounds = path->bounds();
  ASSERT_TRUE(bounds);
  // The bounds already include the object's matrix: x 10 to 40 moved by 5 gives 15 to 45, and y 20
  // to 60 moved by 6 gives 26 to 66. Applying the matrix again would move the box twice.
  EXPECT_FLOAT_EQ(bounds->left, 15);
  EXPECT_FLOAT_EQ(bounds->bottom, 26);
  EXPECT_FLOAT_EQ(bounds->right, 45);
  EXPECT_FLOAT_EQ(bounds->top, 66);
  const auto matrix = path->matrix();
  ASSERT_TRUE(matrix);
  EXPECT_FLOAT_EQ(matrix->e, 5);
  EXPECT_FLOAT_EQ(matrix->f, 6);
  EXPECT_FLOAT_EQ(matrix->a, 1);

  const auto all = page.content_bounds();
  ASSERT_TRUE(all);
  EXPECT_FLOAT_EQ(all->left, 15);
  EXPECT_FLOAT_EQ(all->bottom, 26);
  // The left and bottom edges come from the rectangle and are exact. The right and top come from
  // the text, whose extent depends on font metrics, so they are only required to pass its start at
  // (100, 500).
  EXPECT_GT(all->right, 100);
  EXPECT_GT(all->top, 500);
  // A path is not a form, so it has no child count at all, which differs from a form with zero
  // children.
  EXPECT_FALSE(path->form_object_count());

  const std::string empty = onePage("/MediaBox [0 0 612 792]", "");
  const Document blank = library.load_document_from_bytes(empty);
  const Page blankPage = blank.page(0);
  EXPECT_EQ(blankPage.object_count(), 0U);
  // A blank page has no bounds, not a box of zeros, so callers must handle the empty case.
  EXPECT_FALSE(blankPage.content_bounds());
}

TEST(PdfiumPage, KindsMapPdfiumTypes) {
  // The last three entries lie outside the known range of 1 to 5 and must map to Unknown instead
  // of being cast to a kind that does not exist.
  const std::vector<std::pair<int, PageObjectKind>> kinds = {
      {1, PageObjectKind::Text},  {2, PageObjectKind::Path},    {3, PageObjectKind::Image},
      {4, PageObjectKind::Shading}, {5, PageObjectKind::Form},  {0, PageObjectKind::Unknown},
      {6, PageObjectKind::Unknown}, {-1, PageObjectKind::Unknown}};
  for (const auto& [type, kind] : kinds) EXPECT_EQ(page_object_kind(type), kind) << type;
  // Zero is a real kind for segments, a line, although it means Unknown for objects. Only -1 is
  // checked as unknown here, so the two mappings cannot share a default.
  EXPECT_EQ(path_segment_kind(0), PathSegmentKind::LineTo);
  EXPECT_EQ(path_segment_kind(1), PathSegmentKind::BezierTo);
  EXPECT_EQ(path_segment_kind(2), PathSegmentKind::MoveTo);
  EXPECT_EQ(path_segment_kind(-1), PathSegmentKind::Unknown);
}

// A page whose content draws form X0, X0 draws X1, ..., and the innermost of `forms` shows text.
std::string nestedForms(int forms) {
  return onePage("/MediaBox [0 0 612 792]", "/X0 Do", "/XObject << /X0 10 0 R >>", [forms](PdfFixtureBuilder& pdf) {
    pdf.object(9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // Form i is object 10 + i and refers to the next one at 11 + i. With two forms, object 10
    // draws X1, which is object 11, and object 11 shows the text. With one form, X0 is itself the
    // innermost and needs the font.
    for (int i = 0; i < forms; ++i) {
      const bool innermost = i == forms - 1;
      const std::string resources = innermost ? "/Font << /F1 9 0 R >>"
                                              : "/XObject << /X" + std::to_string(i + 1) + " " +
                                                    std::to_string(11 + i) + " 0 R >>";
      const std::string body = innermost ? "BT /F1 12 Tf 72 72 Td (deep) Tj ET" : "/X" + std::to_string(i + 1) + " Do";
      pdf.stream(10 + i, "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << " + resources + " >>", body);
    }
  });
}

TEST(PdfiumPage, TextIsFoundInsideEightNestedFormsButNotNine) {
  const auto library = Library::init();
  // One form is the simple case, eight the deepest that is searched and nine the first beyond it.
  // Text deeper than that is reported as absent, without an error.
  for (const auto& [forms, paints] : std::vector<std::pair<int, bool>>{{1, true}, {8, true}, {9, false}}) {
    SCOPED_TRACE(forms);
    const std::string bytes = nestedForms(forms);
    const Document document = library.load_document_from_bytes(bytes);
    const Page page = document.page(0);
    ASSERT_EQ(page.object_count(), 1U);
    const auto outer = page.object(0);
    ASSERT_TRUE(outer);
    EXPECT_EQ(outer->kind(), PageObjectKind::Form);
    // The count covers direct children: the outer form holds one object, whether that is the text
    // or the next form.
    EXPECT_EQ(outer->form_object_count(), 1U);
    const auto child = outer->form_object(0);
    ASSERT_TRUE(child);
    // An object found inside a form still refers to the page it was reached from, not to the form.
    EXPECT_EQ(child->page(), page.handle());
    EXPECT_FALSE(outer->form_object(1));
    EXPECT_EQ(object_paints_text(*outer), paints);
  }
}

// A filled square clipped by one polygon of `segments` segments (a move and its lines).
std::string clippedBy(int segments) {
  std::string clip = "0 0 m\n";
  // Odd steps go to x = 500 and even ones back to 0, each one unit higher: (500, 1), (0, 2), (500,
  // 3). No point repeats, and the move plus segments - 1 lines make exactly the wanted count.
  for (int i = 1; i < segments; ++i) clip += std::to_string(i % 2 == 0 ? 0 : 500) + " " + std::to_string(i) + " l\n";
  // W n turns the polygon into the clip without painting it. The second rectangle comes after Q,
  // which restores the state from before the clip, so it is drawn unclipped.
  return onePage("/MediaBox [0 0 612 792]", "q " + clip + "W n 0 0 600 600 re f Q\n10 10 20 20 re f\n");
}

TEST(PdfiumPage, ClipPathsUpToTheSegmentBudget) {
  const auto library = Library::init();
  {
    const std::string bytes = clippedBy(1024);
    const Document document = library.load_document_from_bytes(bytes);
    const Page page = document.page(0);
    const auto clipped = page.object(0);
    ASSERT_TRUE(clipped);
    const auto paths = clipped->clip_paths();
    ASSERT_TRUE(paths);
    ASSERT_EQ(paths->size(), 1U);
    // The count must match exactly: the polygon is left open, and no closing segment is added to
    // the 1024 given.
    ASSERT_EQ(paths->front().size(), 1024U);
    const RawPathSegment& first = paths->front().front();
    EXPECT_EQ(first.kind, PathSegmentKind::MoveTo);
    ASSERT_TRUE(first.point);
    EXPECT_FLOAT_EQ(first.point->x, 0);
    const RawPathSegment& second = paths->front()[1];
    EXPECT_EQ(second.kind, PathSegmentKind::LineTo);
    ASSERT_TRUE(second.point);
    EXPECT_FLOAT_EQ(second.point->x, 500);
    EXPECT_FLOAT_EQ(second.point->y, 1);

    // An object drawn without a clip has a clip of no paths.
    const auto unclipped = page.object(1);
    ASSERT_TRUE(unclipped);
    const auto none = unclipped->clip_paths();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
  }
  {
    const std::string bytes = clippedBy(1025);
    const Document document = library.load_document_from_bytes(bytes);
    const Page page = document.page(0);
    const auto clipped = page.object(0);
    ASSERT_TRUE(clipped);
    // One segment over the budget gives no value, not a shortened list. Callers must keep this
    // apart from the empty list above, which means that the object has no clip.
    EXPECT_FALSE(clipped->clip_paths());
  }
}

TEST(PdfiumPage, RendersAtDpiAndConvertsPixels) {
  const auto library = Library::init();
  // Blue over the top-left corner (page space y from 25.2 up), white elsewhere.
  const std::string bytes = onePage("/MediaBox [0 0 100.5 50.4]", "0 0 1 rg 0 25.2 50 25.2 re f");
  const Document document = library.load_document_from_bytes(bytes);
  const Page page = document.page(0);
  const Bitmap bitmap = page.render_with_form(nullptr, 72);
  // At 72 dpi one point is one pixel, and sizes round to the nearest: 100.5 becomes 101 and 50.4
  // becomes 50.
  ASSERT_EQ(bitmap.width(), 101);
  ASSERT_EQ(bitmap.height(), 50);
  const auto rgb = bitmap.to_rgb();
  const auto rgba = bitmap.to_rgba();
  const auto luma = bitmap.to_luma();
  // The sizes also show that rows are packed: a row of 101 x 3 = 303 bytes is not a multiple of 4,
  // so any padding to that boundary would make the buffer larger.
  ASSERT_EQ(rgb.size(), 101U * 50 * 3);
  ASSERT_EQ(rgba.size(), 101U * 50 * 4);
  ASSERT_EQ(luma.size(), 101U * 50);
  // Gives the offset of a pixel's first byte in a packed buffer, for example (2 x 101 + 2) x 3 =
  // 612 for pixel (2, 2) in RGB.
  const auto at = [](int x, int y, int channels) { return static_cast<std::size_t>((y * 101 + x) * channels); };
  // Top-left: pure blue.
  EXPECT_EQ(std::vector<std::uint8_t>(rgb.begin() + at(2, 2, 3), rgb.begin() + at(2, 2, 3) + 3),
            (std::vector<std::uint8_t>{0, 0, 255}));
  EXPECT_EQ(std::vector<std::uint8_t>(rgba.begin() + at(2, 2, 4), rgba.begin() + at(2, 2, 4) + 4),
            (std::vector<std::uint8_t>{0, 0, 255, 255}));
  // Luma weights the channels, and blue counts least; a plain average of 0, 0 and 255 would give
  // 85.
  EXPECT_EQ(luma[at(2, 2, 1)], 28);
  // Bottom-right: opaque white.
  EXPECT_EQ(std::vector<std::uint8_t>(rgba.begin() + at(99, 47, 4), rgba.begin() + at(99, 47, 4) + 4),
            (std::vector<std::uint8_t>{255, 255, 255, 255}));
  EXPECT_EQ(luma[at(99, 47, 1)], 255);
  // Top-right and bottom-left stay white: rows run top to bottom, pixels left to right.
  EXPECT_EQ(luma[at(99, 2, 1)], 255);
  EXPECT_EQ(luma[at(2, 47, 1)], 255);
}

TEST(PdfiumPage, UserUnitScalesTheRender) {
  const auto library = Library::init();
  const std::string bytes = onePage("/MediaBox [0 0 100 50] /UserUnit 2", "");
  const Document document = library.load_document_from_bytes(bytes);
  const Page page = document.page(0);
  ASSERT_FLOAT_EQ(page.user_unit(), 2);
  const Bitmap bitmap = page.render_with_form(nullptr, 72);
  // The unit applies on top of the resolution: 100 x 2 = 200 pixels at 72 dpi, where the box alone
  // would give 100.
  EXPECT_EQ(bitmap.width(), 200);
  EXPECT_EQ(bitmap.height(), 100);
}

TEST(PdfiumPage, FormFieldsAreDrawnWithTheFormEnvironment) {
  const auto library = Library::init();
  // A text field whose appearance is a black square.
  PdfFixtureBuilder pdf;
  // Object 5 serves as both the form field and the page's annotation, so it is listed under the
  // form's fields here and under the page's annotations below.
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >>");
  pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [5 0 R] /Contents 4 0 R >>");
  // The page's own content is empty, so a black pixel can come only from the field's appearance.
  pdf.stream(4, "", "");
  pdf.object(5, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [10 10 60 60] /P 3 0 R /F 4 "
                "/AP << /N 6 0 R >> >>");
  pdf.stream(6, "/Type /XObject /Subtype /Form /BBox [0 0 50 50]", "0 g 0 0 50 50 re f");
  const std::string bytes = pdf.build();
  const Document document = library.load_document_from_bytes(bytes);
  const auto form = document.form_environment();
  ASSERT_TRUE(form);
  const Page page = document.page(0);
  // This render gets the form environment, where the other render tests pass null.
  const Bitmap bitmap = page.render_with_form(&*form, 72);
  ASSERT_EQ(bitmap.width(), 100);
  const auto luma = bitmap.to_luma();
  // Pixel (35, 65) is page point (35, 35), inside the field's rectangle of 10 to 60. Pixel (5, 5)
  // lies outside it and must keep the white background.
  EXPECT_EQ(luma[static_cast<std::size_t>(65 * 100 + 35)], 0) << "inside the field";
  EXPECT_EQ(luma[static_cast<std::size_t>(5 * 100 + 5)], 255) << "outside the field";
}

TEST(PdfiumPage, ProbePrintsThePageAndWritesARender) {
  const auto dir = zyvocr::base::tempfile::TempDir::create("qprobe");
  const auto pdf = dir / "page.pdf";
  zyvocr::testing::writeFile(pdf, onePage("/MediaBox [0 0 100.5 50.4] /Rotate 90", "0 0 1 rg 0 0 10 10 re f"));

  const auto page = zyvocr::testing::runProgram(qprobePath(), {"page", pdf.string(), "1"});
  ASSERT_EQ(page.exitStatus, 0) << page.stderrText;
  // The view box is printed unrotated, while the viewport line shows the turned size, 50.4 by
  // 100.5.
  EXPECT_NE(page.stdoutText.find("view box: left 0 top 50.4 right 100.5 bottom 0\n"), std::string::npos)
      << page.stdoutText;
  EXPECT_NE(page.stdoutText.find("rotation: 1 quarter turns clockwise\n"), std::string::npos);
  EXPECT_NE(page.stdoutText.find("viewport: 50.4 x 100.5\n"), std::string::npos);

  const auto png = dir / "page.png";
  const auto render = zyvocr::testing::runProgram(qprobePath(), {"render", pdf.string(), "1", png.string(), "144"});
  ASSERT_EQ(render.exitStatus, 0) << render.stderrText;
  // At 144 dpi each point is two pixels: 50.4 x 2 = 100.8 rounds to 101, and 100.5 x 2 is 201. The
  // width comes from the box's height because of the rotation.
  EXPECT_EQ(render.stdoutText, png.string() + ": 101 x 201 pixels at 144 dpi\n");
  EXPECT_EQ(zyvocr::testing::readFile(png).substr(0, 8), "\x89PNG\r\n\x1a\n");

  const auto missing = zyvocr::testing::runProgram(qprobePath(), {"page", pdf.string(), "2"});
  // Page numbers start at 1. Page 2 is a well-formed request for a page the file lacks and ends
  // with 1; page 0 can never be valid and ends with 2.
  EXPECT_EQ(missing.exitStatus, 1);
  EXPECT_EQ(zyvocr::testing::runProgram(qprobePath(), {"page", pdf.string(), "0"}).exitStatus, 2);
}

}  // namespace
}  // namespace quorrel::pdfium
