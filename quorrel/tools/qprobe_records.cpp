/*
 * Formats the records of the other commands as text, mostly one line to a record with named
 * values, so that output can be searched and compared by line. Small helpers turn strings, numbers
 * and boxes into text, and the print functions combine them and write to standard output. An
 * absent optional value is either left out or printed as "-", while quoted strings keep an absent
 * value apart from an empty one. Nothing here keeps state between calls.
 */
#include "quorrel/tools/qprobe_records.h"

#include <string_view>
#include <utility>
#include <variant>

#include "base/fs/files.h"
#include "base/trace/debug_text.h"
#include "base/trace/format.h"
#include "quorrel/stages/layout_complexity.h"

namespace qprobe {

namespace {

using zyvocr::base::trace::number;

// Gives the value without quotes or escapes, as used for colours. Text that may hold spaces or
// control characters goes through `shown` instead.
std::string text(const std::optional<std::string>& value) { return value ? *value : "-"; }

template <class Int>
std::string optionalNumber(const std::optional<Int>& value) {
  return value ? std::to_string(*value) : "-";
}

// The opening bracket is the sole character until the first entry is added, so a size above 1
// means a separator is due. Two entries a and b give ["a", "b"], and an empty list gives [].
std::string list(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (const auto& entry : texts) out += (out.size() > 1 ? ", " : "") + shown(entry);
  return out + "]";
}

// Works like `list` but parts the numbers with spaces: 3 and 4 give [3 4].
std::string ids(const std::vector<std::int32_t>& values) {
  std::string out = "[";
  for (const auto value : values) out += (out.size() > 1 ? " " : "") + std::to_string(value);
  return out + "]";
}

// The cases follow the order of the variant's alternatives: a bool, a number, then a string.
// Reordering the variant means reordering these cases. Strings are quoted, so the text "true"
// differs from the value true.
std::string attributeText(const quorrel::types::StructureAttributeValue& value) {
  switch (value.index()) {
    case 0: return std::get<0>(value) ? "true" : "false";
    case 1: return number(std::get<1>(value));
    default: return shown(std::get<2>(value));
  }
}

}  // namespace

// An absent value gives a bare dash, an empty string gives two quotes, and a string holding a dash
// gives a dash in quotes, so the three stay distinct. Quotes and backslashes get a backslash in
// front, which keeps the end of the value clear.
std::string shown(const std::optional<std::string>& value) {
  if (!value) return "-";
  std::string out = "\"";
  for (const char c : *value) {
    if (c == '"' || c == '\\') {
      out += '\\';
      // Control characters become hex escapes, so a line break turns into \x0a and the record
      // stays on one line. The cast matters where char is signed: the bytes of a UTF-8 character
      // would be negative there, compare below 0x20 and be escaped too. As it is, they pass
      // through unchanged.
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // An escape takes four characters and the terminating zero, so eight bytes are enough.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string box(const quorrel::types::Rect& r) {
  return number(r.x) + " " + number(r.y) + " " + number(r.width) + " " + number(r.height);
}

std::string box(const std::optional<quorrel::types::Rect>& r) { return r ? box(*r) : "-"; }

void printTextItem(const quorrel::types::TextItem& item, bool metadata, bool words) {
  // The strings made by `number` are temporaries that live until the end of the full expression.
  // Their c_str pointers are therefore valid inside this printf call, but must not be stored for
  // later use.
  std::printf("%s x %s y %s w %s h %s rot %s font %s size %s", zyvocr::base::trace::debugQuoted(item.text).c_str(),
              number(item.x).c_str(), number(item.y).c_str(), number(item.width).c_str(), number(item.height).c_str(),
              number(item.rotation).c_str(), item.fontName ? item.fontName->c_str() : "-",
              item.fontSize ? number(*item.fontSize).c_str() : "-");
  // This tests whether an id is present, not its value, so an id of 0 is printed.
  if (item.mcid) std::printf(" mcid %d", *item.mcid);
  if (item.garbled) std::printf(" garbled");
  if (item.fontIsBuggy) std::printf(" fontIsBuggy");
  if (item.isMath) std::printf(" isMath");
  if (item.strikethrough) std::printf(" strikethrough");
  if (item.linkUrl) std::printf(" link %s", shown(item.linkUrl).c_str());
  if (metadata) {
    std::printf(" trailingSpaceGenerated %s codes", item.trailingSpaceGenerated ? "true" : "false");
    for (const std::uint32_t code : item.charCodes) std::printf(" %u", code);
  }
  // The item's line ends before its words, which follow on indented lines of their own.
  std::printf("\n");
  if (!words) return;
  for (const quorrel::types::WordBox& word : item.words) {
    std::printf("  word %s x %s y %s w %s h %s\n", zyvocr::base::trace::debugQuoted(word.text).c_str(),
                number(word.x).c_str(), number(word.y).c_str(), number(word.width).c_str(),
                number(word.height).c_str());
  }
}

// The indent is printed as it comes and may hold a label: the structure tree passes its spaces
// followed by the word "annotation".
void printAnnotation(const quorrel::types::DocumentAnnotation& a, const std::string& indent) {
  std::printf("%s%s rect %s uri %s contents %s title %s created %s modified %s", indent.c_str(), a.subtype.c_str(),
              box(a.rect).c_str(), shown(a.uri).c_str(), shown(a.contents).c_str(), shown(a.title).c_str(),
              shown(a.created).c_str(), shown(a.modified).c_str());
  for (const auto& quad : a.quadpointRects) std::printf(" quad %s", box(quad).c_str());
  std::printf("\n");
}

// A field takes two lines, and a third when it has options. The checked state has three forms:
// yes, no, and a dash for a field that has no such state.
void printFormField(const quorrel::types::FormField& f) {
  std::printf("%s type %s page %u annotation %u widget %u object %s flags %u rect %s\n", shown(f.id).c_str(),
              f.fieldType.c_str(), f.page, f.annotationIndex, f.widgetIndex, optionalNumber(f.objectNumber).c_str(),
              f.fieldFlags, box(f.rect).c_str());
  std::printf("  name %s alternate %s value %s export %s checked %s controls %s index %s\n", shown(f.name).c_str(),
              shown(f.alternateName).c_str(), shown(f.value).c_str(), shown(f.exportValue).c_str(),
              f.checked ? (*f.checked ? "yes" : "no") : "-", optionalNumber(f.controlCount).c_str(),
              optionalNumber(f.controlIndex).c_str());
  if (!f.options.empty()) {
    std::printf("  options %s selected %s\n", list(f.options).c_str(), list(f.selectedOptions).c_str());
  }
}

void printStructNode(const quorrel::types::StructNode& node) {
  std::printf("%s mcids %s alt %s box %s\n", shown(node.role).c_str(), ids(node.mcids).c_str(),
              shown(node.altText).c_str(), box(node.bbox).c_str());
}

// An explicit stack: the tree may be deep.
void printStructureTree(const std::vector<quorrel::types::StructureTreeElement>& roots) {
  std::vector<std::pair<const quorrel::types::StructureTreeElement*, std::size_t>> pending;
  // Roots go on in reverse because the last entry is taken first. With roots A and B, A is on top;
  // its children are then pushed above B, so the whole subtree of A is printed before B.
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) pending.emplace_back(&*it, 0);
  while (!pending.empty()) {
    // Pointer and depth are copied out before the pop, which destroys the entry. The pointers lead
    // into the caller's tree, which has to stay unchanged during the walk.
    const auto* element = pending.back().first;
    const std::size_t depth = pending.back().second;
    const std::string indent(2 * depth, ' ');
    pending.pop_back();
    std::printf("%s%s mcids %s id %s alt %s actual %s title %s", indent.c_str(), shown(element->elementType).c_str(),
                ids(element->markedContentIds).c_str(), shown(element->id).c_str(), shown(element->altText).c_str(),
                shown(element->actualText).c_str(), shown(element->title).c_str());
    for (const auto& [name, value] : element->attributes) std::printf(" /%s=%s", name.c_str(), attributeText(value).c_str());
    std::printf("\n");
    // An element's annotations come directly below it, before its children are reached.
    for (const auto& annotation : element->annotations) printAnnotation(annotation, indent + "  annotation ");
    for (auto it = element->children.rbegin(); it != element->children.rend(); ++it) pending.emplace_back(&*it, depth + 1);
  }
}

void printGraphicPrimitive(const quorrel::types::GraphicPrimitive& primitive) {
  if (const auto* r = std::get_if<quorrel::types::RectPrimitive>(&primitive)) {
    std::printf("rect %s fill %s stroke %s\n", box({r->x, r->y, r->width, r->height}).c_str(),
                text(r->fillColor).c_str(), text(r->strokeColor).c_str());
    return;
  }
  // A primitive that is not a rectangle must be a stroke, otherwise std::get throws.
  const auto& s = std::get<quorrel::types::StrokePrimitive>(primitive);
  std::printf("stroke %s %s %s %s width %s colour %s\n", number(s.x1).c_str(), number(s.y1).c_str(),
              number(s.x2).c_str(), number(s.y2).c_str(), number(s.lineWidth).c_str(), text(s.strokeColor).c_str());
}

// Shapes come first, then lines. The flag words carry their own leading space, so an unset flag
// leaves no gap.
void printVectorGraphics(const quorrel::types::VectorGraphics& graphics) {
  for (const quorrel::types::VectorShape& shape : graphics.shapes) {
    std::printf("shape %s%s%s%s fill %s stroke %s\n", box(shape.bbox).c_str(), shape.fill ? " filled" : "",
                shape.stroke ? " stroked" : "", shape.hasCurve ? " curved" : "", text(shape.fillColor).c_str(),
                text(shape.strokeColor).c_str());
  }
  for (const quorrel::types::VectorLine& line : graphics.lines) {
    std::printf("line %s %s %s %s%s%s width %s fill %s stroke %s\n", number(line.x1).c_str(), number(line.y1).c_str(),
                number(line.x2).c_str(), number(line.y2).c_str(), line.fill ? " filled" : "",
                line.stroke ? " stroked" : "", line.strokeWidth ? number(*line.strokeWidth).c_str() : "-",
                text(line.fillColor).c_str(), text(line.strokeColor).c_str());
  }
}

void printImageRef(const quorrel::types::ImageRef& ref) {
  // The cast makes the index match %llu whatever integer type it is stored in.
  std::printf("%s %s object %llu box %s pixels %ux%u rotation %s bpp %u colorspace %d\n", ref.id.c_str(),
              ref.format.c_str(), static_cast<unsigned long long>(ref.objectIndex), box(ref.bbox).c_str(),
              ref.pixelWidth, ref.pixelHeight, number(ref.rotation).c_str(), ref.bitsPerPixel, ref.colorspace);
}

void printExtractedImage(const quorrel::types::ExtractedImage& image, const std::optional<std::filesystem::path>& out) {
  std::printf("%s %zu bytes", image.name.c_str(), image.bytes->size());
  // A duplicate names the image it repeats and returns before the writing step, so shared content
  // is written once even when a directory is given. Its byte count is still printed.
  if (image.duplicateOf) {
    std::printf(" duplicate of %s\n", image.duplicateOf->c_str());
    return;
  }
  if (out) {
    const std::filesystem::path path = *out / image.name;
    zyvocr::base::fs::writeFileAtomically(
        path, std::string_view(reinterpret_cast<const char*>(image.bytes->data()), image.bytes->size()));
    std::printf(" written to %s", path.c_str());
  }
  std::printf("\n");
}

namespace {

// A span is printed when the cell states one, so a cell without it is not shown as spanning 1.
void printLayoutCell(const char* where, const quorrel::layout::LayoutCell& cell) {
  std::printf("  %s %s box %s", where, shown(cell.text).c_str(), box(cell.bbox).c_str());
  if (cell.colspan) std::printf(" colspan %u", static_cast<unsigned>(*cell.colspan));
  if (cell.rowspan) std::printf(" rowspan %u", static_cast<unsigned>(*cell.rowspan));
  std::printf("\n");
}

}  // namespace

// The first line holds the kind, the attributes that are present and the box. The block's lines,
// header cells and row cells follow, indented by two spaces; a block without these parts ends
// after its first line.
void printLayoutBlock(const quorrel::layout::LayoutBlock& block) {
  std::printf("block %s", block.kind.c_str());
  if (block.level) std::printf(" level %u", static_cast<unsigned>(*block.level));
  // An absent value says nothing about order, while a stated false prints "ordered no".
  if (block.ordered) std::printf(" ordered %s", *block.ordered ? "yes" : "no");
  if (block.marker) std::printf(" marker %s", shown(block.marker).c_str());
  if (block.bold) std::printf(" bold");
  if (block.italic) std::printf(" italic");
  if (block.lang) std::printf(" lang %s", shown(block.lang).c_str());
  if (block.id) std::printf(" id %s", shown(block.id).c_str());
  if (block.format) std::printf(" format %s", shown(block.format).c_str());
  if (block.header_row_count) std::printf(" header-rows %zu", *block.header_row_count);
  std::printf(" box %s", box(block.bbox).c_str());
  if (block.text) std::printf(" text %s", shown(block.text).c_str());
  std::printf("\n");
  if (block.lines) {
    for (const std::string& line : *block.lines) std::printf("  line %s\n", shown(line).c_str());
  }
  if (block.header) {
    for (const auto& cell : *block.header) printLayoutCell("header", cell);
  }
  if (block.rows) {
    for (std::size_t row = 0; row < block.rows->size(); ++row) {
      // Rows count from 0 and header cells have their own label, so "row 0" is the first entry of
      // the rows, not the header.
      const std::string where = "row " + std::to_string(row);
      for (const auto& cell : (*block.rows)[row]) printLayoutCell(where.c_str(), cell);
    }
  }
}

// The figures are computed from the page at the time of the call, so the page must already be
// projected for them to describe its final layout.
void printLayoutComplexity(const quorrel::types::ParsedPage& page) {
  const auto stats = quorrel::stages::layout_complexity(page);
  std::string reasons;
  for (const auto reason : stats.reasons) {
    // The names are joined by commas without spaces, and a dash stands for an empty list.
    if (!reasons.empty()) reasons += ",";
    reasons += quorrel::ocr_merge::layout_reason_name(reason);
  }
  std::printf("layout columns %llu ruled %llu coverage %s text-runs %llu figures %llu coverage %s complex %s reasons %s\n",
              static_cast<unsigned long long>(stats.columnCount), static_cast<unsigned long long>(stats.ruledTableCount),
              number(stats.ruledTableCoverage).c_str(), static_cast<unsigned long long>(stats.textTableRunCount),
              static_cast<unsigned long long>(stats.figureCount), number(stats.figureCoverage).c_str(),
              stats.isComplex ? "yes" : "no", reasons.empty() ? "-" : reasons.c_str());
}

}  // namespace qprobe
