// A loaded page: its boxes, size and rotation, the viewport every extracted box is reported in,
// its objects, drawing, and its text layer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "pdfium/page_object.h"
#include "pdfium/page_pictures.h"
#include "pdfium/sys/types.h"

namespace quorrel::pdfium {

class Bitmap;
class FormEnvironment;
class TextPage;
struct PdfAnnotation;  // annotations.h
struct PdfLink;
struct PdfFormField;
struct StructNode;  // struct_tree.h
struct StructureElement;

namespace detail {
struct ClosePage {
  void operator()(FPDF_PAGE page) const;
};
}  // namespace detail

// A rectangle in page space as four edges (left < right, bottom < top after normalising).
struct PageRect {
  float left = 0;
  float bottom = 0;
  float right = 0;
  float top = 0;
};

struct Size {
  float width = 0;
  float height = 0;
};

// Maps a page-space point (x, y) to viewport (xx·x + xy·y + tx, yx·x + yy·y + ty).
struct ViewportTransform {
  float xx = 1, xy = 0, yx = 0, yy = 1, tx = 0, ty = 0;
  Point apply(float x, float y) const { return {xx * x + xy * y + tx, yx * x + yy * y + ty}; }
};

// A rectangle in viewport space: x0 <= x1, y0 <= y1.
struct ViewportRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const ViewportRect&) const = default;
};

// While a page is drawn with a form environment: the page-open action has run; destroying it runs
// the page-close action and tells the form the page is going away.
class FormPageGuard {
 public:
  FormPageGuard(FPDF_PAGE page, FPDF_FORMHANDLE form);
  ~FormPageGuard();
  FormPageGuard(const FormPageGuard&) = delete;
  FormPageGuard& operator=(const FormPageGuard&) = delete;

 private:
  FPDF_PAGE page_;
  FPDF_FORMHANDLE form_;
};

// Released before its document, while the same Library is held.
//
// Viewport space: the page as displayed, origin at the top-left corner of the view box, x to the
// right, y downward, in points times the user unit, the page's rotation applied.
class Page {
 public:
  // The page dictionary's own /MediaBox as stored, when it has one.
  std::optional<PageRect> media_box() const;
  // The view box with its edges in order and finite (PDFium's unrotated view of the page).
  std::optional<PageRect> bounding_box() const;
  // Quarter turns clockwise, 0 to 3, as PDFium reports them.
  int rotation() const;
  // Changes what size, rotation, viewport and renders report from then on.
  void set_rotation(int quarterTurns);
  // Width and height after /Rotate, in points (the size PDFium's rendering matrix starts from).
  float width() const;
  float height() const;
  // How many points one unit of the page's coordinates is (/UserUnit); at least 1. Asked of the
  // library at the first call, not when the page loads: where page dictionaries may sit in object
  // streams, the answer means reading the document's objects, which drawing and text never need.
  float user_unit() const;

  // The crop box clipped to the media box, as PDFium gives it (left, top, right, bottom).
  std::optional<Edges> view_box() const;
  // The view box, or, where PDFium gives none, the page's width and height from the origin: the
  // box every reader of a page's content measures it in.
  Edges view_box_or_size() const;
  // The viewport's width and height: the view box times the user unit, swapped for a quarter
  // turn either way.
  Size viewport_size(const Edges& viewBox) const;
  // Where a page-space point lands in the viewport; exact to 1/1000 point on pages up to
  // 536870.912 units long (PDFium maps it onto whole device pixels).
  Point page_to_viewport(const Edges& viewBox, float x, float y) const;
  // The same mapping as an affine transform, for callers mapping many points.
  ViewportTransform viewport_transform(const Edges& viewBox) const;
  // A page-space rectangle in either of PDFium's orders (left, bottom, right, top or left, top,
  // right, bottom) as the viewport box of its corners (r0, r3) and (r2, r1).
  ViewportRect bounds_to_viewport(const Edges& viewBox, const std::array<float, 4>& rect) const;
  // The union of the bounds of the top-level objects whose bounds PDFium can give, in page space.
  std::optional<Edges> content_bounds() const;

  // Top-level objects.
  std::uint32_t object_count() const;
  std::optional<PageObject> object(std::size_t index) const;

  // Removes every page object except the first image object drawn directly by the page's content
  // under `matrix` (each entry within `tolerance`), so that rendering shows that image alone.
  // Meant for a page loaded for this purpose only: the document's content is not regenerated.
  // False, with nothing removed, when no such image exists or this PDFium cannot remove objects.
  bool keep_only_image_object(const Matrix& matrix, float tolerance);

  // The page's text layer; it must be released before this page. Throws
  // PdfiumError(OperationFailed) when PDFium cannot build it, and PageLimitError(OperationFailed)
  // for a text layer past kMaxPageTextCharacters (checked before PDFium makes it).
  TextPage text() const;

  // Renders the page onto opaque white at `dpi` (times the user unit), with annotations, for
  // printing; with a form environment, its fields are drawn over the page. Throws
  // PdfiumError(OperationFailed) when the bitmap cannot be made, and PageLimitError(OperationFailed)
  // for a page whose drawing passes a limit (Document::page_drawing_limit), before it draws.
  Bitmap render_with_form(const FormEnvironment* form, float dpi) const;

  // Draws the page through `matrix` (from PDFium's rotated, y-down page view in points to device
  // pixels), clipped to `clip` in pixels. Throws PageLimitError as render_with_form does.
  void render(Bitmap& bitmap, const FS_MATRIX& matrix, const FS_RECTF& clip, int flags) const;

  // The images drawn directly by the page's content (not those inside form XObjects): each
  // one's bounds in page space and its size in pixels.
  struct PlacedImage {
    PageRect bounds;
    unsigned int pixelWidth = 0;
    unsigned int pixelHeight = 0;
  };
  std::vector<PlacedImage> top_level_images() const;

  // The image objects drawn directly by the page's content, in page order, leaving out those
  // narrower or lower than `minSize` points and those wider than the page width and higher than
  // the page height times `maxPageFraction` (a page-filling background). Pixel size, rotation,
  // metadata and bytes are read only with `includeData`.
  ImageObjects image_objects(bool includeData, float minSize, float maxPageFraction) const;
  // The boxes of image_objects without their data.
  std::vector<ImageBox> image_bounds(float minSize, float maxPageFraction) const;
  // The index-th top-level image object (ImageObjectInfo::index) as PDFium draws it, mask and
  // matrix applied. Throws PdfiumError(OperationFailed) when there is no such object or PDFium
  // renders nothing.
  Bitmap render_image_object(std::uint64_t index) const;
  // Every path object, also those inside form objects up to kMaxPathFormDepth, in viewport space.
  std::vector<PathObject> path_objects(const Edges& viewBox) const;
  // The boxes of the dark (luminance up to 140), mostly opaque (alpha from 128) filled paths,
  // also inside form objects up to kMaxFilledShapeFormDepth, with the size limits of
  // image_objects. Unlike every other box here these are in unrotated page space with y measured
  // down from the page top (FilledShapeBox).
  std::vector<FilledShapeBox> filled_path_bounds(float minSize, float maxPageFraction) const;

  // The interactive layer (records in annotations.h), boxes in viewport space. Every annotation
  // handle opened is closed before the call returns.
  // Every annotation in /Annots order.
  std::vector<PdfAnnotation> annotations(const Edges& viewBox) const;
  // The web links: link annotations whose action is a URI, one per quadrilateral (else one for
  // the link's rectangle).
  std::vector<PdfLink> links(const Edges& viewBox) const;
  // The widgets of form fields, read through the document's form environment; `pageNumber`
  // (1-based) goes into the records and their fallback ids.
  std::vector<PdfFormField> form_fields(const FormEnvironment& form, const Edges& viewBox,
                                        std::uint32_t pageNumber) const;
  // True when an annotation that is neither a popup nor hidden, and is printed, draws text in its
  // appearance.
  bool has_annotation_text() const;
  // The rectangles of the visible widgets whose appearance paints text.
  std::vector<ViewportRect> form_widget_text_rects(const Edges& viewBox) const;
  // True when a top-level text object's box overlaps one of `rects` with some area (touching
  // edges do not count).
  bool text_objects_overlap(const Edges& viewBox, const std::vector<ViewportRect>& rects) const;
  // Draws the form widgets into the page content: the other annotations are hidden first so they
  // stay annotations, and keep the hidden flag. PDFium then drops the page's /Annots from the
  // loaded document, so callers flatten a companion copy (Document::flatten_form_widgets), and
  // reload the page after a true result. False, with the flags restored, when nothing was
  // flattened or this PDFium cannot flatten or set flags.
  bool flatten_form_widgets_for_display();
  // Draws every annotation a printer shows (form fields with their values, highlights, ink,
  // stamps: those with the print flag and an appearance) into the page content. PDFium then drops
  // the page's /Annots, so callers flatten a private load of the document. False when nothing was
  // flattened or this PDFium cannot flatten.
  bool flatten_annotations_for_printing();
  // The number of entries of the page's /Annots.
  int annotation_count() const;

  // The logical structure (records in struct_tree.h). Untagged pages give empty lists.
  // The page's structure elements flattened in pre-order, with their marked content's boxes.
  std::vector<StructNode> struct_tree(const Edges& viewBox) const;
  // The page's root elements with their whole subtrees.
  std::vector<StructureElement> structure_tree() const;
  // The same, with PDFium's count of roots (a negative count as 0).
  std::pair<std::vector<StructureElement>, std::size_t> structure_tree_with_root_count() const;

  FPDF_PAGE handle() const { return handle_.get(); }
  // The document the page was loaded from, and its index there (from 0).
  FPDF_DOCUMENT document() const { return document_; }
  int index() const { return index_; }

 private:
  friend class Document;
  using UserUnitEntry = float (*)(FPDF_PAGE);
  // A page whose unit is known, or is to be asked of `entry` at the first need.
  Page(FPDF_PAGE handle, FPDF_DOCUMENT document, int index, std::optional<float> userUnit, UserUnitEntry entry)
      : handle_(handle), document_(document), index_(index), limitsDocument_(document), userUnit_(userUnit),
        userUnitEntry_(entry) {}
  // Throws PageLimitError(OperationFailed) when drawing the page passes a limit.
  void require_bounded_drawing() const;
  std::unique_ptr<fpdf_page_t__, detail::ClosePage> handle_;
  FPDF_DOCUMENT document_ = nullptr;
  int index_ = 0;
  // The document whose page `index_` the limits are counted on: document_, or, for a page of a
  // copy our own edits changed (flattened form fields), the document it was copied from.
  FPDF_DOCUMENT limitsDocument_ = nullptr;
  // Filled at the first question, under the library lock every call holds.
  mutable std::optional<float> userUnit_;
  UserUnitEntry userUnitEntry_ = nullptr;
};

// Form objects at this depth or deeper (the outermost at depth 0) are not looked into.
inline constexpr int kMaxTextFormDepth = 8;

// True for a text object, or a form object at a depth below kMaxTextFormDepth one of whose
// children (at depth + 1) paints text. Callers start at depth 0.
bool object_paints_text(const PageObject& object, int depth = 0);

}  // namespace quorrel::pdfium
