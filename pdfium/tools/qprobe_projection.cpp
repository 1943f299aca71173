/*
 * Shows how the text of one page is laid out, at one of three stages: the text grid, the projected
 * lines or the tree of regions. projection reads the page's text items, projects them onto a grid,
 * and for the last two commands builds lines and regions from the grid's items. Each stage takes
 * the result of the one before it, so the order is fixed. The leaves of the region tree refer to
 * items by index, which makes the grid's item list part of what print_region needs.
 */
#include "pdfium/tools/qprobe_projection.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/trace/debug_text.h"
#include "base/trace/format.h"
#include "pdfium/pdfium.h"
#include "pdfium/tools/qprobe_args.h"
#include "quorrel/extract/text_pass.h"
#include "quorrel/projection/project_to_grid.h"
#include "quorrel/projection/projected_lines.h"

namespace qprobe {

namespace {

using zyvocr::base::trace::number;

int usage() {
  std::fprintf(stderr, "usage: qprobe grid|lines|regions <file> <page>\n");
  return 2;
}

std::string box(float x, float y, float width, float height) {
  return number(x) + " " + number(y) + " " + number(width) + " " + number(height);
}

// The switch has no default, so a compiler can warn when an anchor is added; a value outside the
// enumeration prints as ?.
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

// The root's empty path gives "/", and the path 0, 2 gives "/0/2": the leading slash is there from
// the start, so the first number adds none.
std::string path_text(const std::vector<std::uint16_t>& path) {
  std::string text = "/";
  for (std::size_t k = 0; k < path.size(); ++k) text += (k == 0 ? "" : "/") + std::to_string(path[k]);
  return text;
}

void print_line(const quorrel::types::ProjectedLine& line) {
  std::string flags;
  // The pairs must all have the same type for the braced list to compile. Each name brings its own
  // leading space, so a line with no flags leaves no gap after the size.
  for (const auto& [set, name] : {std::pair{line.bold, "bold"}, std::pair{line.italic, "italic"},
                                  std::pair{line.mono, "mono"}, std::pair{line.size_estimated, "estimated"},
                                  std::pair{line.figure_text, "figure"}, std::pair{line.rtl, "rtl"}}) {
    if (set) flags += std::string(" ") + name;
  }
  std::printf("%s box %s size %s%s anchor %s indent %s region %s\n",
              zyvocr::base::trace::debugQuoted(line.text).c_str(),
              box(line.x, line.y, line.width, line.height).c_str(), number(line.font_size).c_str(), flags.c_str(),
              anchor_name(line.anchor), number(line.indent).c_str(), path_text(line.region_path).c_str());
}

// Prints a region and then, for a split, its children in order, calling itself for each. path
// holds the child numbers from the root down to this region and also sets the indent. It is shared
// by all the calls, and each leaves it as it found it.
void print_region(const quorrel::types::Region& region, const std::vector<quorrel::types::ProjectedTextItem>& items,
                  std::vector<std::uint16_t>& path) {
  const std::string indent(2 * path.size(), ' ');
  const std::string where = box(region.bbox.x, region.bbox.y, region.bbox.width, region.bbox.height);
  if (const auto* leaf = std::get_if<quorrel::types::Region::Leaf>(&region.node)) {
    std::string first;
    // Leaf entries are indices into items, so items must be the list the regions were built from.
    // An empty leaf has no first item and prints only its count.
    if (!leaf->items.empty()) first = " first " + zyvocr::base::trace::debugQuoted(items[leaf->items.front()].item.text);
    std::printf("%s%s leaf box %s items %zu%s\n", indent.c_str(), path_text(path).c_str(), where.c_str(),
                leaf->items.size(), first.c_str());
    return;
  }
  const auto& split = std::get<quorrel::types::Region::Split>(region.node);
  std::printf("%s%s split %s box %s\n", indent.c_str(), path_text(path).c_str(),
              split.axis == 0 ? "horizontal" : "vertical", where.c_str());
  for (std::size_t k = 0; k < split.children.size(); ++k) {
    // Added before the call and removed after it, so the next child starts from the same parent
    // path. The numbers have the type used in a line's region_path, so both are printed by
    // path_text in the same form.
    path.push_back(static_cast<std::uint16_t>(k));
    print_region(split.children[k], items, path);
    path.pop_back();
  }
}

}  // namespace

int projection(int argc, char** argv) {
  if (argc != 4) return usage();
  const std::string_view command = argv[1];
  const std::optional<int> parsed = pageNumber(argv[3]);
  if (!parsed) return usage();
  const int page_number = *parsed;
  try {
    const auto library = quorrel::pdfium::Library::init();
    const quorrel::pdfium::Document document = library.load_document(argv[2]);
    // Checked before the page is opened, so that the message can say how many pages there are.
    if (page_number > document.page_count()) {
      std::fprintf(stderr, "qprobe: the document has %d pages\n", document.page_count());
      return 1;
    }
    const quorrel::pdfium::Page page = document.page(page_number - 1);
    // A page without a view box falls back to its own width and height.
    const quorrel::pdfium::Edges view_box =
        page.view_box().value_or(quorrel::pdfium::Edges{0, page.height(), page.width(), 0});
    const quorrel::pdfium::Size size = page.viewport_size(view_box);
    const std::vector<quorrel::pdfium::PathObject> paths = page.path_objects(view_box);
    std::vector<quorrel::types::ProjectedTextItem> items;
    // Runs without a font database, word boxes or metadata. The loop variable is not const, so
    // each item can be moved out of the temporary result, which lives until the loop ends.
    for (quorrel::types::TextItem& item : quorrel::extract::text_pass(page, view_box, paths, nullptr, false, false)) {
      items.push_back(quorrel::types::ProjectedTextItem::from_text_item(std::move(item)));
    }
    // items is given away here; the list to use from now on is grid.items.
    const quorrel::projection::GridProjection grid =
        quorrel::projection::project_to_grid(size.width, size.height, std::move(items));
    // Returns before the lines are built, as the grid text does not need them.
    if (command == "grid") {
      std::printf("%s\n", grid.text.c_str());
      return 0;
    }
    // Uses the same page size as the grid projection, so both stages work on the same area.
    const quorrel::projection::ProjectedLines lines =
        quorrel::projection::build_projected_lines(grid.items, size.width, size.height, {});
    if (command == "lines") {
      for (const quorrel::types::ProjectedLine& line : lines.lines) print_line(line);
    } else {
      // Reached for any command other than grid and lines, so the caller must pass only the three
      // names in the usage text. The walk starts at the root with an empty path.
      std::vector<std::uint16_t> path;
      print_region(lines.root, grid.items, path);
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qprobe: %s\n", e.what());
    return 1;
  }
}

}  // namespace qprobe
