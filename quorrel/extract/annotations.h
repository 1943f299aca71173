// A page's annotations, form fields and structure tree as the parse result reports them, made from the
// PDFium wrapper's records.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "pdfium/annotations.h"
#include "pdfium/struct_tree.h"
#include "quorrel/types/annotation.h"
#include "quorrel/types/page.h"
#include "quorrel/types/structure.h"

namespace quorrel::extract {

// The page's link annotations by object number, for the structure tree's references to them;
// annotations without an object number are left out, and a later one replaces an earlier one
// with the same number.
using LinkAnnotations = std::map<std::uint32_t, pdfium::PdfAnnotation>;
LinkAnnotations link_annotations_by_object_number(const std::vector<pdfium::PdfAnnotation>& annotations);

// Boxes from corners to x, y, width, height; empty texts left out, the URI kept as it is.
types::DocumentAnnotation document_annotation(const pdfium::PdfAnnotation& annotation);

// The element and its subtree, each element listing the link annotations its object references
// name (references to anything else are dropped).
types::StructureTreeElement structure_tree_element(pdfium::StructureElement element, const LinkAnnotations& links);

// A form-field widget, its box from corners to x, y, width, height.
types::FormField form_field(pdfium::PdfFormField field);

// A flattened structure node, its box from corners to x, y, width, height.
types::StructNode struct_node(pdfium::StructNode node);

}  // namespace quorrel::extract
