/*
 * Converts the PDFium wrapper's records into the parse result's types, one record at a time and
 * without calling PDFium. Boxes change from two corners to origin and size on the way. Link
 * annotations are indexed first, because the structure tree names them only by object number; the
 * conversion of each element then looks its references up in that index and embeds a full
 * annotation record for each link found.
 */
#include "quorrel/extract/annotations.h"

#include <utility>

namespace quorrel::extract {

namespace {

// Corners (10, 20) and (110, 50) give x 10, y 20, width 100, height 30. The corners are not
// reordered, so x1 below x0 gives a negative width.
types::Rect cornersToRect(float x0, float y0, float x1, float y1) { return {x0, y0, x1 - x0, y1 - y0}; }
types::Rect cornersToRect(const pdfium::ViewportRect& r) { return cornersToRect(r.x0, r.y0, r.x1, r.y1); }

// Folds a present but empty text into an absent one, so readers of the record have one case to
// test.
std::optional<std::string> unlessEmpty(const std::optional<std::string>& text) {
  if (text && text->empty()) return std::nullopt;
  return text;
}

// Alternatives are matched by position, so both variants must list them in the same order. Naming
// the index also stops a converting constructor from picking another alternative for the value.
types::StructureAttributeValue attributeValue(pdfium::StructureAttributeValue&& value) {
  switch (value.index()) {
    case 0: return types::StructureAttributeValue(std::in_place_index<0>, std::get<0>(value));
    case 1: return types::StructureAttributeValue(std::in_place_index<1>, std::get<1>(value));
    default: return types::StructureAttributeValue(std::in_place_index<2>, std::move(std::get<2>(value)));
  }
}

}  // namespace

LinkAnnotations link_annotations_by_object_number(const std::vector<pdfium::PdfAnnotation>& annotations) {
  LinkAnnotations links;
  for (const pdfium::PdfAnnotation& annotation : annotations) {
    // The number is the map's key, so a link without one could not be looked up.
    if (annotation.subtype == "link" && annotation.object_number) {
      links.insert_or_assign(*annotation.object_number, annotation);
    }
  }
  return links;
}

types::DocumentAnnotation document_annotation(const pdfium::PdfAnnotation& annotation) {
  types::DocumentAnnotation record;
  record.subtype = annotation.subtype;
  // Without a rectangle the record keeps its default one.
  if (annotation.rect) record.rect = cornersToRect(*annotation.rect);
  record.contents = unlessEmpty(annotation.contents);
  record.created = unlessEmpty(annotation.created);
  record.modified = unlessEmpty(annotation.modified);
  record.title = unlessEmpty(annotation.title);
  record.quadpointRects.reserve(annotation.quadpoint_rects.size());
  for (const pdfium::ViewportRect& quad : annotation.quadpoint_rects) record.quadpointRects.push_back(cornersToRect(quad));
  record.uri = annotation.uri;
  return record;
}

// Recursive over the element's depth, which the reader bounds (pdfium::kMaxStructureDepth).
types::StructureTreeElement structure_tree_element(pdfium::StructureElement element, const LinkAnnotations& links) {
  // The element is taken by value and emptied field by field; links is only read, so one index
  // serves the whole tree.
  types::StructureTreeElement record;
  record.elementType = std::move(element.element_type);
  record.markedContentIds = std::move(element.marked_content_ids);
  record.id = std::move(element.id);
  record.actualText = std::move(element.actual_text);
  record.altText = std::move(element.alt_text);
  record.title = std::move(element.title);
  for (auto& [name, value] : element.attributes) record.attributes.emplace(name, attributeValue(std::move(value)));
  record.children.reserve(element.children.size());
  for (pdfium::StructureElement& child : element.children) {
    // Children are converted in their order in the element, and each is moved, which spares
    // copying its subtree at every level.
    record.children.push_back(structure_tree_element(std::move(child), links));
  }
  for (const std::int32_t number : element.object_numbers) {
    // Keys are unsigned: without this test -1 would be cast to 4294967295 and looked up as that
    // object.
    if (number < 0) continue;
    const auto found = links.find(static_cast<std::uint32_t>(number));
    // The annotation is converted afresh and stays in the index, so several elements may refer to
    // the same link.
    if (found != links.end()) record.annotations.push_back(document_annotation(found->second));
  }
  return record;
}

// Takes the field by value so that a caller can move it in and its texts and option lists pass on
// without a copy.
types::FormField form_field(pdfium::PdfFormField field) {
  types::FormField record;
  record.id = std::move(field.id);
  record.fieldType = std::move(field.field_type);
  record.page = field.page;
  record.annotationIndex = field.annotation_index;
  record.widgetIndex = field.widget_index;
  record.objectNumber = field.object_number;
  record.name = std::move(field.name);
  record.alternateName = std::move(field.alternate_name);
  record.value = std::move(field.value);
  record.exportValue = std::move(field.export_value);
  record.fieldFlags = field.field_flags;
  record.controlCount = field.control_count;
  record.controlIndex = field.control_index;
  record.checked = field.checked;
  if (field.rect) record.rect = cornersToRect(*field.rect);
  record.options = std::move(field.options);
  record.selectedOptions = std::move(field.selected_options);
  return record;
}

types::StructNode struct_node(pdfium::StructNode node) {
  types::StructNode record;
  record.role = std::move(node.role);
  record.mcids = std::move(node.mcids);
  record.altText = std::move(node.alt_text);
  // The four numbers are read as x0, y0, x1, y1: {10, 20, 110, 50} becomes a box 100 wide and 30
  // high. A node without a box keeps the record's default.
  if (node.bbox) record.bbox = cornersToRect((*node.bbox)[0], (*node.bbox)[1], (*node.bbox)[2], (*node.bbox)[3]);
  return record;
}

}  // namespace quorrel::extract
