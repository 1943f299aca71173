// A page's interactive layer as records: its annotations, web links and form-field widgets, with
// boxes in viewport space, and the readers their texts share. Page reads them (page.h:
// annotations, links, form_fields and the widget tests).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pdfium/page.h"
#include "pdfium/sys/types.h"

namespace quorrel::pdfium {

// One annotation of the page, in /Annots order. Each text entry is absent when the key is missing
// and an empty text when the key is there but its value is empty or unreadable.
struct PdfAnnotation {
  std::string subtype;  // annotation_subtype_name
  std::optional<ViewportRect> rect;
  std::vector<ViewportRect> quadpoint_rects;  // one per quadrilateral
  bool has_quadpoints = false;
  std::optional<std::string> contents;  // "Contents"
  std::optional<std::string> created;   // "CreationDate", as stored
  std::optional<std::string> modified;  // "M", as stored
  std::optional<std::string> title;     // "T"
  // Link annotations with a URI action: the decoded URI and its raw bytes.
  std::optional<std::string> uri;
  std::optional<std::string> uri_bytes;
  std::optional<std::uint32_t> object_number;  // when above 0
};

// One clickable web link area; a link with several quadrilaterals gives one per quadrilateral.
struct PdfLink {
  std::string uri;  // never empty
  ViewportRect box;
};

// One widget annotation of a form field.
struct PdfFormField {
  // The field name, else "pdf-object-N" for an object number above 0, else "page-P-widget-W".
  std::string id;
  std::string field_type;  // form_field_type_name
  std::uint32_t page = 0;
  std::uint32_t annotation_index = 0;  // among all annotations of the page
  std::uint32_t widget_index = 0;      // among the page's widgets read
  std::optional<std::int32_t> object_number;
  std::optional<std::string> name;
  std::optional<std::string> alternate_name;
  std::optional<std::string> value;
  std::optional<std::string> export_value;
  std::uint32_t field_flags = 0;
  std::vector<std::string> options;
  std::vector<std::string> selected_options;
  // Checkbox and radio widgets only.
  std::optional<bool> checked;
  std::optional<std::int32_t> control_count;
  std::optional<std::int32_t> control_index;
  std::optional<ViewportRect> rect;
};

// "link", "widget", ... for PDFium's subtype codes 0 to 28; "unknown" for any other.
std::string_view annotation_subtype_name(int subtype);
// "pushbutton", "checkbox", "radio", "combobox", "listbox", "text", "signature" for 1 to 7;
// "unknown" otherwise.
std::string_view form_field_type_name(int type);

// An annotation's string entry `key` (UTF-16 two-call read); none when absent, unreadable or empty.
std::optional<std::string> read_annotation_string(FPDF_ANNOTATION annotation, const char* key);
// The bytes of a URI action as stored, without the terminator; none when there are none.
std::optional<std::string> read_uri_path_bytes(FPDF_DOCUMENT document, FPDF_ACTION action);
// Those bytes as UTF-8 (invalid sequences replaced), NULs trimmed from both ends; none when
// nothing is left.
std::optional<std::string> decode_uri_path(std::string_view bytes);
// The first of the three that is present and not empty.
std::optional<std::string> first_present(std::optional<std::string> a, std::optional<std::string> b,
                                         std::optional<std::string> c);

}  // namespace quorrel::pdfium
