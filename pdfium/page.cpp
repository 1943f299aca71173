/*
 * Wraps one loaded PDFium page for measuring, drawing, text and object queries. Geometry starts
 * from the view box: viewport_size scales it by the user unit and turns it, page_to_viewport maps
 * a point into that size, and the transform and rectangle conversions are built from mapped
 * points. Text loading and both render paths consult the document's limits by page index first,
 * and throw PageLimitError before PDFium starts the work. The objects handed out refer to the
 * page's own handle, so they are usable only while the page stays open.
 */
#include "pdfium/page.h"

#include <cmath>
#include <limits>

#include "base/numeric/numeric.h"
#include "pdfium/bitmap.h"
#include "pdfium/document.h"
#include "pdfium/error.h"
#include "pdfium/probe.h"
#include "pdfium/sys/dynamic.h"
#include "pdfium/text_page.h"

namespace quorrel::pdfium {

using pdfium_sys::dynamic::pdfium;
using zyvocr::base::numeric::roundedSaturatingCast;

namespace {

// Turns corners given in any order into left, bottom, right, top; one infinite or NaN edge rejects
// the whole rectangle. For example, left 200, bottom 0, right 100, top 50 becomes 100, 0, 200, 50.
std::optional<PageRect> normalised(float left, float bottom, float right, float top) {
  if (!std::isfinite(left) || !std::isfinite(bottom) || !std::isfinite(right) || !std::isfinite(top)) return std::nullopt;
  return PageRect{std::fmin(left, right), std::fmin(bottom, top), std::fmax(left, right), std::fmax(bottom, top)};
}

constexpr int kPageOpenAction = 0;   // FPDFPAGE_AACTION_OPEN
constexpr int kPageCloseAction = 1;  // FPDFPAGE_AACTION_CLOSE
constexpr int kPrintWithAnnotations = pdfium_sys::FPDF_ANNOT | pdfium_sys::FPDF_PRINTING;

}  // namespace

// The probe must forget the page before the close: afterwards the handle is dangling, and its
// address may come back for another page.
void detail::ClosePage::operator()(FPDF_PAGE page) const {
  probe::forget_page(page);
  pdfium().FPDF_ClosePage(page);
}

// The form environment has to know the page before its open action can run. The page and the form
// must both outlive the guard.
FormPageGuard::FormPageGuard(FPDF_PAGE page, FPDF_FORMHANDLE form) : page_(page), form_(form) {
  pdfium().FORM_OnAfterLoadPage(page_, form_);
  pdfium().FORM_DoPageAAction(page_, form_, kPageOpenAction);
}

// Undoes the constructor in reverse order while the page is still loaded, also when an exception
// unwinds the render.
FormPageGuard::~FormPageGuard() {
  pdfium().FORM_DoPageAAction(page_, form_, kPageCloseAction);
  pdfium().FORM_OnBeforeClosePage(page_, form_);
}

std::optional<PageRect> Page::media_box() const {
  float left = 0, bottom = 0, right = 0, top = 0;
  if (pdfium().FPDFPage_GetMediaBox(handle_.get(), &left, &bottom, &right, &top) == 0) return std::nullopt;
  return normalised(left, bottom, right, top);
}

std::optional<PageRect> Page::bounding_box() const {
  const auto box = view_box();
  if (!box) return std::nullopt;
  return normalised(box->left, box->bottom, box->right, box->top);
}

int Page::rotation() const { return pdfium().FPDFPage_GetRotation(handle_.get()); }

void Page::set_rotation(int quarterTurns) { pdfium().FPDFPage_SetRotation(handle_.get(), quarterTurns); }

// Read once and kept. A missing entry point, a NaN or infinite answer, or a value below 1 counts
// as 1, so 0.5 gives 1 while 2.5 stays 2.5.
float Page::user_unit() const {
  if (!userUnit_) {
    const float reported = userUnitEntry_ != nullptr ? userUnitEntry_(handle_.get()) : 1;
    userUnit_ = std::isfinite(reported) && reported >= 1 ? reported : 1;
  }
  return *userUnit_;
}

float Page::width() const { return pdfium().FPDF_GetPageWidthF(handle_.get()); }
float Page::height() const { return pdfium().FPDF_GetPageHeightF(handle_.get()); }

// Edges run left, top, right, bottom, unlike PageRect, and keep the order PDFium reports;
// bounding_box sorts them.
std::optional<Edges> Page::view_box() const {
  FS_RECTF rect{};
  if (pdfium().FPDF_GetPageBoundingBox(handle_.get(), &rect) == 0) return std::nullopt;
  return Edges{rect.left, rect.top, rect.right, rect.bottom};
}

Edges Page::view_box_or_size() const { return view_box().value_or(Edges{0, height(), width(), 0}); }

Size Page::viewport_size(const Edges& viewBox) const {
  float width = std::fabs(viewBox.right - viewBox.left) * user_unit();
  float height = std::fabs(viewBox.top - viewBox.bottom) * user_unit();
  const int turns = rotation();
  // An odd quarter turn lays the page on its side: a 612 by 792 box with user unit 2 and one turn
  // gives 1584 by 1224.
  if (turns == 1 || turns == 3) std::swap(width, height);
  return {width, height};
}

Point Page::page_to_viewport(const Edges& viewBox, float x, float y) const {
  const Size size = viewport_size(viewBox);
  // The device rectangle is as fine as an int allows: PDFium answers in whole device pixels.
  const float longer = std::fmax(std::fmax(size.width, size.height), 1.0f);
  // The longer side maps to at most 2^29 device pixels, which fits an int with room for points
  // outside the page. The cap of 1000 applies to ordinary sizes: 612 by 792 becomes 612000 by
  // 792000, so results come in thousandths. The floor of 1 above prevents a division by zero.
  const float scale = std::fmin(536870912.0f / longer, 1000.0f);
  const int deviceWidth = roundedSaturatingCast<int>(scale * size.width);
  const int deviceHeight = roundedSaturatingCast<int>(scale * size.height);
  int deviceX = 0, deviceY = 0;
  // The rotation argument is 0 because PDFium applies the page's own rotation, for which
  // viewport_size has already swapped the sides.
  pdfium().FPDF_PageToDevice(handle_.get(), 0, 0, deviceWidth, deviceHeight, 0, static_cast<double>(x),
                             static_cast<double>(y), &deviceX, &deviceY);
  return {static_cast<float>(deviceX) / scale, static_cast<float>(deviceY) / scale};
}

// Recovers the affine map from the images of the origin and the two unit points. An unrotated 612
// by 792 page at the origin with user unit 1 sends them to (0, 792), (1, 792) and (0, 791), giving
// 1, 0, 0, -1, 0, 792.
ViewportTransform Page::viewport_transform(const Edges& viewBox) const {
  const Point o = page_to_viewport(viewBox, 0, 0);
  const Point p = page_to_viewport(viewBox, 1, 0);
  const Point q = page_to_viewport(viewBox, 0, 1);
  return {p.x - o.x, q.x - o.x, p.y - o.y, q.y - o.y, o.x, o.y};
}

// The rectangle is left, bottom, right, top. Two opposite corners are enough because pages turn by
// quarters only, but a turn can swap which is smaller, hence the sorting.
ViewportRect Page::bounds_to_viewport(const Edges& viewBox, const std::array<float, 4>& rect) const {
  const Point a = page_to_viewport(viewBox, rect[0], rect[3]);
  const Point b = page_to_viewport(viewBox, rect[2], rect[1]);
  return {std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.x, b.x), std::fmax(a.y, b.y)};
}

// The union of the top-level objects' bounds, not clipped to the page; objects without bounds are
// skipped, and none is returned when no object has any.
std::optional<Edges> Page::content_bounds() const {
  std::optional<Edges> all;
  const std::uint32_t count = object_count();
  for (std::uint32_t index = 0; index < count; ++index) {
    const auto object = this->object(index);
    if (!object) continue;
    const auto bounds = object->bounds();
    if (!bounds) continue;
    if (!all) {
      all = bounds;
      continue;
    }
    all->left = std::fmin(all->left, bounds->left);
    all->bottom = std::fmin(all->bottom, bounds->bottom);
    all->right = std::fmax(all->right, bounds->right);
    all->top = std::fmax(all->top, bounds->top);
  }
  return all;
}

std::uint32_t Page::object_count() const {
  const int count = pdfium().FPDFPage_CountObjects(handle_.get());
  return count < 1 ? 0 : static_cast<std::uint32_t>(count);
}

std::optional<PageObject> Page::object(std::size_t index) const {
  // A larger index would change value in the cast to int and could name a different object.
  if (index > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
  FPDF_PAGEOBJECT object = pdfium().FPDFPage_GetObject(handle_.get(), static_cast<int>(index));
  if (object == nullptr) return std::nullopt;
  return PageObject(object, handle_.get());
}

TextPage Page::text() const {
  if (detail::textTooLong(limitsDocument_, index_)) {
    throw PageLimitError(PdfiumError::Kind::OperationFailed, PageLimit::textCharacters, index_);
  }
  FPDF_TEXTPAGE handle = pdfium().FPDFText_LoadPage(handle_.get());
  if (handle == nullptr) throw PdfiumError(PdfiumError::Kind::OperationFailed);
  probe::register_text_page(handle, handle_.get());
  return TextPage(handle);
}

// Both render paths call this first, so a refused page runs no form action and allocates no
// bitmap.
void Page::require_bounded_drawing() const {
  if (const auto limit = detail::drawingLimit(limitsDocument_, index_)) {
    throw PageLimitError(PdfiumError::Kind::OperationFailed, *limit, index_);
  }
}

Bitmap Page::render_with_form(const FormEnvironment* form, float dpi) const {
  require_bounded_drawing();
  const auto& api = pdfium();
  std::optional<FormPageGuard> guard;
  if (form != nullptr) guard.emplace(handle_.get(), form->handle());
  // Page sizes are in units of 1/72 inch: 612 by 792 at 144 dpi with user unit 1 gives 1224 by
  // 1584 pixels.
  const float scale = dpi / 72.0f * user_unit();
  const int pixelWidth = roundedSaturatingCast<int>(width() * scale);
  const int pixelHeight = roundedSaturatingCast<int>(height() * scale);
  Bitmap bitmap(pixelWidth, pixelHeight, pdfium_sys::FPDFBitmap_BGRA, nullptr, 0);
  // PDFium paints only what the page contains, so the opaque white has to be there first.
  bitmap.fill_rect(0, 0, pixelWidth, pixelHeight, 0xFFFFFFFFU);
  api.FPDF_RenderPageBitmap(bitmap.handle(), handle_.get(), 0, 0, pixelWidth, pixelHeight, 0, kPrintWithAnnotations);
  // Form fields go on top of the finished page, while the guard still holds the page open for the
  // form.
  if (form != nullptr) {
    api.FPDF_FFLDraw(form->handle(), bitmap.handle(), handle_.get(), 0, 0, pixelWidth, pixelHeight, 0, 0);
  }
  return bitmap;
}

// Draws over whatever the bitmap already holds: no background fill and no form fields.
void Page::render(Bitmap& bitmap, const FS_MATRIX& matrix, const FS_RECTF& clip, int flags) const {
  require_bounded_drawing();
  pdfium().FPDF_RenderPageBitmapWithMatrix(bitmap.handle(), handle_.get(), &matrix, &clip, flags);
}

// Images nested inside form objects are not visited, and an image lacking finite bounds or a pixel
// size is left out.
std::vector<Page::PlacedImage> Page::top_level_images() const {
  constexpr int kImageObject = 3;  // FPDF_PAGEOBJ_IMAGE
  std::vector<PlacedImage> images;
  const int count = pdfium().FPDFPage_CountObjects(handle_.get());
  for (int i = 0; i < count; ++i) {
    FPDF_PAGEOBJECT object = pdfium().FPDFPage_GetObject(handle_.get(), i);
    if (object == nullptr || pdfium().FPDFPageObj_GetType(object) != kImageObject) continue;
    float left = 0, bottom = 0, right = 0, top = 0;
    PlacedImage image;
    if (pdfium().FPDFPageObj_GetBounds(object, &left, &bottom, &right, &top) == 0 ||
        pdfium().FPDFImageObj_GetImagePixelSize(object, &image.pixelWidth, &image.pixelHeight) == 0) {
      continue;
    }
    const auto bounds = normalised(left, bottom, right, top);
    if (!bounds) continue;
    image.bounds = *bounds;
    images.push_back(image);
  }
  return images;
}

// Keeps the first top-level image whose six matrix entries match, and removes the other objects
// from the loaded page. The tolerance is relative above 1 and absolute below: with 0.01, an entry
// of 500 may differ by 5 and one of 0.2 by 0.01.
bool Page::keep_only_image_object(const Matrix& matrix, float tolerance) {
  const auto& remove = pdfium().FPDFPage_RemoveObject;
  const auto& destroy = pdfium().FPDFPageObj_Destroy;
  if (!remove || !destroy) return false;
  const auto near = [tolerance](float x, float y) { return std::fabs(x - y) <= tolerance * std::fmax(1.0f, std::fabs(y)); };
  std::optional<PageObject> kept;
  for (std::uint32_t i = 0; i < object_count() && !kept; ++i) {
    const auto candidate = object(i);
    const auto m = candidate ? candidate->matrix() : std::nullopt;
    if (!m || candidate->kind() != PageObjectKind::Image) continue;
    if (near(m->a, matrix.a) && near(m->b, matrix.b) && near(m->c, matrix.c) && near(m->d, matrix.d) &&
        near(m->e, matrix.e) && near(m->f, matrix.f)) {
      kept = candidate;
    }
  }
  // Nothing has been removed yet, so a false return leaves the page as it was.
  if (!kept) return false;
  // Goes from last to first because a removal shifts the later indexes down; with three objects it
  // visits 2, 1, 0.
  for (std::uint32_t i = object_count(); i-- > 0;) {
    const auto other = object(i);
    if (!other || other->handle() == kept->handle()) continue;
    // A successful removal passes ownership to the caller, who must destroy the object; after a
    // failed one the page still owns it, and destroying it would free it twice.
    if ((*remove)(handle_.get(), other->handle()) != 0) (*destroy)(other->handle());
  }
  return true;
}

// Searches forms depth first and stops at the first text object, judging by kind alone, not by
// visibility. A form at the depth limit is not opened and counts as having no text, which also
// bounds the recursion.
bool object_paints_text(const PageObject& object, int depth) {
  switch (object.kind()) {
    case PageObjectKind::Text: return true;
    case PageObjectKind::Form: break;
    default: return false;
  }
  if (depth >= kMaxTextFormDepth) return false;
  const std::uint32_t count = object.form_object_count().value_or(0);
  for (std::uint32_t index = 0; index < count; ++index) {
    const auto child = object.form_object(index);
    if (child && object_paints_text(*child, depth + 1)) return true;
  }
  return false;
}

}  // namespace quorrel::pdfium
