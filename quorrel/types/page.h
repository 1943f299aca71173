// One extracted page as the parse result reports it (`Page`), with the records only a page holds:
// its form-field widgets (`FormField`) and, for a page that failed and was skipped, `PageError`.
// Boxes are in the page's viewport space.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorrel/types/annotation.h"
#include "quorrel/types/graphics.h"
#include "quorrel/types/image.h"
#include "quorrel/types/rect.h"
#include "quorrel/types/structure.h"
#include "quorrel/types/text_item.h"

namespace quorrel::types {

// One widget of a form field.
struct FormField {
  // The field name, else "pdf-object-N" with the widget's object number, else "page-P-widget-W".
  std::string id;
  std::string fieldType;  // "text", "checkbox", "radio", ...
  std::uint32_t page = 0;
  std::uint32_t annotationIndex = 0;  // among all annotations of the page
  std::uint32_t widgetIndex = 0;      // among the page's widgets read
  std::optional<std::int32_t> objectNumber;
  std::optional<std::string> name;
  std::optional<std::string> alternateName;
  std::optional<std::string> value;
  std::optional<std::string> exportValue;
  std::uint32_t fieldFlags = 0;
  std::optional<std::int32_t> controlCount;  // checkbox and radio widgets only
  std::optional<std::int32_t> controlIndex;
  std::optional<bool> checked;
  std::optional<Rect> rect;
  std::vector<std::string> options;
  std::vector<std::string> selectedOptions;

  bool operator==(const FormField&) const = default;
};

// A page that failed and was skipped: its number from 1 and the error's display text.
struct PageError {
  std::uint32_t pageNum = 0;
  std::string message;

  bool operator==(const PageError&) const = default;
};

struct Page {
  std::vector<TextItem> textItems;  // link targets and strike-through applied
  std::vector<GraphicPrimitive> graphics;
  std::vector<StructNode> structNodes;  // empty for an untagged page
  std::vector<ImageRef> imageRefs;      // without their byte buffers
  std::optional<std::string> pageLabel;
  std::optional<VectorGraphics> vectorGraphics;         // only when asked for
  std::optional<std::vector<DocumentAnnotation>> annotations;  // only when asked for
  // Only when asked for; empty when the document has no form environment.
  std::optional<std::vector<FormField>> formFields;
  std::optional<StructureTree> structureTree;  // only when asked for
  // The skew angle in degrees that recognition measured; extraction leaves it absent.
  std::optional<float> ocrSkew;
  std::uint32_t pageNum = 0;  // from 1
  std::optional<Rect> contentBounds;  // only when asked for and PDFium reports bounds
  float width = 0;  // the viewport size
  float height = 0;
};

}  // namespace quorrel::types
