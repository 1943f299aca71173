/*
 * Reads a page's annotation layer through PDFium's C interface and turns it into plain records,
 * with boxes converted to the viewport by the page. The readers walk the annotations or links by
 * index, hold each annotation handle for one step of the loop, and skip what PDFium cannot open.
 * Texts are fetched by shared helpers that report an empty string as absent, so that callers can
 * fall back to another source. The two flatten methods change the page itself, so what the readers
 * return can differ before and after them.
 */
#include "pdfium/annotations.h"

#include <array>
#include <cmath>
#include <memory>
#include <utility>

#include "base/unicode/convert.h"
#include "pdfium/document.h"
#include "pdfium/sys/dynamic.h"
#include "pdfium/wide_text.h"

namespace quorrel::pdfium {

using pdfium_sys::dynamic::pdfium;

namespace {

// Local copies of PDFium's macro values. They are compared with, or passed to, library calls, so
// they must keep the library's numbers.
constexpr int kLink = 2;     // FPDF_ANNOT_LINK
constexpr int kPopup = 16;   // FPDF_ANNOT_POPUP
constexpr int kWidget = 20;  // FPDF_ANNOT_WIDGET
constexpr int kInvisible = 1;  // FPDF_ANNOT_FLAG_INVISIBLE
constexpr int kHidden = 2;     // FPDF_ANNOT_FLAG_HIDDEN
constexpr int kPrint = 4;      // FPDF_ANNOT_FLAG_PRINT
constexpr int kNoView = 32;    // FPDF_ANNOT_FLAG_NOVIEW
constexpr int kCheckbox = 2;   // FPDF_FORMFIELD_CHECKBOX
constexpr int kRadio = 3;      // FPDF_FORMFIELD_RADIOBUTTON
constexpr int kTextObject = 1;  // FPDF_PAGEOBJ_TEXT
constexpr int kNormalDisplay = 0;  // FLAT_NORMALDISPLAY
constexpr int kPrinting = 1;       // FLAT_PRINT
constexpr int kFlattened = 1;      // FLATTEN_SUCCESS

// Deleter that gives the handle back to PDFium. unique_ptr does not call it for null, so a failed
// open closes nothing.
struct CloseAnnotation {
  void operator()(FPDF_ANNOTATION annotation) const { pdfium().FPDFPage_CloseAnnot(annotation); }
};
using Annotation = std::unique_ptr<fpdf_annotation_t__, CloseAnnotation>;

// The result is null when PDFium cannot open the annotation, so callers test it before use.
Annotation openAnnotation(FPDF_PAGE page, int index) { return Annotation(pdfium().FPDFPage_GetAnnot(page, index)); }

// A negative count is taken as no annotations, so the loops simply do not run.
int annotationCount(FPDF_PAGE page) { return std::max(0, pdfium().FPDFPage_GetAnnotCount(page)); }

ViewportRect rectBox(const Page& page, const Edges& viewBox, const FS_RECTF& rect) {
  return page.bounds_to_viewport(viewBox, {rect.left, rect.top, rect.right, rect.bottom});
}

// A quadrilateral's bounding rectangle in the viewport.
ViewportRect quadBox(const Page& page, const Edges& viewBox, const FS_QUADPOINTSF& quad) {
  // The corners may come in any order and the shape may be slanted, so each side is the extreme of
  // all four points. With x values 10, 50, 8 and 48, left is 8 and right is 50.
  const float left = std::fmin(std::fmin(quad.x1, quad.x2), std::fmin(quad.x3, quad.x4));
  const float right = std::fmax(std::fmax(quad.x1, quad.x2), std::fmax(quad.x3, quad.x4));
  const float bottom = std::fmin(std::fmin(quad.y1, quad.y2), std::fmin(quad.y3, quad.y4));
  const float top = std::fmax(std::fmax(quad.y1, quad.y2), std::fmax(quad.y3, quad.y4));
  return page.bounds_to_viewport(viewBox, {left, top, right, bottom});
}

// No rectangle gives none instead of a box of zeros, which would look like a real position.
std::optional<ViewportRect> annotationRect(const Page& page, const Edges& viewBox, FPDF_ANNOTATION annotation) {
  FS_RECTF rect{};
  if (pdfium().FPDFAnnot_GetRect(annotation, &rect) == 0) return std::nullopt;
  return rectBox(page, viewBox, rect);
}

// The decoded URI of a link's action, with its raw bytes; none at any missing step.
std::optional<std::pair<std::string, std::string>> linkUri(FPDF_DOCUMENT document, FPDF_LINK link) {
  if (link == nullptr) return std::nullopt;
  FPDF_ACTION action = pdfium().FPDFLink_GetAction(link);
  if (action == nullptr) return std::nullopt;
  auto bytes = read_uri_path_bytes(document, action);
  if (!bytes) return std::nullopt;
  auto uri = decode_uri_path(*bytes);
  if (!uri) return std::nullopt;
  // The raw bytes are moved out only now, after decode_uri_path has read them through a view.
  return std::pair{std::move(*uri), std::move(*bytes)};
}

// A form-field text of a widget, read like an annotation string.
template <class Getter>
std::optional<std::string> formText(Getter getter, FPDF_FORMHANDLE form, FPDF_ANNOTATION widget) {
  auto text = wide_text::read(
      [&](FPDF_WCHAR* buffer, unsigned long length) { return getter(form, widget, buffer, length); },
      {.minimum = 2, .roundUp = true});
  // An empty form text counts as absent, the same rule as in read_annotation_string.
  if (text && text->empty()) return std::nullopt;
  return text;
}

// The null check lets form_fields pass a widget's parent without first asking whether there is
// one.
std::optional<std::string> stringOf(FPDF_ANNOTATION annotation, const char* key) {
  if (annotation == nullptr) return std::nullopt;
  return read_annotation_string(annotation, key);
}

}  // namespace

std::string_view annotation_subtype_name(int subtype) {
  // The position in the table is PDFium's subtype code, so entries must not be moved: "link" sits
  // at 2, "popup" at 16 and "widget" at 20, matching the constants above.
  static constexpr std::array<std::string_view, 29> kNames = {
      "unknown",   "text",      "link",        "freetext", "line",           "square",   "circle",    "polygon",
      "polyline",  "highlight", "underline",   "squiggly", "strikeout",      "stamp",    "caret",     "ink",
      "popup",     "fileattachment", "sound",  "movie",    "widget",         "screen",   "printermark",
      "trapnet",   "watermark", "threed",      "richmedia", "xfawidget",     "redact"};
  // The sign is checked before the cast, since a negative code would turn into a huge index.
  if (subtype < 0 || static_cast<std::size_t>(subtype) >= kNames.size()) return "unknown";
  return kNames[static_cast<std::size_t>(subtype)];
}

std::string_view form_field_type_name(int type) {
  static constexpr std::array<std::string_view, 7> kNames = {"pushbutton", "checkbox", "radio",    "combobox",
                                                             "listbox",    "text",     "signature"};
  if (type < 1 || type > 7) return "unknown";
  // Field type codes start at 1 and the table at 0: code 2, kCheckbox, reads entry 1, "checkbox".
  return kNames[static_cast<std::size_t>(type - 1)];
}

std::optional<std::string> read_annotation_string(FPDF_ANNOTATION annotation, const char* key) {
  auto text = wide_text::read(
      [&](FPDF_WCHAR* buffer, unsigned long length) {
        return pdfium().FPDFAnnot_GetStringValue(annotation, key, buffer, length);
      },
      {.minimum = 2, .roundUp = true});
  // A key with an empty value looks the same here as a missing key. Page::annotations needs the
  // difference and therefore asks FPDFAnnot_HasKey first.
  if (text && text->empty()) return std::nullopt;
  return text;
}

std::optional<std::string> read_uri_path_bytes(FPDF_DOCUMENT document, FPDF_ACTION action) {
  // The first call passes no buffer and only asks for the size, which includes the terminating
  // NUL.
  const unsigned long needed = pdfium().FPDFAction_GetURIPath(document, action, nullptr, 0);
  if (needed == 0) return std::nullopt;
  std::string bytes(needed, '\0');
  const unsigned long written = pdfium().FPDFAction_GetURIPath(document, action, bytes.data(), needed);
  if (written == 0) return std::nullopt;
  // Drops the terminator: an eight-byte URI reports 9 and is cut to 8. The minimum keeps the
  // string within the buffer should the second call report more than the first.
  bytes.resize(std::min<std::size_t>(written - 1, needed));
  return bytes;
}

std::optional<std::string> decode_uri_path(std::string_view bytes) {
  // Trims NULs at the ends only; those between other characters stay. For NUL, a, b, NUL, first is
  // 1 and last is 2, so two units are kept.
  std::u16string text = zyvocr::base::unicode::toUTF16(bytes);
  const auto first = text.find_first_not_of(u'\0');
  if (first == std::u16string::npos) return std::nullopt;
  const auto last = text.find_last_not_of(u'\0');
  return zyvocr::base::unicode::toUTF8(std::u16string_view(text).substr(first, last - first + 1));
}

// The arguments are taken by value so the winner can be moved out. All three are therefore
// computed by the caller even when the first one is enough.
std::optional<std::string> first_present(std::optional<std::string> a, std::optional<std::string> b,
                                         std::optional<std::string> c) {
  for (auto* text : {&a, &b, &c}) {
    if (*text && !(*text)->empty()) return std::move(**text);
  }
  return std::nullopt;
}

std::vector<PdfAnnotation> Page::annotations(const Edges& viewBox) const {
  const auto& api = pdfium();
  std::vector<PdfAnnotation> records;
  const int count = annotationCount(handle());
  for (int index = 0; index < count; ++index) {
    // The handle closes at the end of each pass, on the skipping paths too.
    const Annotation annotation = openAnnotation(handle(), index);
    // A skipped annotation leaves no record, so a position in the result is not always the
    // annotation's index on the page.
    if (!annotation) continue;
    PdfAnnotation record;
    const int subtype = api.FPDFAnnot_GetSubtype(annotation.get());
    record.subtype = annotation_subtype_name(subtype);
    record.rect = annotationRect(*this, viewBox, annotation.get());
    // Stays true even if single quadrilaterals cannot be read below, so quadpoint_rects may hold
    // fewer boxes than the annotation has, or none.
    record.has_quadpoints = api.FPDFAnnot_HasAttachmentPoints(annotation.get()) != 0;
    if (record.has_quadpoints) {
      const std::size_t quads = api.FPDFAnnot_CountAttachmentPoints(annotation.get());
      for (std::size_t quad = 0; quad < quads; ++quad) {
        FS_QUADPOINTSF points{};
        if (api.FPDFAnnot_GetAttachmentPoints(annotation.get(), quad, &points) == 0) continue;
        record.quadpoint_rects.push_back(quadBox(*this, viewBox, points));
      }
    }
    if (subtype == kLink) {
      if (auto uri = linkUri(document(), api.FPDFAnnot_GetLink(annotation.get()))) {
        record.uri = std::move(uri->first);
        record.uri_bytes = std::move(uri->second);
      }
    }
    // Numbers of 0 or less identify no object and leave the field absent.
    if (const int number = api.FPDFAnnot_GetObjNum(annotation.get()); number > 0) {
      record.object_number = static_cast<std::uint32_t>(number);
    }
    // Keeps a missing key apart from an empty one: without "T" the title is absent, while "T" with
    // an empty or unreadable value gives "".
    const auto entry = [&](const char* key) -> std::optional<std::string> {
      if (api.FPDFAnnot_HasKey(annotation.get(), key) == 0) return std::nullopt;
      return read_annotation_string(annotation.get(), key).value_or("");
    };
    record.contents = entry("Contents");
    record.created = entry("CreationDate");
    record.modified = entry("M");
    record.title = entry("T");
    records.push_back(std::move(record));
  }
  return records;
}

std::vector<PdfLink> Page::links(const Edges& viewBox) const {
  const auto& api = pdfium();
  std::vector<PdfLink> links;
  // PDFium's own cursor: it starts at 0 and is handed back untouched. The call moves it on, so
  // skipping a link with continue cannot repeat it.
  int position = 0;
  FPDF_LINK link = nullptr;
  while (api.FPDFLink_Enumerate(handle(), &position, &link) != 0) {
    if (link == nullptr) continue;
    const auto uri = linkUri(document(), link);
    if (!uri) continue;
    // Records whether a quadrilateral gave a box. The annotation's rectangle is only the fallback,
    // as adding it as well would report the same area twice. A link with two readable
    // quadrilaterals gives two entries and none for its rectangle.
    bool placed = false;
    const int quads = api.FPDFLink_CountQuadPoints(link);
    for (int quad = 0; quad < quads; ++quad) {
      FS_QUADPOINTSF points{};
      if (api.FPDFLink_GetQuadPoints(link, quad, &points) == 0) continue;
      links.push_back(PdfLink{uri->first, quadBox(*this, viewBox, points)});
      placed = true;
    }
    FS_RECTF rect{};
    if (!placed && api.FPDFLink_GetAnnotRect(link, &rect) != 0) {
      links.push_back(PdfLink{uri->first, rectBox(*this, viewBox, rect)});
    }
  }
  return links;
}

// Builds one record per widget. Name, alternate name and value are each looked up in three places,
// in order: the form interface, the widget's own dictionary, then its parent's.
std::vector<PdfFormField> Page::form_fields(const FormEnvironment& form, const Edges& viewBox,
                                            std::uint32_t pageNumber) const {
  const auto& api = pdfium();
  FPDF_FORMHANDLE formHandle = form.handle();
  std::vector<PdfFormField> fields;
  const int count = annotationCount(handle());
  for (int index = 0; index < count; ++index) {
    const Annotation widget = openAnnotation(handle(), index);
    if (!widget || api.FPDFAnnot_GetSubtype(widget.get()) != kWidget) continue;
    // In PDF a field split over several widgets keeps shared entries in the parent. Only the
    // direct parent is asked, not further ancestors.
    const Annotation parent(api.FPDFAnnot_GetLinkedAnnot(widget.get(), "Parent"));
    PdfFormField field;
    field.name = first_present(formText(api.FPDFAnnot_GetFormFieldName, formHandle, widget.get()),
                               stringOf(widget.get(), "T"), stringOf(parent.get(), "T"));
    field.alternate_name = first_present(formText(api.FPDFAnnot_GetFormFieldAlternateName, formHandle, widget.get()),
                                         stringOf(widget.get(), "TU"), stringOf(parent.get(), "TU"));
    field.value = first_present(formText(api.FPDFAnnot_GetFormFieldValue, formHandle, widget.get()),
                                stringOf(widget.get(), "V"), stringOf(parent.get(), "V"));
    const auto appearanceState = stringOf(widget.get(), "AS");
    // The parent's "V" is left out here: it is shared by all the widgets below it, so it could not
    // say which value belongs to this one.
    field.export_value = first_present(formText(api.FPDFAnnot_GetFormFieldExportValue, formHandle, widget.get()),
                                       stringOf(widget.get(), "V"), std::nullopt);
    // "Off" is PDF's name for the unselected state. Any other state names the button's own value:
    // "Yes" with no other source gives "Yes".
    if (!field.export_value && appearanceState && *appearanceState != "Off") field.export_value = appearanceState;
    const int type = api.FPDFAnnot_GetFormFieldType(formHandle, widget.get());
    field.field_type = form_field_type_name(type);
    if (const int number = api.FPDFAnnot_GetObjNum(widget.get()); number > 0) field.object_number = number;
    field.page = pageNumber;
    field.annotation_index = static_cast<std::uint32_t>(index);
    // Taken before the record is added, so it counts the widgets read so far. If annotations 1 and
    // 3 are the widgets, their widget_index values are 0 and 1.
    field.widget_index = static_cast<std::uint32_t>(fields.size());
    if (field.name) {
      // Widgets that share a field name, such as the buttons of a radio group, also share this id;
      // annotation_index tells them apart within a page.
      field.id = *field.name;
    } else if (field.object_number) {
      field.id = "pdf-object-" + std::to_string(*field.object_number);
    } else {
      field.id = "page-" + std::to_string(pageNumber) + "-widget-" + std::to_string(field.widget_index);
    }
    field.rect = annotationRect(*this, viewBox, widget.get());
    const int options = api.FPDFAnnot_GetOptionCount(formHandle, widget.get());
    for (int option = 0; option < options; ++option) {
      // A length of zero means there is no label, and the option is left out. A label that has a
      // length but cannot be read still takes a place, as "".
      if (api.FPDFAnnot_GetOptionLabel(formHandle, widget.get(), option, nullptr, 0) == 0) continue;
      auto label = wide_text::read(
          [&](FPDF_WCHAR* buffer, unsigned long length) {
            return api.FPDFAnnot_GetOptionLabel(formHandle, widget.get(), option, buffer, length);
          },
          {.minimum = 2, .roundUp = true});
      field.options.push_back(label.value_or(""));
      // Asks by PDFium's option number, not by the position in `options`, because the two drift
      // apart once an option has been left out.
      if (api.FPDFAnnot_IsOptionSelected(formHandle, widget.get(), option) != 0) {
        field.selected_options.push_back(field.options.back());
      }
    }
    // For other field types these three stay absent, so an absent `checked` means "does not
    // apply", not "unchecked".
    if (type == kCheckbox || type == kRadio) {
      // Either source is enough: the form interface's answer, or an appearance state other than
      // "Off".
      field.checked = api.FPDFAnnot_IsChecked(formHandle, widget.get()) != 0 ||
                      (appearanceState && *appearanceState != "Off");
      // A negative count or index is no usable answer and is left absent.
      if (const int controls = api.FPDFAnnot_GetFormControlCount(formHandle, widget.get()); controls >= 0) {
        field.control_count = controls;
      }
      if (const int control = api.FPDFAnnot_GetFormControlIndex(formHandle, widget.get()); control >= 0) {
        field.control_index = control;
      }
    }
    field.field_flags = static_cast<std::uint32_t>(api.FPDFAnnot_GetFormFieldFlags(formHandle, widget.get()));
    fields.push_back(std::move(field));
  }
  return fields;
}

// Stops at the first text object found in the appearance of an annotation that would be printed.
// Popups and hidden annotations are passed over as well.
bool Page::has_annotation_text() const {
  const auto& api = pdfium();
  const int count = annotationCount(handle());
  for (int index = 0; index < count; ++index) {
    const Annotation annotation = openAnnotation(handle(), index);
    // Page rasters for recognition are drawn for printing: an annotation without the Print flag
    // is not on them, so its text is nothing recognition could read.
    if (!annotation) continue;
    const int flags = api.FPDFAnnot_GetFlags(annotation.get());
    if (api.FPDFAnnot_GetSubtype(annotation.get()) == kPopup || (flags & kHidden) != 0 || (flags & kPrint) == 0) {
      continue;
    }
    const int objects = api.FPDFAnnot_GetObjectCount(annotation.get());
    for (int object = 0; object < objects; ++object) {
      FPDF_PAGEOBJECT appearance = api.FPDFAnnot_GetObject(annotation.get(), object);
      if (appearance != nullptr && api.FPDFPageObj_GetType(appearance) == kTextObject) return true;
    }
  }
  return false;
}

// Gives the boxes of widgets that show text on screen. It tests the flags that matter for viewing,
// so unlike has_annotation_text it does not ask for the Print flag.
std::vector<ViewportRect> Page::form_widget_text_rects(const Edges& viewBox) const {
  const auto& api = pdfium();
  std::vector<ViewportRect> rects;
  const int count = annotationCount(handle());
  for (int index = 0; index < count; ++index) {
    const Annotation widget = openAnnotation(handle(), index);
    if (!widget || api.FPDFAnnot_GetSubtype(widget.get()) != kWidget ||
        (api.FPDFAnnot_GetFlags(widget.get()) & (kInvisible | kHidden | kNoView)) != 0) {
      continue;
    }
    const int objects = api.FPDFAnnot_GetObjectCount(widget.get());
    for (int object = 0; object < objects; ++object) {
      FPDF_PAGEOBJECT appearance = api.FPDFAnnot_GetObject(widget.get(), object);
      if (appearance == nullptr || !object_paints_text(PageObject(appearance, handle()))) continue;
      // The box is that of the whole widget, not of the text inside it.
      if (const auto rect = annotationRect(*this, viewBox, widget.get())) rects.push_back(*rect);
      // One text-painting object settles the widget, so each widget gives at most one box.
      break;
    }
  }
  return rects;
}

bool Page::text_objects_overlap(const Edges& viewBox, const std::vector<ViewportRect>& rects) const {
  // Without boxes nothing can overlap, and the walk over the page's objects is spared.
  if (rects.empty()) return false;
  const auto& api = pdfium();
  const int count = api.FPDFPage_CountObjects(handle());
  for (int index = 0; index < count; ++index) {
    FPDF_PAGEOBJECT object = api.FPDFPage_GetObject(handle(), index);
    if (object == nullptr || api.FPDFPageObj_GetType(object) != kTextObject) continue;
    float left = 0, bottom = 0, right = 0, top = 0;
    if (api.FPDFPageObj_GetBounds(object, &left, &bottom, &right, &top) == 0) continue;
    const ViewportRect box = bounds_to_viewport(viewBox, {left, bottom, right, top});
    for (const ViewportRect& rect : rects) {
      // The comparisons are strict, so boxes that merely touch do not count: a text box ending at
      // x 100 and a widget starting at 100 do not overlap.
      if (box.x0 < rect.x1 && box.x1 > rect.x0 && box.y0 < rect.y1 && box.y1 > rect.y0) return true;
    }
  }
  return false;
}

// PDFium flattens a page as a whole and leaves hidden annotations out. So all but the widgets are
// hidden first, and only the widgets are drawn into the page content. On success the added hidden
// flags stay set; on failure they are put back.
bool Page::flatten_form_widgets_for_display() {
  const auto& api = pdfium();
  // Both functions are optional in the loaded library, so they are checked before anything on the
  // page is changed.
  if (!api.FPDFPage_Flatten || !api.FPDFAnnot_SetFlags) return false;
  const auto setFlags = *api.FPDFAnnot_SetFlags;
  // (annotation index, its flags before hiding)
  std::vector<std::pair<int, int>> hidden;
  // Reopens each annotation by index, since its handle was closed after hiding, and writes back
  // the recorded flags. It returns false so that a failing path can end with `return restore()`.
  const auto restore = [&] {
    for (const auto& [index, flags] : hidden) {
      if (const Annotation annotation = openAnnotation(handle(), index)) setFlags(annotation.get(), flags);
    }
    return false;
  };
  const int count = annotationCount(handle());
  for (int index = 0; index < count; ++index) {
    const Annotation annotation = openAnnotation(handle(), index);
    if (!annotation) continue;
    const int flags = api.FPDFAnnot_GetFlags(annotation.get());
    // Annotations that were hidden already are not recorded, so a restore cannot make them
    // visible.
    if (api.FPDFAnnot_GetSubtype(annotation.get()) == kWidget || (flags & kHidden) != 0) continue;
    // A failure midway undoes the ones hidden so far. Flags of 4 become 6 here, and the recorded 4
    // is what a restore writes back.
    if (setFlags(annotation.get(), flags | kHidden) == 0) return restore();
    hidden.emplace_back(index, flags);
  }
  // Success is the only result accepted: PDFium's "nothing to do" also restores the flags and
  // returns false.
  if ((*api.FPDFPage_Flatten)(handle(), kNormalDisplay) == kFlattened) return true;
  return restore();
}

int Page::annotation_count() const { return annotationCount(handle()); }

// Flattens without hiding anything first. False covers a library without the function, a failure
// and a page with nothing to flatten, so it does not by itself mean an error.
bool Page::flatten_annotations_for_printing() {
  const auto& api = pdfium();
  if (!api.FPDFPage_Flatten) return false;
  return (*api.FPDFPage_Flatten)(handle(), kPrinting) == kFlattened;
}

}  // namespace quorrel::pdfium
