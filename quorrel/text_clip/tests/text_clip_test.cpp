// Clip rectangles read from real PDF pages, and which characters they hide.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdfium/pdfium.h"
#include "quorrel/text_clip/text_clip.h"
#include "tests/support/pdf_fixture.h"

namespace quorrel::text_clip {
namespace {

using pdfium::PathSegmentKind;
using pdfium::RawPathSegment;

pdfium::ClipPath path(const std::vector<std::pair<float, float>>& points, bool closeLast = true) {
  pdfium::ClipPath segments;
  for (std::size_t i = 0; i < points.size(); ++i) {
    segments.push_back(RawPathSegment{pdfium::Point{points[i].first, points[i].second},
                                      closeLast && i + 1 == points.size(),
                                      i == 0 ? PathSegmentKind::MoveTo : PathSegmentKind::LineTo});
  }
  return segments;
}

TEST(ClipPathRect, OnlyAxisAlignedRectanglesCount) {
  struct Case {
    const char* name;
    pdfium::ClipPath path;
    bool rect;
  };
  pdfium::ClipPath curve = path({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  curve[2].kind = PathSegmentKind::BezierTo;
  pdfium::ClipPath closedEarly = path({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  closedEarly[1].close = true;
  pdfium::ClipPath missingPoint = path({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
  missingPoint[3].point.reset();
  const Case cases[] = {
      {"four points", path({{0, 0}, {100, 0}, {100, 100}, {0, 100}}), true},
      {"four points, vertical first", path({{0, 0}, {0, 100}, {100, 100}, {100, 0}}), true},
      {"five points", path({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}), true},
      {"fifth point off by 0.01", path({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0.01f, 0}}), false},
      {"not closed", path({{0, 0}, {100, 0}, {100, 100}, {0, 100}}, false), false},
      {"closed before the end", closedEarly, false},
      {"a curve", curve, false},
      {"a point missing", missingPoint, false},
      {"triangle", path({{0, 0}, {100, 0}, {50, 100}, {0, 0}}), false},
      {"two horizontal edges in a row", path({{0, 0}, {50, 0}, {100, 0}, {0, 100}}), false},
      {"three points", path({{0, 0}, {100, 0}, {100, 100}}), false},
      {"six points", path({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}, {0, 0}}), false},
      {"a zero-length edge", path({{0, 0}, {0, 0}, {100, 100}, {0, 100}}), false},
      {"infinite point", path({{0, 0}, {INFINITY, 0}, {INFINITY, 100}, {0, 100}}), false},
  };
  for (const Case& c : cases) {
    const auto rect = clip_path_rect(c.path, pdfium::Matrix{});
    EXPECT_EQ(rect.has_value(), c.rect) << c.name;
    if (rect) {
      EXPECT_EQ(rect->left, 0.0f) << c.name;
      EXPECT_EQ(rect->bottom, 0.0f) << c.name;
      EXPECT_EQ(rect->right, 100.0f) << c.name;
      EXPECT_EQ(rect->top, 100.0f) << c.name;
    }
  }
  // The matrix maps the points first: a quarter turn and a shift keep the rectangle a rectangle.
  const auto turned = clip_path_rect(path({{0, 0}, {100, 0}, {100, 50}, {0, 50}}), pdfium::Matrix{0, 1, -1, 0, 10, 20});
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->left, -40.0f);
  EXPECT_EQ(turned->right, 10.0f);
  EXPECT_EQ(turned->bottom, 20.0f);
  EXPECT_EQ(turned->top, 120.0f);
}

// One page, Helvetica 12 throughout:
//   A (x 10) and B (x 150) under the clip (0, 0)-(100, 100) drawn as m l l l h
//   C under a triangle
//   D under two disjoint rectangles
//   EEEEEEEEEE inside form Fm1, clipped to (50, 565)-(200, 700) inside the form, the form drawn
//     under the clip (0, 500)-(100, 600)
//   F inside form Fm2, drawn scaled by 1e-7, under a clip far from it
//   G under a rectangle whose closing point is off by 0.01
//   H inside form Fm3 (identity matrix) under the same far clip as F
std::string clipped_pdf() {
  const std::string content =
      "q 0 0 m 100 0 l 100 100 l 0 100 l h W n\n"
      "BT /F1 12 Tf 10 10 Td (A) Tj ET\n"
      "BT /F1 12 Tf 150 10 Td (B) Tj ET\nQ\n"
      "q 200 0 m 300 0 l 250 100 l h W n BT /F1 12 Tf 400 10 Td (C) Tj ET Q\n"
      "q 0 200 100 100 re W n 200 400 100 100 re W n BT /F1 12 Tf 10 210 Td (D) Tj ET Q\n"
      "q 0 500 100 100 re W n /Fm1 Do Q\n"
      "q 0.0000001 0 0 0.0000001 0 0 cm /Fm2 Do Q\n"
      "q 300 300 m 400 300 l 400 400 l 300 400 l 300.01 300 l h W n BT /F1 12 Tf 500 350 Td (G) Tj ET Q\n"
      "/Fm3 Do\n";
  auto pdf = zyvocr::testing::onePageDocument("/MediaBox [0 0 612 792]", content,
                                              "/Font << /F1 5 0 R >> /XObject << /Fm1 6 0 R /Fm2 7 0 R /Fm3 8 0 R >>");
  pdf.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> >>";
  pdf.stream(6, form, "50 565 150 135 re W n BT /F1 12 Tf 60 560 Td (EEEEEEEEEE) Tj ET");
  pdf.stream(7, form, "0 0 10 10 re W n BT /F1 12 Tf 500 500 Td (F) Tj ET");
  pdf.stream(8, form, "0 0 10 10 re W n BT /F1 12 Tf 500 500 Td (H) Tj ET");
  return pdf.build();
}

class TextClipPage : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes_ = clipped_pdf();
    document_.emplace(library_.load_document_from_bytes(bytes_));
    page_.emplace(document_->page(0));
    text_.emplace(page_->text());
    clip_ = TextClip(*page_);
  }

  // The text object that draws `c`, found through the page's characters.
  FPDF_PAGEOBJECT object_of(char32_t c) const {
    for (const pdfium::TextChar ch : text_->chars()) {
      if (ch.unicode() == c) return ch.text_object().value_or(nullptr);
    }
    return nullptr;
  }

  std::optional<pdfium::TextChar> char_of(char32_t c) const {
    for (const pdfium::TextChar ch : text_->chars()) {
      if (ch.unicode() == c) return ch;
    }
    return std::nullopt;
  }

  bool hides(char32_t c) const {
    const auto ch = char_of(c);
    EXPECT_TRUE(ch) << static_cast<char>(c);
    return ch && clip_.hides(pdfium::CharRef{std::nullopt, *ch});
  }

  // A made-up record of a character of `object` with the tight box (left, right) × (10, 20) and
  // the loose box `loose` (left, top, right, bottom).
  pdfium::CharRef record(FPDF_PAGEOBJECT object, char32_t c, float left, float right,
                         std::optional<pdfium::Edges> loose = std::nullopt, int type = 0) const {
    pdfium::CharInfo info{};
    info.text_object = object;
    info.char_left = left;
    info.char_right = right;
    info.char_bottom = 10;
    info.char_top = 20;
    const pdfium::Edges l = loose.value_or(pdfium::Edges{left, 20, right, 10});
    info.loose_box.left = l.left;
    info.loose_box.top = l.top;
    info.loose_box.right = l.right;
    info.loose_box.bottom = l.bottom;
    info.unicode = static_cast<std::uint32_t>(c);
    info.char_type = type;
    return pdfium::CharRef{info, *text_->char_at(0)};
  }

  pdfium::Library library_ = pdfium::Library::init();
  std::string bytes_;
  std::optional<pdfium::Document> document_;
  std::optional<pdfium::Page> page_;
  std::optional<pdfium::TextPage> text_;
  TextClip clip_;
};

TEST_F(TextClipPage, RectangleClipHidesWhatLiesWhollyOutside) {
  // PDFium itself drops a rectangular clip that contains its object whole, so A has none.
  EXPECT_FALSE(clip_.clip_of(object_of(U'A')));
  const auto rect = clip_.clip_of(object_of(U'B'));
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->left, 0.0f);
  EXPECT_EQ(rect->bottom, 0.0f);
  EXPECT_EQ(rect->right, 100.0f);
  EXPECT_EQ(rect->top, 100.0f);
  EXPECT_FALSE(hides(U'A'));
  EXPECT_TRUE(hides(U'B'));

  // Boxes from 10 to 20 in y against the clip's right edge at 100; the tight box's tolerance is
  // 0.001 + 0.02 × its loose size (10 here).
  const FPDF_PAGEOBJECT b = object_of(U'B');
  EXPECT_TRUE(clip_.hides(record(b, U'x', 150, 160)));
  EXPECT_FALSE(clip_.hides(record(b, U'x', 100.0005f, 110)));
  EXPECT_FALSE(clip_.hides(record(b, U'x', 100.2f, 110)));
  EXPECT_TRUE(clip_.hides(record(b, U'x', 100.25f, 110)));
  EXPECT_FALSE(clip_.hides(record(b, U'x', 90, 110)));
}

TEST_F(TextClipPage, SpacesGoByTheirLooseBoxAndGeneratedCharactersNeverHide) {
  const FPDF_PAGEOBJECT a = object_of(U'B');
  // Tight box inside the clip, loose box just outside it.
  const pdfium::Edges outside{100.01f, 20, 104, 10};
  EXPECT_TRUE(clip_.hides(record(a, U' ', 90, 95, outside)));
  EXPECT_FALSE(clip_.hides(record(a, U'x', 90, 95, outside)));
  // An unusable tight box falls back to the loose one too.
  EXPECT_TRUE(clip_.hides(record(a, U'x', 95, 90, outside)));
  // A generated character of a clipped-away object stays.
  EXPECT_FALSE(clip_.hides(record(a, U' ', 150, 160, std::nullopt, pdfium::kCharGenerated)));
  // No text object, or one without a clip: never hidden.
  EXPECT_FALSE(clip_.hides(record(nullptr, U'x', 150, 160)));
  EXPECT_FALSE(clip_.hides(record(object_of(U'C'), U'x', 1000, 1010)));
  // A box that is not finite is not judged.
  EXPECT_FALSE(clip_.hides(record(a, U' ', 150, 160, pdfium::Edges{150, NAN, 160, 10})));
}

TEST_F(TextClipPage, ShapesOtherThanRectanglesLeaveTextUnclipped) {
  EXPECT_FALSE(clip_.clip_of(object_of(U'C')));  // triangle
  EXPECT_FALSE(hides(U'C'));
  EXPECT_FALSE(clip_.clip_of(object_of(U'G')));  // closing point off by 0.01
  EXPECT_FALSE(hides(U'G'));
}

TEST_F(TextClipPage, DisjointClipsHideEverything) {
  const auto rect = clip_.clip_of(object_of(U'D'));
  ASSERT_TRUE(rect);
  EXPECT_TRUE(rect->left > rect->right || rect->bottom > rect->top);
  EXPECT_TRUE(hides(U'D'));
}

TEST_F(TextClipPage, NestedClipsIntersect) {
  const auto rect = clip_.clip_of(object_of(U'E'));
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->left, 50.0f);
  EXPECT_EQ(rect->bottom, 565.0f);
  EXPECT_EQ(rect->right, 100.0f);
  EXPECT_EQ(rect->top, 600.0f);
  EXPECT_FALSE(hides(U'E'));
}

TEST_F(TextClipPage, DegenerateFormMatrixIsNotDescended) {
  // Fm3 draws the same as Fm2 without the 1e-7 scale: its text is clipped (and hidden).
  EXPECT_TRUE(clip_.clip_of(object_of(U'H')));
  EXPECT_TRUE(hides(U'H'));
  EXPECT_FALSE(clip_.clip_of(object_of(U'F')));
}

TEST(TextClip, PageWithoutClipsHidesNothing) {
  const std::string bytes = zyvocr::testing::textDocument(1).build();
  const auto library = pdfium::Library::init();
  const pdfium::Document document = library.load_document_from_bytes(bytes);
  const pdfium::Page page = document.page(0);
  const pdfium::TextPage text = page.text();
  const TextClip clip(page);
  EXPECT_TRUE(clip.empty());
  for (const pdfium::TextChar c : text.chars()) EXPECT_FALSE(clip.hides(pdfium::CharRef{std::nullopt, c}));
}


}  // namespace
}  // namespace quorrel::text_clip
