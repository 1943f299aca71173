/*
 * Prints one kind of record from a PDF page: annotations, links, form fields or the structure
 * tree, as argv[1] chooses. The entry point checks the arguments, opens library, document and page
 * in that order, and hands the page and its view box to one printing function, whose result
 * becomes the exit code. Those functions ask the page for records, convert some of them through
 * quorrel::extract, and print them with small formatters that write "-" for a missing value. Wrong
 * usage gives 2; a missing view box or a caught exception gives 1.
 */
#include "pdfium/tools/qprobe_interactive.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/trace/format.h"
#include "pdfium/pdfium.h"
#include "pdfium/tools/qprobe_args.h"
#include "quorrel/extract/annotations.h"

namespace qprobe {

namespace {

using zyvocr::base::trace::number;

// A text in double quotes with quotes, backslashes and control characters escaped; "-" for none.
std::string shown(const std::optional<std::string>& text) {
  // A missing text prints as a bare -, while an empty one prints as "", so the two stay distinct
  // in the output.
  if (!text) return "-";
  std::string out = "\"";
  for (const char c : *text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there,
      // pass the test below 0x20 and be escaped. As unsigned it is copied unchanged.
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // An escape such as \x0a takes four characters and a terminator, so eight bytes are enough.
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

// Prints two opposite corners, unlike box, which prints an origin and a size; the labels "box" and
// "rect" in the output do not tell them apart.
std::string corners(const quorrel::pdfium::ViewportRect& r) {
  return number(r.x0) + " " + number(r.y0) + " " + number(r.x1) + " " + number(r.y1);
}

template <class Int>
std::string optionalNumber(const std::optional<Int>& value) {
  return value ? std::to_string(*value) : "-";
}

std::string list(const std::vector<std::string>& texts) {
  std::string out = "[";
  // The opening bracket makes the length 1, so a longer string means an entry is already there and
  // a separator is due. Two texts a and b give ["a", "b"].
  for (const auto& text : texts) out += (out.size() > 1 ? ", " : "") + shown(text);
  return out + "]";
}

std::string ids(const std::vector<std::int32_t>& values) {
  std::string out = "[";
  for (const auto value : values) out += (out.size() > 1 ? " " : "") + std::to_string(value);
  return out + "]";
}

// Ends its own line, after as many quads as the annotation has, so a caller may print a prefix
// first but nothing after it. The indent is printed as given, and printTree uses it to carry a
// label too.
void printAnnotation(const quorrel::types::DocumentAnnotation& a, const std::string& indent) {
  std::printf("%s%s rect %s uri %s contents %s title %s created %s modified %s", indent.c_str(), a.subtype.c_str(),
              box(a.rect).c_str(), shown(a.uri).c_str(), shown(a.contents).c_str(), shown(a.title).c_str(),
              shown(a.created).c_str(), shown(a.modified).c_str());
  for (const auto& quad : a.quadpointRects) std::printf(" quad %s", box(quad).c_str());
  std::printf("\n");
}

int annots(const quorrel::pdfium::Page& page, const quorrel::pdfium::Edges& viewBox) {
  const auto annotations = page.annotations(viewBox);
  std::printf("%zu annotations\n", annotations.size());
  for (std::size_t i = 0; i < annotations.size(); ++i) {
    // The object number comes from the page's own record; the rest of the line comes from the
    // converted annotation.
    std::printf("%zu object %s ", i, optionalNumber(annotations[i].object_number).c_str());
    printAnnotation(quorrel::extract::document_annotation(annotations[i]), "");
  }
  std::printf("annotation text: %s\n", page.has_annotation_text() ? "yes" : "no");
  return 0;
}

int links(const quorrel::pdfium::Page& page, const quorrel::pdfium::Edges& viewBox) {
  const auto found = page.links(viewBox);
  std::printf("%zu links\n", found.size());
  for (const auto& link : found) std::printf("%s box %s\n", shown(link.uri).c_str(), corners(link.box).c_str());
  return 0;
}

// A document without a form environment is a normal answer, not a failure: it prints "no form",
// returns 0 and skips the widget lines as well. pageNumber counts from 1.
int forms(const quorrel::pdfium::Document& document, const quorrel::pdfium::Page& page,
          const quorrel::pdfium::Edges& viewBox, std::uint32_t pageNumber) {
  const auto form = document.form_environment();
  if (!form) {
    std::printf("no form\n");
    return 0;
  }
  const auto fields = page.form_fields(*form, viewBox, pageNumber);
  std::printf("%zu form fields\n", fields.size());
  for (const auto& f : fields) {
    // The string corners returns lives until the whole printf call ends, so its c_str() is still
    // valid although it was made inside the conditional.
    std::printf("%s type %s page %u annotation %u widget %u object %s flags %u rect %s\n", shown(f.id).c_str(),
                f.field_type.c_str(), f.page, f.annotation_index, f.widget_index,
                optionalNumber(f.object_number).c_str(), f.field_flags, f.rect ? corners(*f.rect).c_str() : "-");
    // checked has three outcomes: yes, no, and - when the field carries no such state.
    std::printf("  name %s alternate %s value %s export %s checked %s controls %s index %s\n", shown(f.name).c_str(),
                shown(f.alternate_name).c_str(), shown(f.value).c_str(), shown(f.export_value).c_str(),
                f.checked ? (*f.checked ? "yes" : "no") : "-", optionalNumber(f.control_count).c_str(),
                optionalNumber(f.control_index).c_str());
    if (!f.options.empty()) {
      std::printf("  options %s selected %s\n", list(f.options).c_str(), list(f.selected_options).c_str());
    }
  }
  // The same rectangles serve both answers: how many there are, and whether page text lies over
  // them. Both calls take the same view box so that the coordinates agree.
  const auto rects = page.form_widget_text_rects(viewBox);
  std::printf("widgets drawing text: %zu; page text over them: %s\n", rects.size(),
              page.text_objects_overlap(viewBox, rects) ? "yes" : "no");
  return 0;
}

std::string attributeText(const quorrel::types::StructureAttributeValue& value) {
  // Goes by the position of the alternatives in the variant: truth value, number, text. Reordering
  // them, or adding a fourth, needs a change here, since the default case reads index 2.
  switch (value.index()) {
    case 0: return std::get<0>(value) ? "true" : "false";
    case 1: return number(std::get<1>(value));
    default: return shown(std::get<2>(value));
  }
}

// Depth first with an explicit stack: the tree may be deep.
void printTree(const std::vector<quorrel::types::StructureTreeElement>& roots) {
  std::vector<std::pair<const quorrel::types::StructureTreeElement*, std::size_t>> pending;
  // Roots go on in reverse so that the first one is popped first. For roots A and D, where A has
  // children B and C, the stack holds D, A; popping A adds C, B; the output runs A, B, C, D. The
  // entries point into the caller's tree, which must stay unchanged during the walk.
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) pending.emplace_back(&*it, 0);
  while (!pending.empty()) {
    const auto* element = pending.back().first;
    const std::string indent(2 * pending.back().second, ' ');
    // Depth and indent are taken before pop_back removes the entry; element points into the tree,
    // not the stack, and stays valid.
    const std::size_t depth = pending.back().second;
    pending.pop_back();
    std::printf("%s%s mcids %s id %s alt %s actual %s title %s", indent.c_str(), shown(element->elementType).c_str(),
                ids(element->markedContentIds).c_str(), shown(element->id).c_str(), shown(element->altText).c_str(),
                shown(element->actualText).c_str(), shown(element->title).c_str());
    for (const auto& [name, value] : element->attributes) std::printf(" /%s=%s", name.c_str(), attributeText(value).c_str());
    std::printf("\n");
    // Annotations are printed before the element's children are visited, so they sit directly
    // under the element they belong to.
    for (const auto& annotation : element->annotations) printAnnotation(annotation, indent + "  annotation ");
    for (auto it = element->children.rbegin(); it != element->children.rend(); ++it) pending.emplace_back(&*it, depth + 1);
  }
}

int structure(const quorrel::pdfium::Page& page, const quorrel::pdfium::Edges& viewBox) {
  const auto nodes = page.struct_tree(viewBox);
  std::printf("%zu structure nodes\n", nodes.size());
  for (const auto& node : nodes) {
    const auto record = quorrel::extract::struct_node(node);
    std::printf("%s mcids %s alt %s box %s\n", shown(record.role).c_str(), ids(record.mcids).c_str(),
                shown(record.altText).c_str(), box(record.bbox).c_str());
  }
  // Built once from the page's annotations and then used for each root, so that tree elements can
  // be matched to link annotations by object number.
  const auto links = quorrel::extract::link_annotations_by_object_number(page.annotations(viewBox));
  // The binding is not const because the elements are moved out one by one below; after that loop
  // only roots may be read.
  auto [elements, rootCount] = page.structure_tree_with_root_count();
  std::printf("structure tree: %zu roots\n", rootCount);
  std::vector<quorrel::types::StructureTreeElement> roots;
  for (auto& element : elements) roots.push_back(quorrel::extract::structure_tree_element(std::move(element), links));
  printTree(roots);
  return 0;
}

int usage() {
  std::fprintf(stderr, "usage: qprobe annots|links|forms|struct <file> <page>\n");
  return 2;
}

}  // namespace

// Returns the exit code for the process. Any command other than annots, links and forms ends in
// structure, so the caller must pass only the four names in the usage text.
int interactive(int argc, char** argv) {
  if (argc != 4) return usage();
  const std::string_view command = argv[1];
  const std::optional<int> parsed = pageNumber(argv[3]);
  if (!parsed) return usage();
  const int number = *parsed;
  try {
    // Locals are destroyed in reverse, so the page goes before the document and the document
    // before the library. PDFium needs its library initialised while documents are open, so keep
    // this order.
    const auto library = quorrel::pdfium::Library::init();
    const quorrel::pdfium::Document document = library.load_document(argv[2]);
    // Pages are typed from 1 and indexed from 0 here.
    const quorrel::pdfium::Page page = document.page(number - 1);
    const auto viewBox = page.view_box();
    if (!viewBox) {
      std::fprintf(stderr, "qprobe: the page has no view box\n");
      return 1;
    }
    if (command == "annots") return annots(page, *viewBox);
    if (command == "links") return links(page, *viewBox);
    if (command == "forms") return forms(document, page, *viewBox, static_cast<std::uint32_t>(number));
    return structure(page, *viewBox);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qprobe: %s\n", e.what());
    return 1;
  }
}

}  // namespace qprobe
