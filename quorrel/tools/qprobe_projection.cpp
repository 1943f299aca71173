/*
 * Runs pages through extraction and projection and prints the result as grid text, lines, a region
 * tree or the full page record. The commands share one path: the arguments are checked, the
 * document is loaded, `projected_pages` does the work, and the command name then selects the
 * printer. `projected_pages` is also open to other callers, who bring their own document and
 * choose whether word boxes are kept. The printers leave the pages unchanged.
 */
#include "quorrel/tools/qprobe_projection.h"

#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/trace/debug_text.h"
#include "base/trace/format.h"
#include "pdfium/pdfium.h"
#include "quorrel/tools/qprobe_args.h"
#include "quorrel/tools/qprobe_records.h"
#include "quorrel/extract/driver.h"
#include "quorrel/markdown_layout/tables/grids.h"
#include "quorrel/stages/project.h"

namespace qprobe {

namespace {

using zyvocr::base::trace::number;

int usage() {
  std::fprintf(stderr,
               "usage: qprobe grid|lines|regions <file> <page>\n"
               "       qprobe project <file> [page]\n");
  return 2;
}

// The switch has no default, so a compiler can warn when an enumerator is added; the final return
// covers a value outside the enumeration.
const char* anchor_name(quorrel::types::Anchor anchor) {
  switch (anchor) {
    case quorrel::types::Anchor::Left:
      return "left";
    case quorrel::types::Anchor::Right:
      return "right";
    case quorrel::types::Anchor::Center:
      return "center";
    case quorrel::types::Anchor::Floating:
      return "floating";
  }
  return "?";
}

// The root's empty path gives "/", and {0, 2} gives "/0/2". The first step adds no slash because
// the text already starts with one.
std::string path_text(const std::vector<std::uint16_t>& path) {
  std::string text = "/";
  for (std::size_t k = 0; k < path.size(); ++k) text += (k == 0 ? "" : "/") + std::to_string(path[k]);
  return text;
}

quorrel::types::Rect line_box(const quorrel::types::ProjectedLine& line) {
  return {line.x, line.y, line.width, line.height};
}

void print_line(const quorrel::types::ProjectedLine& line) {
  std::string flags;
  // Each name brings its own leading space, so a line without flags leaves no gap before "anchor".
  for (const auto& [set, name] : {std::pair{line.bold, "bold"}, std::pair{line.italic, "italic"},
                                  std::pair{line.mono, "mono"}, std::pair{line.size_estimated, "estimated"},
                                  std::pair{line.figure_text, "figure"}, std::pair{line.rtl, "rtl"}}) {
    if (set) flags += std::string(" ") + name;
  }
  std::printf("%s box %s size %s%s anchor %s indent %s region %s\n",
              zyvocr::base::trace::debugQuoted(line.text).c_str(), box(line_box(line)).c_str(),
              number(line.font_size).c_str(), flags.c_str(), anchor_name(line.anchor), number(line.indent).c_str(),
              path_text(line.region_path).c_str());
}

// Leaves name the first of their items; the leaves index the page's items after projection.
void print_region(const quorrel::types::Region& region, const std::vector<quorrel::types::TextItem>& items,
                  std::vector<std::uint16_t>& path) {
  // One path vector is shared by the whole recursion. Its length gives the depth, and so an indent
  // of two spaces a level.
  const std::string indent(2 * path.size(), ' ');
  const std::string where = box(region.bbox);
  if (const auto* leaf = std::get_if<quorrel::types::Region::Leaf>(&region.node)) {
    std::string first;
    // The index is compared with the item count before use: an empty leaf, or an index past the
    // end, prints without the "first" part.
    if (!leaf->items.empty() && leaf->items.front() < items.size()) {
      first = " first " + zyvocr::base::trace::debugQuoted(items[leaf->items.front()].text);
    }
    std::printf("%s%s leaf box %s items %zu%s\n", indent.c_str(), path_text(path).c_str(), where.c_str(),
                leaf->items.size(), first.c_str());
    return;
  }
  // A node that is not a leaf must be a split, otherwise std::get throws.
  const auto& split = std::get<quorrel::types::Region::Split>(region.node);
  std::printf("%s%s split %s box %s\n", indent.c_str(), path_text(path).c_str(),
              split.axis == 0 ? "horizontal" : "vertical", where.c_str());
  for (std::size_t k = 0; k < split.children.size(); ++k) {
    // The child's index is pushed for the call and popped after it. Without the pop, the next
    // sibling would print its path below this child's, and the caller would get its path back
    // changed.
    path.push_back(static_cast<std::uint16_t>(k));
    print_region(split.children[k], items, path);
    path.pop_back();
  }
}

// The page result, then each kind of record counted and listed one per line, so that a reader can
// pick out the records of one kind by their first word.
void print_projected(const quorrel::types::ParsedPage& page) {
  std::printf("page %u width %s height %s\n", page.pageNum, number(page.width).c_str(), number(page.height).c_str());
  // The grid text spans many lines, so it stands between two marker lines instead of carrying a
  // count.
  std::printf("grid\n%s\nend grid\n", page.text.c_str());
  std::printf("%zu lines\n", page.projected_lines.size());
  for (const quorrel::types::ProjectedLine& line : page.projected_lines) {
    std::printf("line %s region %s box %s in_figure %s\n", zyvocr::base::trace::debugQuoted(line.text).c_str(),
                path_text(line.region_path).c_str(), box(line_box(line)).c_str(), line.figure_text ? "yes" : "no");
  }
  std::printf("%zu figures\n", page.figure_rects.size());
  for (const quorrel::types::Rect& rect : page.figure_rects) std::printf("figure %s\n", box(rect).c_str());
  // The driver keeps only the figures; the ruled-table rectangles it handed to the lines are
  // found again from the same graphics.
  const std::vector<quorrel::types::Rect> tables =
      quorrel::markdown_layout::tables::detect_table_rects(page.graphics, page.width, page.height);
  std::printf("%zu tables\n", tables.size());
  for (const quorrel::types::Rect& rect : tables) std::printf("table %s\n", box(rect).c_str());
}

}  // namespace

std::vector<quorrel::types::ParsedPage> projected_pages(const quorrel::pdfium::Document& document,
                                                        std::optional<int> page_number, bool word_boxes) {
  const auto resolver = fontDbResolverFromEnvironment();
  // Left empty, the selection asks for no particular page, which is how the whole document is
  // requested.
  std::optional<std::vector<std::uint32_t>> wanted;
  if (page_number) wanted = std::vector<std::uint32_t>{static_cast<std::uint32_t>(*page_number)};
  quorrel::extract::ExtractOptions options;
  options.word_boxes = word_boxes;
  // The resolver is passed as a raw pointer, so its owner above has to stay alive until this call
  // returns.
  quorrel::extract::ExtractedPages extracted = quorrel::extract::extract_pages_and_images(
      document, wanted, static_cast<std::uint64_t>(document.page_count()), false, resolver.get(), options);
  return quorrel::stages::project(std::move(extracted.pages));
}

// Expects the command name in argv[1], which the caller has already matched: a name other than
// project, grid or lines falls through to the region tree.
int projection(int argc, char** argv) {
  const std::string_view command = argv[1];
  const bool whole_document_allowed = command == "project";
  // Only `project` may leave out the page. The other commands therefore reach the printing loop
  // with a page number set.
  if (argc != 4 && !(whole_document_allowed && argc == 3)) return usage();
  std::optional<int> page_number;
  if (argc == 4) {
    page_number = pageNumber(argv[3]);
    if (!page_number) return usage();
  }
  const auto library = quorrel::pdfium::Library::init();
  const quorrel::pdfium::Document document = library.load_document(argv[2]);
  // This can be tested only once the document is open. It ends with 1 rather than 2, because the
  // command line itself was well formed.
  if (page_number && *page_number > document.page_count()) {
    std::fprintf(stderr, "qprobe: the document has %d pages\n", document.page_count());
    return 1;
  }
  const std::vector<quorrel::types::ParsedPage> pages = projected_pages(document, page_number, false);
  for (const quorrel::types::ParsedPage& page : pages) {
    if (command == "project") {
      print_projected(page);
    } else if (command == "grid") {
      std::printf("%s\n", page.text.c_str());
    } else if (command == "lines") {
      for (const quorrel::types::ProjectedLine& line : page.projected_lines) print_line(line);
    } else {
      // Each page starts with a fresh path, so its root prints as "/".
      std::vector<std::uint16_t> path;
      print_region(page.region_root, page.textItems, path);
    }
  }
  return 0;
}

}  // namespace qprobe
