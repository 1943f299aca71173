/*
 * Copies native extraction records into the plain structs that the add-on hands to JavaScript,
 * nearly all of them member by member. Indices and flags change from unsigned to signed on the
 * way, and 64-bit metadata numbers become doubles. The structure tree takes two passes:
 * `JsStructureTree::from_native` flattens it into a list linked by indices, then
 * `Js<JsStructureTree>::write` builds the nested objects from that list. The second pass relies on
 * the order set by the first, in which a child has a higher index than its parent.
 */
#include "quorrel-napi/src/page_detail_records.h"

#include <utility>
#include <variant>

namespace quorrel_napi {
namespace {

// Keeps the 32 bits and changes how they read: values up to 2147483647 stay the same, larger ones
// come out negative, so 4294967295 becomes -1.
std::int32_t as_signed(std::uint32_t value) { return static_cast<std::int32_t>(value); }

// Absent stays absent instead of becoming 0. Integers up to 9007199254740992 (2^53) are exact;
// above that the nearest double is taken, so 9007199254740993 becomes 9007199254740992.
std::optional<double> nearest_double(const std::optional<std::uint64_t>& value) {
  if (!value) return std::nullopt;
  return static_cast<double>(*value);
}

JsStructureAttribute attribute_of(const std::string& name, const quorrel::types::StructureAttributeValue& value) {
  JsStructureAttribute attribute;
  attribute.name = name;
  // `get_if` returns a pointer, null unless the variant holds that type, so the test is on the
  // type and not the value: a held `false` still sets `booleanValue`.
  if (const bool* flag = std::get_if<bool>(&value)) attribute.booleanValue = *flag;
  if (const float* number = std::get_if<float>(&value)) attribute.numberValue = *number;
  if (const std::string* text = std::get_if<std::string>(&value)) attribute.stringValue = *text;
  return attribute;
}

// Everything but the children.
JsStructureTreeElement element_of(const quorrel::types::StructureTreeElement& native) {
  JsStructureTreeElement element;
  element.elementType = native.elementType;
  element.id = native.id;
  element.actualText = native.actualText;
  element.altText = native.altText;
  element.title = native.title;
  // The map is ordered by name, byte by byte: the order the attributes are listed in.
  for (const auto& [name, value] : native.attributes) element.attributes.push_back(attribute_of(name, value));
  element.markedContentIds = native.markedContentIds;
  for (const quorrel::types::DocumentAnnotation& annotation : native.annotations) {
    element.annotations.push_back(JsDocumentAnnotation::from_native(annotation));
  }
  // Only room is made here; `JsStructureTree::from_native` adds the indices once each child has
  // its own record.
  element.children.reserve(native.children.size());
  return element;
}

// The fold over the comma operator runs left to right, so properties are set in the order of the
// tuple.
template <typename Fields>
void write_fields(napi_env env, napi_value object, const Fields& fields, const JsStructureTreeElement& element) {
  std::apply([&](const auto&... f) { (detail::write_field(env, object, f, element), ...); }, fields);
}

// Looks each index up in `objects`, so the entries named by `indices` must have been created
// already. No indices give an empty array.
napi_value array_of(napi_env env, const std::vector<std::size_t>& indices, const std::vector<napi_value>& objects) {
  napi_value array = nullptr;
  check(env, napi_create_array_with_length(env, indices.size(), &array));
  for (std::size_t position = 0; position < indices.size(); ++position) {
    check(env, napi_set_element(env, array, static_cast<std::uint32_t>(position), objects[indices[position]]));
  }
  return array;
}

}  // namespace

// The block is never null, even for no bytes; only a default `JsBytes` has a null one.
JsBytes JsBytes::of(std::vector<std::uint8_t> bytes) {
  return {std::make_shared<std::vector<std::uint8_t>>(std::move(bytes))};
}

JsAnnotationRect JsAnnotationRect::from_native(const quorrel::types::Rect& rect) {
  return {rect.x, rect.y, rect.width, rect.height};
}

// The dereferenced value is a plain `Rect`, which picks the other overload, so this does not call
// itself.
std::optional<JsAnnotationRect> JsAnnotationRect::from_native(const std::optional<quorrel::types::Rect>& rect) {
  if (!rect) return std::nullopt;
  return from_native(*rect);
}

JsFormField JsFormField::from_native(const quorrel::types::FormField& field) {
  JsFormField js;
  js.id = field.id;
  js.fieldType = field.fieldType;
  js.page = field.page;
  js.annotationIndex = as_signed(field.annotationIndex);
  js.widgetIndex = as_signed(field.widgetIndex);
  js.objectNumber = field.objectNumber;
  js.name = field.name;
  js.alternateName = field.alternateName;
  js.value = field.value;
  js.exportValue = field.exportValue;
  // A flag in the top bit makes the number negative (0x80000000 arrives as -2147483648), yet
  // JavaScript's bitwise operators, which work on signed 32-bit integers, still find the same
  // bits.
  js.fieldFlags = as_signed(field.fieldFlags);
  js.controlCount = field.controlCount;
  js.controlIndex = field.controlIndex;
  js.checked = field.checked;
  js.rect = JsAnnotationRect::from_native(field.rect);
  js.options = field.options;
  js.selectedOptions = field.selectedOptions;
  return js;
}

JsDocumentAnnotation JsDocumentAnnotation::from_native(const quorrel::types::DocumentAnnotation& annotation) {
  JsDocumentAnnotation js;
  js.subtype = annotation.subtype;
  js.contents = annotation.contents;
  js.created = annotation.created;
  js.modified = annotation.modified;
  js.title = annotation.title;
  js.rect = JsAnnotationRect::from_native(annotation.rect);
  for (const quorrel::types::Rect& rect : annotation.quadpointRects) {
    js.quadpointRects.push_back(JsAnnotationRect::from_native(rect));
  }
  js.uri = annotation.uri;
  return js;
}

// Walks the tree with its own stack. For roots A (children B, C) and D, the stack starts as D, A;
// A is taken as 0 and pushes C, B; then B is 1, C is 2 and D is 3. That leaves `roots` as {0, 3}
// and the children of A as {1, 2}.
JsStructureTree JsStructureTree::from_native(const quorrel::types::StructureTree& tree) {
  JsStructureTree js;
  // (native element, index of its parent's record or none for a root); children are pushed last
  // first, so each subtree is taken whole before its next sibling and the records stay in order.
  constexpr std::size_t kRoot = static_cast<std::size_t>(-1);
  std::vector<std::pair<const quorrel::types::StructureTreeElement*, std::size_t>> pending;
  for (auto root = tree.roots.rbegin(); root != tree.roots.rend(); ++root) pending.emplace_back(&*root, kRoot);
  while (!pending.empty()) {
    // Copied out, not bound by reference, because the pop and the later pushes would invalidate
    // the entry.
    const auto [native, parent] = pending.back();
    pending.pop_back();
    // The size before the push is the index the new record is about to get.
    const std::size_t index = js.elements.size();
    js.elements.push_back(element_of(*native));
    if (parent == kRoot) {
      js.roots.push_back(index);
    } else {
      // The parent is reached by index because growing `elements` can move the records, which
      // would leave a pointer or reference dangling.
      js.elements[parent].children.push_back(index);
    }
    for (auto child = native->children.rbegin(); child != native->children.rend(); ++child) {
      pending.emplace_back(&*child, index);
    }
  }
  return js;
}

napi_value Js<JsStructureTree>::write(napi_env env, const JsStructureTree& tree) {
  // One handle per element, at the element's own index. No handle scope is opened here, so the
  // handles last as long as the caller's scope.
  std::vector<napi_value> objects(tree.elements.size());
  // Tests before it decrements, as the index is unsigned: three elements are visited as 2, 1, 0,
  // and none skips the loop.
  for (std::size_t index = tree.elements.size(); index-- > 0;) {
    const JsStructureTreeElement& element = tree.elements[index];
    napi_value object = nullptr;
    check(env, napi_create_object(env, &object));
    write_fields(env, object, StructureElementFields::before_children, element);
    // The children have higher indices, so their objects are filled in by now; walking forwards
    // would put null handles in the array.
    check(env, napi_set_named_property(env, object, "children", array_of(env, element.children, objects)));
    write_fields(env, object, StructureElementFields::after_children, element);
    objects[index] = object;
  }
  // Made even for a tree without elements, which is written as an object with an empty `roots`
  // array.
  napi_value object = nullptr;
  check(env, napi_create_object(env, &object));
  check(env, napi_set_named_property(env, object, "roots", array_of(env, tree.roots, objects)));
  return object;
}

JsVectorGraphics JsVectorGraphics::from_native(const quorrel::types::VectorGraphics& graphics) {
  JsVectorGraphics js;
  for (const quorrel::types::VectorShape& shape : graphics.shapes) {
    js.shapes.push_back({JsAnnotationRect::from_native(shape.bbox), shape.stroke, shape.strokeColor, shape.fill,
                         shape.fillColor, shape.hasCurve});
  }
  for (const quorrel::types::VectorLine& line : graphics.lines) {
    // Values are matched to members by position, so this list must follow the declaration order of
    // `JsVectorLine`; swapping two of the same type, such as `stroke` and `fill`, would still
    // compile.
    js.lines.push_back({line.x1, line.y1, line.x2, line.y2, line.stroke, widen(line.strokeWidth), line.strokeColor,
                        line.fill, line.fillColor});
  }
  return js;
}

JsXfaPacket JsXfaPacket::from_native(const quorrel::types::XfaPacket& packet) {
  return {packet.index, packet.name, packet.content_length, packet.content};
}

JsExtractedImage JsExtractedImage::from_native(const quorrel::types::ExtractedImage& image) {
  JsExtractedImage js;
  js.id = image.id;
  js.name = image.name;
  js.path = image.path;
  js.page = image.page;
  js.bbox = JsAnnotationRect::from_native(image.bbox);
  js.width = image.width;
  js.height = image.height;
  js.rotation = image.rotation;
  js.format = image.format;
  js.duplicateOf = image.duplicateOf;
  // `JsBytes::of` takes its argument by value, so the bytes are copied here and a script that
  // writes into the Buffer leaves the native bytes unchanged.
  js.bytes = image.bytes ? JsBytes::of(*image.bytes) : JsBytes{};  // no block: an empty Buffer
  return js;
}

JsDocumentMetadata JsDocumentMetadata::from_native(const quorrel::document_metadata::DocumentMetadata& metadata) {
  JsDocumentMetadata js;
  js.creationDate = metadata.creation_date;
  js.modDate = metadata.mod_date;
  js.fileVersion = metadata.file_version;
  js.isEncrypted = metadata.is_encrypted;
  js.securityHandlerRevision = metadata.security_handler_revision;
  // Goes through a double because a JavaScript number has no 64-bit integer form.
  js.permissions = nearest_double(metadata.permissions);
  js.eofSectionCount = metadata.eof_section_count;
  js.startxrefCount = metadata.startxref_count;
  js.trailerIdPairDiffers = metadata.trailer_id_pair_differs;
  js.rawFileSize = nearest_double(metadata.raw_file_size);
  js.xmp = metadata.xmp;
  js.xmpTruncated = metadata.xmp_truncated;
  js.signatureCount = metadata.signature_count;
  js.signatureByteRangeReachesEof = metadata.signature_byte_range_reaches_eof;
  return js;
}

}  // namespace quorrel_napi
