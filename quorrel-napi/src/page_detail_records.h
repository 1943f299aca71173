// What extraction finds besides text, as JavaScript receives it: form fields, annotations, the
// structure tree and vector graphics of a page, and the document's images, XFA packets and raw-file
// metadata. Written to JavaScript only. Each record is made from its native record by `from_native`,
// which copies and leaves the native record alone; 32-bit floats are widened (595.3 shows as
// 595.2999877929688), and `JsAnnotationRect` is the rectangle of every result record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "quorrel-napi/src/record.h"
#include "quorrel/document_metadata/document_metadata.h"
#include "quorrel/types/annotation.h"
#include "quorrel/types/graphics.h"
#include "quorrel/types/image.h"
#include "quorrel/types/page.h"
#include "quorrel/types/rect.h"
#include "quorrel/types/structure.h"
#include "quorrel/types/xfa_packet.h"

namespace quorrel_napi {

// Bytes that become a Buffer: the record's own block, which the Buffer takes over without another
// copy where the host allows it.
struct JsBytes {
  // Null in a default record, which is different from a block holding no bytes. Copying a
  // `JsBytes` copies the pointer alone, so both copies refer to the same bytes.
  std::shared_ptr<std::vector<std::uint8_t>> block;

  // Holds `bytes`: moved in when the caller gives them up, copied once otherwise.
  static JsBytes of(std::vector<std::uint8_t> bytes);
};

// Must be visible wherever a record with a `JsBytes` member is written, since the general `Js`
// template would otherwise be chosen. It has no `read`, so bytes go one way, towards JavaScript.
template <>
struct Js<JsBytes> {
  // Passes the shared pointer itself, not the bytes, so ownership can be shared without a copy.
  // The pointer may be null.
  static napi_value write(napi_env env, const JsBytes& bytes) { return write_bytes(env, bytes.block); }
};

// A plain aggregate that `from_native` fills by position: a member inserted between these four
// would shift the values after it.
struct JsAnnotationRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  static JsAnnotationRect from_native(const quorrel::types::Rect& rect);
  // Keeps "no rectangle" apart from a rectangle of size 0 at the origin, which would be a present
  // value with four zeros.
  static std::optional<JsAnnotationRect> from_native(const std::optional<quorrel::types::Rect>& rect);
};

// Optional members tell a missing entry from an empty or zero one: a field with an empty `value`
// has a present, empty string, while a field without a value has none. The other members always
// hold something.
struct JsFormField {
  std::string id;
  std::string fieldType;
  std::uint32_t page = 0;
  // This, `widgetIndex` and `fieldFlags` are unsigned in the native record and keep their bits
  // here, so a native value above 2147483647 shows as negative.
  std::int32_t annotationIndex = 0;
  std::int32_t widgetIndex = 0;
  std::optional<std::int32_t> objectNumber;
  std::optional<std::string> name;
  std::optional<std::string> alternateName;
  std::optional<std::string> value;
  std::optional<std::string> exportValue;
  std::int32_t fieldFlags = 0;
  std::optional<std::int32_t> controlCount;
  std::optional<std::int32_t> controlIndex;
  // Three states: true, false, and absent when the native field carries no checked state. Code
  // that reads it should not treat absent as false without meaning to.
  std::optional<bool> checked;
  std::optional<JsAnnotationRect> rect;
  // Both lists are copied in native order and are empty, not absent, when there is nothing to
  // list. Nothing here checks that a selected option also occurs in `options`.
  std::vector<std::string> options;
  std::vector<std::string> selectedOptions;

  static JsFormField from_native(const quorrel::types::FormField& field);
};

// Stands on its own and also serves as the annotation type inside structure elements; both go
// through the same `from_native`, so a change to it shows in both places.
struct JsDocumentAnnotation {
  std::string subtype;
  std::optional<std::string> contents;
  // This and `modified` are copied as text; they are not parsed or brought into another date
  // format.
  std::optional<std::string> created;
  std::optional<std::string> modified;
  std::optional<std::string> title;
  std::optional<JsAnnotationRect> rect;
  // One rectangle for each native one, in the same order; empty when the annotation has none.
  std::vector<JsAnnotationRect> quadpointRects;
  std::optional<std::string> uri;

  static JsDocumentAnnotation from_native(const quorrel::types::DocumentAnnotation& annotation);
};

// One attribute with exactly one of the three values set.
struct JsStructureAttribute {
  std::string name;
  // Check whether it is present, not whether it is true: an attribute whose value is false has
  // this set to false and the other two absent.
  std::optional<bool> booleanValue;
  // Widened from a 32-bit float, so a native 0.1 reads as 0.10000000149011612.
  std::optional<double> numberValue;
  std::optional<std::string> stringValue;
};

// One element without its subtree: `children` are indices into the tree's `elements`.
struct JsStructureTreeElement {
  std::string elementType;
  std::optional<std::string> id;
  std::optional<std::string> actualText;
  std::optional<std::string> altText;
  std::optional<std::string> title;
  std::vector<JsStructureAttribute> attributes;  // by name, byte order
  std::vector<std::int32_t> markedContentIds;
  // In ascending order, and each is greater than the index of this element. Meaningless without
  // the tree that holds the element, so an element cannot be moved to another tree on its own.
  std::vector<std::size_t> children;
  std::vector<JsDocumentAnnotation> annotations;
};

// A page's structure tree held flat, every element before its children, so that no depth of the
// tree makes its conversion, writing or release recurse. Written as { roots: [...] } with each
// element's `children` nested as usual.
struct JsStructureTree {
  // Indices refer to positions in this list, so removing, inserting or sorting elements means
  // renumbering `children` and `roots`. A child must stay behind its parent, or the writer would
  // use an object it has not made yet.
  std::vector<JsStructureTreeElement> elements;
  // Ascending, starting with 0 unless the tree is empty. Each element is listed exactly once,
  // either here or in the `children` of one parent.
  std::vector<std::size_t> roots;

  // Holds pointers into `tree` while it runs, so the native tree must not change during the call;
  // the result owns copies and can outlive it.
  static JsStructureTree from_native(const quorrel::types::StructureTree& tree);
};

// Filled by position in `JsVectorGraphics::from_native`, so the order of the members is part of
// the contract. The colours are copied independently of the `stroke` and `fill` flags, and nothing
// here forces them to agree.
struct JsVectorShape {
  JsAnnotationRect bbox;
  bool stroke = false;
  std::optional<std::string> strokeColor;
  bool fill = false;
  std::optional<std::string> fillColor;
  bool hasCurve = false;
};

// Also filled by position. The four coordinates share a type, so exchanging two of them here
// without changing `from_native` would go unnoticed by the compiler.
struct JsVectorLine {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  bool stroke = false;
  // Absent is not the same as a width of 0.
  std::optional<double> strokeWidth;
  std::optional<std::string> strokeColor;
  bool fill = false;
  std::optional<std::string> fillColor;
};

// Two separate lists, each in native order. The drawing order between a shape and a line cannot be
// told from them.
struct JsVectorGraphics {
  std::vector<JsVectorShape> shapes;
  std::vector<JsVectorLine> lines;

  static JsVectorGraphics from_native(const quorrel::types::VectorGraphics& graphics);
};

struct JsXfaPacket {
  std::uint32_t index = 0;
  std::optional<std::string> name;
  // Copied from the packet and not measured from `content`, so it is set even when `content` is
  // absent.
  std::uint32_t contentLength = 0;
  std::optional<std::string> content;

  static JsXfaPacket from_native(const quorrel::types::XfaPacket& packet);
};

// Each record with bytes owns its own copy: three native images sharing one block of 1 MB take up
// 3 MB once converted.
struct JsExtractedImage {
  std::string id;
  std::string name;
  std::optional<std::string> path;
  std::uint32_t page = 0;
  // Not optional, unlike the rectangles of form fields and annotations: an image always comes with
  // a box.
  JsAnnotationRect bbox;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double rotation = 0;
  std::string format;
  std::optional<std::string> duplicateOf;
  JsBytes bytes;  // a copy: the native bytes are shared with the image's duplicates

  static JsExtractedImage from_native(const quorrel::types::ExtractedImage& image);
};

// Every member is optional, so a value that was not determined stays apart from false, 0 or an
// empty string. A reader that needs a plain yes or no has to decide what absent means.
struct JsDocumentMetadata {
  std::optional<std::string> creationDate;
  std::optional<std::string> modDate;
  std::optional<std::int32_t> fileVersion;
  std::optional<bool> isEncrypted;
  std::optional<std::int32_t> securityHandlerRevision;
  // Exact up to 2^53. With all 64 bits set the result rounds up to 18446744073709551616, so single
  // bits can no longer be read from such a value.
  std::optional<double> permissions;  // the 64-bit value as the nearest double
  std::optional<std::uint32_t> eofSectionCount;
  std::optional<std::uint32_t> startxrefCount;
  std::optional<bool> trailerIdPairDiffers;
  std::optional<double> rawFileSize;  // the 64-bit value as the nearest double
  std::optional<std::string> xmp;
  std::optional<bool> xmpTruncated;
  std::optional<std::uint32_t> signatureCount;
  std::optional<bool> signatureByteRangeReachesEof;

  static JsDocumentMetadata from_native(const quorrel::document_metadata::DocumentMetadata& metadata);
};

// Pairs each JavaScript property name with the member behind it. The strings are what scripts see:
// renaming a member leaves them alone, while changing a string changes the interface.
template <>
struct Record<JsAnnotationRect> {
  // Names the record type itself; it is separate from a property called `name`, which some of the
  // records below also have.
  static constexpr const char* name = "JsAnnotationRect";
  static constexpr auto fields =
      std::make_tuple(field("x", &JsAnnotationRect::x), field("y", &JsAnnotationRect::y),
                      field("width", &JsAnnotationRect::width), field("height", &JsAnnotationRect::height));
};

// A new member needs three edits to reach JavaScript: the struct, the copy in `from_native`, and
// an entry here. Leaving out the last compiles, but the value is not listed for writing.
template <>
struct Record<JsFormField> {
  static constexpr const char* name = "JsFormField";
  static constexpr auto fields = std::make_tuple(
      field("id", &JsFormField::id),
      field("fieldType", &JsFormField::fieldType),
      field("page", &JsFormField::page),
      field("annotationIndex", &JsFormField::annotationIndex),
      field("widgetIndex", &JsFormField::widgetIndex),
      field("objectNumber", &JsFormField::objectNumber),
      field("name", &JsFormField::name),
      field("alternateName", &JsFormField::alternateName),
      field("value", &JsFormField::value),
      field("exportValue", &JsFormField::exportValue),
      field("fieldFlags", &JsFormField::fieldFlags),
      field("controlCount", &JsFormField::controlCount),
      field("controlIndex", &JsFormField::controlIndex),
      field("checked", &JsFormField::checked),
      field("rect", &JsFormField::rect),
      field("options", &JsFormField::options),
      field("selectedOptions", &JsFormField::selectedOptions));
};

// `rect` and `quadpointRects` hold records themselves, described by the entry for
// `JsAnnotationRect` above.
template <>
struct Record<JsDocumentAnnotation> {
  static constexpr const char* name = "JsDocumentAnnotation";
  static constexpr auto fields = std::make_tuple(
      field("subtype", &JsDocumentAnnotation::subtype),
      field("contents", &JsDocumentAnnotation::contents),
      field("created", &JsDocumentAnnotation::created),
      field("modified", &JsDocumentAnnotation::modified),
      field("title", &JsDocumentAnnotation::title),
      field("rect", &JsDocumentAnnotation::rect),
      field("quadpointRects", &JsDocumentAnnotation::quadpointRects),
      field("uri", &JsDocumentAnnotation::uri));
};

// Lists all three value properties for every attribute; which of them holds a value depends on the
// type found by the conversion.
template <>
struct Record<JsStructureAttribute> {
  static constexpr const char* name = "JsStructureAttribute";
  static constexpr auto fields = std::make_tuple(
      field("name", &JsStructureAttribute::name),
      field("booleanValue", &JsStructureAttribute::booleanValue),
      field("numberValue", &JsStructureAttribute::numberValue),
      field("stringValue", &JsStructureAttribute::stringValue));
};

// The element's properties around `children`, which the tree's writer sets between the two.
struct StructureElementFields {
  // Kept apart from `Record` because `children` holds indices here but nested objects in
  // JavaScript, so a plain member-by-member write would expose the numbers.
  static constexpr auto before_children = std::make_tuple(
      field("elementType", &JsStructureTreeElement::elementType),
      field("id", &JsStructureTreeElement::id),
      field("actualText", &JsStructureTreeElement::actualText),
      field("altText", &JsStructureTreeElement::altText),
      field("title", &JsStructureTreeElement::title),
      field("attributes", &JsStructureTreeElement::attributes),
      field("markedContentIds", &JsStructureTreeElement::markedContentIds));
  // A tuple even for a single property, since the writer passes it to `std::apply`.
  static constexpr auto after_children = std::make_tuple(field("annotations", &JsStructureTreeElement::annotations));
};

// Replaces member-by-member writing for the tree, whose `elements` list is internal and is not
// written as a property.
template <>
struct Js<JsStructureTree> {
  // Elements from the last to the first, so that an element's children exist before it; no
  // recursion, whatever the depth.
  static napi_value write(napi_env env, const JsStructureTree& tree);
};

template <>
struct Record<JsVectorShape> {
  static constexpr const char* name = "JsVectorShape";
  static constexpr auto fields = std::make_tuple(
      field("bbox", &JsVectorShape::bbox),
      field("stroke", &JsVectorShape::stroke),
      field("strokeColor", &JsVectorShape::strokeColor),
      field("fill", &JsVectorShape::fill),
      field("fillColor", &JsVectorShape::fillColor),
      field("hasCurve", &JsVectorShape::hasCurve));
};

template <>
struct Record<JsVectorLine> {
  static constexpr const char* name = "JsVectorLine";
  static constexpr auto fields = std::make_tuple(
      field("x1", &JsVectorLine::x1),
      field("y1", &JsVectorLine::y1),
      field("x2", &JsVectorLine::x2),
      field("y2", &JsVectorLine::y2),
      field("stroke", &JsVectorLine::stroke),
      field("strokeWidth", &JsVectorLine::strokeWidth),
      field("strokeColor", &JsVectorLine::strokeColor),
      field("fill", &JsVectorLine::fill),
      field("fillColor", &JsVectorLine::fillColor));
};

// The item types of both lists have their own entries above.
template <>
struct Record<JsVectorGraphics> {
  static constexpr const char* name = "JsVectorGraphics";
  static constexpr auto fields =
      std::make_tuple(field("shapes", &JsVectorGraphics::shapes), field("lines", &JsVectorGraphics::lines));
};

template <>
struct Record<JsXfaPacket> {
  static constexpr const char* name = "JsXfaPacket";
  static constexpr auto fields = std::make_tuple(
      field("index", &JsXfaPacket::index),
      field("name", &JsXfaPacket::name),
      field("contentLength", &JsXfaPacket::contentLength),
      field("content", &JsXfaPacket::content));
};

// `bytes` is written through `Js<JsBytes>` and so reaches JavaScript as a Buffer, not as an array
// of numbers.
template <>
struct Record<JsExtractedImage> {
  static constexpr const char* name = "JsExtractedImage";
  static constexpr auto fields = std::make_tuple(
      field("id", &JsExtractedImage::id),
      field("name", &JsExtractedImage::name),
      field("path", &JsExtractedImage::path),
      field("page", &JsExtractedImage::page),
      field("bbox", &JsExtractedImage::bbox),
      field("width", &JsExtractedImage::width),
      field("height", &JsExtractedImage::height),
      field("rotation", &JsExtractedImage::rotation),
      field("format", &JsExtractedImage::format),
      field("duplicateOf", &JsExtractedImage::duplicateOf),
      field("bytes", &JsExtractedImage::bytes));
};

// Native names such as `creation_date` become camel case in `from_native`; the strings here match
// the struct's members.
template <>
struct Record<JsDocumentMetadata> {
  static constexpr const char* name = "JsDocumentMetadata";
  static constexpr auto fields = std::make_tuple(
      field("creationDate", &JsDocumentMetadata::creationDate),
      field("modDate", &JsDocumentMetadata::modDate),
      field("fileVersion", &JsDocumentMetadata::fileVersion),
      field("isEncrypted", &JsDocumentMetadata::isEncrypted),
      field("securityHandlerRevision", &JsDocumentMetadata::securityHandlerRevision),
      field("permissions", &JsDocumentMetadata::permissions),
      field("eofSectionCount", &JsDocumentMetadata::eofSectionCount),
      field("startxrefCount", &JsDocumentMetadata::startxrefCount),
      field("trailerIdPairDiffers", &JsDocumentMetadata::trailerIdPairDiffers),
      field("rawFileSize", &JsDocumentMetadata::rawFileSize),
      field("xmp", &JsDocumentMetadata::xmp),
      field("xmpTruncated", &JsDocumentMetadata::xmpTruncated),
      field("signatureCount", &JsDocumentMetadata::signatureCount),
      field("signatureByteRangeReachesEof", &JsDocumentMetadata::signatureByteRangeReachesEof));
};

}  // namespace quorrel_napi
