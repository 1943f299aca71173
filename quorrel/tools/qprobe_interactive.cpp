/*
 * Opens one page of a document and prints one aspect of it: annotations, web links, form fields or
 * structure. The entry point checks the arguments, loads the document and obtains the page's view
 * box, then passes both page and box to the function for the command. Those functions query the
 * page relative to that box, convert the PDFium records to extraction's own types where needed,
 * and print them. The library, document and page live in the entry point and so outlast the call.
 */
#include "quorrel/tools/qprobe_interactive.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/trace/format.h"
#include "pdfium/pdfium.h"
#include "quorrel/tools/qprobe_args.h"
#include "quorrel/tools/qprobe_records.h"
#include "quorrel/extract/annotations.h"

namespace qprobe {

namespace {

using zyvocr::base::trace::number;

std::string corners(const quorrel::pdfium::ViewportRect& r) {
  return number(r.x0) + " " + number(r.y0) + " " + number(r.x1) + " " + number(r.y1);
}

// An absent value prints as "-", so the field keeps its place in the line: 12 gives "12", no
// number gives "-".
template <class Int>
std::string optionalNumber(const std::optional<Int>& value) {
  return value ? std::to_string(*value) : "-";
}

int annots(const quorrel::pdfium::Page& page, const quorrel::pdfium::Edges& viewBox) {
  const auto annotations = page.annotations(viewBox);
  std::printf("%zu annotations\n", annotations.size());
  for (std::size_t i = 0; i < annotations.size(); ++i) {
    // The object number is printed here, from the PDFium record, ahead of the converted annotation
    // on the same line.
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

int forms(const quorrel::pdfium::Document& document, const quorrel::pdfium::Page& page,
          const quorrel::pdfium::Edges& viewBox, std::uint32_t pageNumber) {
  const auto form = document.form_environment();
  // A document without a form is a normal outcome with exit status 0, and the form must exist
  // before it is dereferenced below.
  if (!form) {
    std::printf("no form\n");
    return 0;
  }
  const auto fields = page.form_fields(*form, viewBox, pageNumber);
  std::printf("%zu form fields\n", fields.size());
  // fields is const, so each one is copied by the loop and the copy is moved into the conversion.
  for (auto field : fields) printFormField(quorrel::extract::form_field(std::move(field)));
  const auto rects = page.form_widget_text_rects(viewBox);
  std::printf("widgets drawing text: %zu; page text over them: %s\n", rects.size(),
              page.text_objects_overlap(viewBox, rects) ? "yes" : "no");
  return 0;
}

int structure(const quorrel::pdfium::Page& page, const quorrel::pdfium::Edges& viewBox) {
  const auto nodes = page.struct_tree(viewBox);
  std::printf("%zu structure nodes\n", nodes.size());
  for (const auto& node : nodes) {
    printStructNode(quorrel::extract::struct_node(node));
  }
  // The links are indexed by object number before the tree is converted, because each element's
  // conversion looks into this index.
  const auto links = quorrel::extract::link_annotations_by_object_number(page.annotations(viewBox));
  auto [elements, rootCount] = page.structure_tree_with_root_count();
  // Prints the count returned along with the elements, not the size of the converted list.
  std::printf("structure tree: %zu roots\n", rootCount);
  std::vector<quorrel::types::StructureTreeElement> roots;
  for (auto& element : elements) roots.push_back(quorrel::extract::structure_tree_element(std::move(element), links));
  printStructureTree(roots);
  return 0;
}

int usage() {
  std::fprintf(stderr, "usage: qprobe annots|links|forms|struct <file> <page>\n");
  return 2;
}

}  // namespace

int interactive(int argc, char** argv) {
  // Exactly a command, a file and a page are accepted; there are no options.
  if (argc != 4) return usage();
  const std::string_view command = argv[1];
  const std::optional<int> parsed = pageNumber(argv[3]);
  if (!parsed) return usage();
  // Within this function the name hides the number formatter declared above.
  const int number = *parsed;
  const auto library = quorrel::pdfium::Library::init();
  const quorrel::pdfium::Document document = library.load_document(argv[2]);
  // Typed pages count from 1 and PDFium's from 0, so page 1 becomes index 0. pageNumber has
  // already refused anything below 1, so the index can't be negative.
  const quorrel::pdfium::Page page = document.page(number - 1);
  const auto viewBox = page.view_box();
  // The helpers take the box by reference, so a page without one ends here with status 1.
  if (!viewBox) {
    std::fprintf(stderr, "qprobe: the page has no view box\n");
    return 1;
  }
  if (command == "annots") return annots(page, *viewBox);
  if (command == "links") return links(page, *viewBox);
  if (command == "forms") return forms(document, page, *viewBox, static_cast<std::uint32_t>(number));
  // Struct is not compared by name: whatever command matched none of the above lands here, so a
  // new command needs its own test before this line.
  return structure(page, *viewBox);
}

}  // namespace qprobe
