/*
 * Builds small PDFs in memory and checks what a page reports about its annotations: their stored
 * fields, the web links made from them, whether they carry text that counts, and whether given
 * rectangles overlap the page's own text. A test lists references in annots, writes objects under
 * the same numbers in extra, then calls open, which loads page 0 and keeps the view box that the
 * rectangle calls need. PDF coordinates run up from the bottom while expected boxes run down from
 * the top, so each y is 300 minus the written one. The string and code helpers are tested without
 * a document.
 */
#include "pdfium/annotations.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "pdfium/pdfium.h"
#include "pdfium/tests/interactive_fixture.h"
#include "tests/support/testdata.h"

namespace quorrel::pdfium {
namespace {

using testing::appearance;
using testing::InteractivePage;

constexpr const char* kText = "BT /F1 10 Tf 20 250 Td (Page text) Tj ET";

// Member order matters: members are destroyed in reverse, so the page goes before its document,
// the document before the bytes it was loaded from, and the library last.
class Annotations : public ::testing::Test {
 protected:
  // Replaces bytes_ before the old document is gone, so a test that opens a second fixture must
  // first reset page_ and then document_.
  void open(const InteractivePage& fixture) {
    bytes_ = fixture.build();
    document_.emplace(library_.load_document_from_bytes(bytes_));
    page_.emplace(document_->page(0));
    viewBox_ = *page_->view_box();
  }
  Library library_ = Library::init();
  std::string bytes_;
  std::optional<Document> document_;
  std::optional<Page> page_;
  Edges viewBox_;
};

TEST_F(Annotations, RecordsTextsUrisQuadsAndObjectNumbers) {
  InteractivePage fixture;
  fixture.annots = "10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R";
  fixture.extra = [](auto& pdf) {
    pdf.object(10, "<< /Type /Annot /Subtype /Text /Rect [10 20 60 40] /Contents () >>");
    pdf.object(11, "<< /Type /Annot /Subtype /Text /Rect [60 40 10 20] /T (Ann) /M (D:2021) /CreationDate (D:2020) >>");
    pdf.object(12, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /GoTo /D [3 0 R /Fit] >> >>");
    // The doubled backslash leaves \000 in the PDF source, an octal escape that the PDF parser
    // turns into a NUL byte, so this URI ends in two NULs.
    pdf.object(13, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (https://a.example/x\\000\\000) >> >>");
    pdf.object(14, "<< /Type /Annot /Subtype /Highlight /Rect [0 0 100 100] "
                   "/QuadPoints [10 290 50 290 10 280 50 280 10 270 90 270 10 260 90 260] >>");
    pdf.object(15, "<< /Type /Annot /Subtype /Square /Rect [1 1 2 2] >>");
  };
  open(fixture);
  const std::vector<PdfAnnotation> annotations = page_->annotations(viewBox_);
  ASSERT_EQ(annotations.size(), 6u);

  EXPECT_EQ(annotations[0].subtype, "text");
  EXPECT_EQ(annotations[0].contents, "");  // present but empty
  EXPECT_EQ(annotations[0].object_number, 10u);
  ASSERT_TRUE(annotations[0].rect);
  // The source's y range 20 to 40 becomes 300 - 40 = 260 to 300 - 20 = 280.
  EXPECT_EQ(*annotations[0].rect, (ViewportRect{10, 260, 60, 280}));

  EXPECT_EQ(annotations[1].contents, std::nullopt);  // no key
  EXPECT_EQ(annotations[1].title, "Ann");
  EXPECT_EQ(annotations[1].modified, "D:2021");
  EXPECT_EQ(annotations[1].created, "D:2020");
  EXPECT_EQ(*annotations[1].rect, (ViewportRect{10, 260, 60, 280}));  // stored corners in either order

  EXPECT_EQ(annotations[2].subtype, "link");
  EXPECT_EQ(annotations[2].uri, std::nullopt);  // a go-to action
  EXPECT_EQ(annotations[2].uri_bytes, std::nullopt);

  EXPECT_EQ(annotations[3].uri, "https://a.example/x");
  // The raw bytes keep both NULs that the decoded uri drops: 19 characters plus 2 is 21. The
  // explicit length is needed because a plain literal would end at the first NUL.
  EXPECT_EQ(annotations[3].uri_bytes, std::string("https://a.example/x\0\0", 21));

  EXPECT_EQ(annotations[4].subtype, "highlight");
  EXPECT_TRUE(annotations[4].has_quadpoints);
  // Eight numbers make one quadrilateral, so sixteen give two rectangles. The first spans x 10 to
  // 50 and y 280 to 290, which becomes 10 to 20 from the top.
  EXPECT_EQ(annotations[4].quadpoint_rects,
            (std::vector<ViewportRect>{{10, 10, 50, 20}, {10, 30, 90, 40}}));

  EXPECT_EQ(annotations[5].subtype, "square");
  EXPECT_FALSE(annotations[5].has_quadpoints);
  EXPECT_EQ(annotations[5].title, std::nullopt);
}

// Four link annotations give three links: the first yields one per quadrilateral and its large
// /Rect goes unused, the second falls back to /Rect, and the last two yield none, as one URI is
// only NULs and the other action is a go-to.
TEST_F(Annotations, WebLinksPerQuadrilateralElseRectangle) {
  InteractivePage fixture;
  fixture.annots = "10 0 R 11 0 R 12 0 R 13 0 R";
  fixture.extra = [](auto& pdf) {
    pdf.object(10, "<< /Type /Annot /Subtype /Link /Rect [0 0 200 300] /A << /S /URI /URI (https://two.example) >> "
                   "/QuadPoints [10 290 50 290 10 280 50 280 10 270 90 270 10 260 90 260] >>");
    pdf.object(11, "<< /Type /Annot /Subtype /Link /Rect [10 20 60 40] /A << /S /URI /URI (https://rect.example\\000\\000) >> >>");
    pdf.object(12, "<< /Type /Annot /Subtype /Link /Rect [10 20 60 40] /A << /S /URI /URI (\\000\\000) >> >>");
    pdf.object(13, "<< /Type /Annot /Subtype /Link /Rect [10 20 60 40] /A << /S /GoTo /D [3 0 R /Fit] >> >>");
  };
  open(fixture);
  const std::vector<PdfLink> links = page_->links(viewBox_);
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[0].uri, "https://two.example");
  EXPECT_EQ(links[0].box, (ViewportRect{10, 10, 50, 20}));
  EXPECT_EQ(links[1].uri, "https://two.example");
  EXPECT_EQ(links[1].box, (ViewportRect{10, 30, 90, 40}));
  EXPECT_EQ(links[2].uri, "https://rect.example");
  EXPECT_EQ(links[2].box, (ViewportRect{10, 260, 60, 280}));
}

TEST(AnnotationTexts, UriDecodingAndFirstPresent) {
  // The length 12 counts one leading NUL, nine characters and two trailing NULs; the NULs at both
  // ends are dropped.
  EXPECT_EQ(decode_uri_path(std::string("\0https://x\0\0", 12)), "https://x");
  EXPECT_EQ(decode_uri_path(std::string("\0\0", 2)), std::nullopt);
  EXPECT_EQ(decode_uri_path(""), std::nullopt);
  // A byte that is not valid UTF-8 becomes U+FFFD, which is EF BF BD in UTF-8, and the text around
  // it stays.
  EXPECT_EQ(decode_uri_path("a\xFFz"), "a\xEF\xBF\xBDz");
  // An empty string is passed over just like a missing one, so the third argument wins here.
  EXPECT_EQ(first_present(std::string(), std::nullopt, std::string("c")), "c");
  EXPECT_EQ(first_present(std::string("a"), std::string("b"), std::nullopt), "a");
  EXPECT_EQ(first_present(std::nullopt, std::string(), std::nullopt), std::nullopt);
  EXPECT_EQ(annotation_subtype_name(2), "link");
  EXPECT_EQ(annotation_subtype_name(28), "redact");
  // One past the last named code, and negative codes, give "unknown" instead of reading outside
  // the names.
  EXPECT_EQ(annotation_subtype_name(29), "unknown");
  EXPECT_EQ(annotation_subtype_name(-1), "unknown");
  EXPECT_EQ(form_field_type_name(7), "signature");
  EXPECT_EQ(form_field_type_name(0), "unknown");
  EXPECT_EQ(form_field_type_name(8), "unknown");
}

TEST_F(Annotations, AnnotationTextIgnoresPopupsHiddenAndUnprintedOnes) {
  const std::string textAppearance = appearance("0 0 50 20", "BT /F1 10 Tf 2 5 Td (Note) Tj ET");
  struct Case {
    const char* what;
    std::string annotation;
    bool expected;
  };
  // /F is a set of bits in which 2 is Hidden and 4 is Print; without /F none is set, so the second
  // case differs from the first only in lacking Print.
  const std::vector<Case> cases = {
      {"printed free text", "<< /Type /Annot /Subtype /FreeText /F 4 /Rect [10 10 60 30] /AP << /N 20 0 R >> >>", true},
      {"free text shown but not printed", "<< /Type /Annot /Subtype /FreeText /Rect [10 10 60 30] /AP << /N 20 0 R >> >>",
       false},
      {"popup", "<< /Type /Annot /Subtype /Popup /Rect [10 10 60 30] /AP << /N 20 0 R >> >>", false},
      {"hidden stamp", "<< /Type /Annot /Subtype /Stamp /F 2 /Rect [10 10 60 30] /AP << /N 20 0 R >> >>", false},
      {"stamp drawing a path", "<< /Type /Annot /Subtype /Stamp /Rect [10 10 60 30] /AP << /N 21 0 R >> >>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InteractivePage fixture;
    fixture.annots = "10 0 R";
    // Both appearances are written for every case, and the annotation's /N picks one: 20 shows
    // text, 21 only strokes a line. Capturing by reference works because open runs the callback
    // within this iteration.
    fixture.extra = [&](auto& pdf) {
      pdf.object(10, c.annotation);
      pdf.object(20, textAppearance);
      pdf.object(21, appearance("0 0 50 20", "0 0 m 50 20 l S"));
    };
    // The page must go before the document it belongs to, and both before open overwrites bytes_.
    // On the first pass both are already empty.
    page_.reset();
    document_.reset();
    open(fixture);
    EXPECT_EQ(page_->has_annotation_text(), c.expected);
  }
}

TEST_F(Annotations, TextOverlapIsStrict) {
  InteractivePage fixture;
  fixture.content = kText;
  open(fixture);
  // The content has a single Tj, so object 0 is the page's text.
  const auto object = page_->object(0);
  ASSERT_TRUE(object);
  const auto bounds = object->bounds();
  ASSERT_TRUE(bounds);
  // The box is taken from the loaded object because its size depends on the font's glyphs; the
  // rectangles below are then placed exactly against its edges.
  const ViewportRect box = page_->bounds_to_viewport(viewBox_, {bounds->left, bounds->top, bounds->right, bounds->bottom});
  EXPECT_FALSE(page_->text_objects_overlap(viewBox_, {}));
  // Touching the right, left and bottom edges only.
  EXPECT_FALSE(page_->text_objects_overlap(viewBox_, {{box.x1, box.y0, box.x1 + 20, box.y1},
                                                      {box.x0 - 20, box.y0, box.x0, box.y1},
                                                      {box.x0, box.y1, box.x1, box.y1 + 5}}));
  // Moving the left edge one unit inside the box leaves a strip one unit wide in common, which is
  // enough to count.
  EXPECT_TRUE(page_->text_objects_overlap(viewBox_, {{box.x1 - 1, box.y0, box.x1 + 20, box.y1}}));
}

}  // namespace
}  // namespace quorrel::pdfium
