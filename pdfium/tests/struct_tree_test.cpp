/*
 * Builds small tagged PDFs in memory and checks how a page's structure tree reads back, as the
 * flat pre-order list from struct_tree and as the nested elements from structure_tree. taggedPage
 * supplies the catalog entries and the parent tree, tests chain their structure elements onto it
 * through the fixture's extra function, and open turns the result into a live document and page.
 * Deep and looping trees are held to upper bounds only, while an untagged page must give nothing.
 */
#include "pdfium/struct_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdfium/pdfium.h"
#include "pdfium/tests/interactive_fixture.h"
#include "tests/support/testdata.h"

namespace quorrel::pdfium {
namespace {

using testing::InteractivePage;

// A tagged page: the catalog marks the document tagged and names the structure tree root
// (object 20); the page's marked content maps through parent-tree entry 0 to `parents`.
InteractivePage taggedPage(const std::string& content, const std::string& parents) {
  // Object 20 is named but not written here, so a test adds it in its own extra function. The
  // order of the references in `parents` matters: the first belongs to marked-content id 0, the
  // second to id 1, and so on.
  InteractivePage fixture;
  fixture.content = content;
  fixture.catalogEntries = "/MarkInfo << /Marked true >> /StructTreeRoot 20 0 R";
  fixture.pageEntries = "/StructParents 0";
  // Captured by value because the function runs later, in build(), when the caller's argument may
  // be gone.
  fixture.extra = [parents](auto& pdf) {
    pdf.object(21, "<< /Nums [0 [" + parents + "]] >>");
  };
  return fixture;
}

// Members are destroyed in reverse order: the page goes before its document, and the document
// before the bytes it was loaded from.
struct Opened {
  std::string bytes;
  std::optional<Document> document;
  std::optional<Page> page;
};

void open(const Library& library, Opened& opened, const InteractivePage& fixture) {
  opened.bytes = fixture.build();
  opened.document.emplace(library.load_document_from_bytes(opened.bytes));
  opened.page.emplace(opened.document->page(0));
}

TEST(StructTree, NodesInPreOrderWithIdsAndBoxes) {
  const auto library = Library::init();
  // mcid 0 drawn twice (the node's box is the union), mcid 1 once, mcid 2 only inside a form.
  InteractivePage fixture = taggedPage(
      "/P << /MCID 0 >> BDC 10 250 20 20 re f EMC /P << /MCID 0 >> BDC 50 200 10 10 re f EMC "
      "/Span << /MCID 1 >> BDC 100 100 30 10 re f EMC /Fm1 Do",
      "31 0 R 32 0 R 33 0 R");
  fixture.resources = "/XObject << /Fm1 35 0 R >>";
  // Copied before the assignment below replaces it; without the call to this copy, the parent tree
  // in object 21 would be missing.
  const auto base = fixture.extra;
  fixture.extra = [base](auto& pdf) {
    base(pdf);
    pdf.object(20, "<< /Type /StructTreeRoot /K [30 0 R] /ParentTree 21 0 R >>");
    pdf.object(30, "<< /Type /StructElem /S /Document /P 20 0 R /K [31 0 R 33 0 R] >>");
    // Ids reach the elements in three forms: a bare integer after a child element here, a
    // marked-content reference in object 32, and a lone integer without an array in object 33.
    pdf.object(31, "<< /Type /StructElem /S /Sect /P 30 0 R /Alt () /K [32 0 R 0] /Pg 3 0 R >>");
    pdf.object(32, "<< /Type /StructElem /S /H1 /P 31 0 R /Alt (Heading) /K [<< /Type /MCR /MCID 1 /Pg 3 0 R >>] /Pg 3 0 R >>");
    pdf.object(33, "<< /Type /StructElem /S /Figure /P 30 0 R /K 2 /Pg 3 0 R >>");
    pdf.stream(35, "/Type /XObject /Subtype /Form /BBox [0 0 200 300]", "/Figure << /MCID 2 >> BDC 150 20 10 10 re f EMC");
  };
  Opened opened;
  open(library, opened, fixture);
  const Page& page = *opened.page;
  const auto nodes = page.struct_tree(*page.view_box());
  std::vector<std::string> roles;
  for (const auto& node : nodes) roles.push_back(node.role);
  // Stops here if there are fewer, since begin() + 4 would then run past the end; extra nodes
  // after the fourth are allowed.
  ASSERT_GE(nodes.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(roles.begin(), roles.begin() + 4),
            (std::vector<std::string>{"Document", "Sect", "H1", "Figure"}));
  const StructNode& sect = nodes[1];
  EXPECT_EQ(sect.alt_text, std::nullopt);  // an empty /Alt
  ASSERT_FALSE(sect.mcids.empty());
  EXPECT_EQ(sect.mcids.front(), 0);
  ASSERT_TRUE(sect.bbox);
  // The two rectangles together span x 10 to 60 and y 200 to 270. Boxes count y down from the top
  // of the 300-high page, so 270 becomes 30 and 200 becomes 100.
  EXPECT_EQ(*sect.bbox, (std::array<float, 4>{10, 30, 60, 100}));  // both objects of mcid 0
  const StructNode& heading = nodes[2];
  EXPECT_EQ(heading.alt_text, "Heading");
  EXPECT_EQ(heading.mcids, (std::vector<std::int32_t>{1}));  // from its marked-content reference
  ASSERT_TRUE(heading.bbox);
  EXPECT_EQ(*heading.bbox, (std::array<float, 4>{100, 190, 130, 200}));
  const StructNode& figure = nodes[3];
  EXPECT_EQ(figure.mcids, (std::vector<std::int32_t>{2}));
  EXPECT_EQ(figure.bbox, std::nullopt);  // drawn only inside a form object
}

TEST(StructTree, ElementsWithAttributesTextsAndObjectReferences) {
  const auto library = Library::init();
  InteractivePage fixture = taggedPage("/P << /MCID 0 >> BDC 10 250 20 20 re f EMC", "31 0 R");
  const auto base = fixture.extra;
  // Only 40 is on the page's annotation list; 41 is reached through its object reference alone,
  // and both numbers are still expected.
  fixture.annots = "40 0 R";
  fixture.extra = [base](auto& pdf) {
    base(pdf);
    pdf.object(20, "<< /Type /StructTreeRoot /K [30 0 R] /ParentTree 21 0 R >>");
    pdf.object(30, "<< /Type /StructElem /S /Document /P 20 0 R /K [31 0 R] /T (Title) /ID (id-1) >>");
    // /Alt and /Summary are both empty strings with different outcomes: the alternative text reads
    // as absent, while the attribute keeps its empty value.
    pdf.object(31, "<< /Type /StructElem /S /Link /P 30 0 R /ActualText (Go) /Alt () "
                   "/A [<< /O /Layout /Placement /Block /Width 5.5 /Bold true /Headers [(a)] >> "
                   "<< /O /Table /Placement /Inline /Summary () >>] "
                   "/K [0 << /Type /OBJR /Obj 40 0 R >> << /Type /OBJR /Obj 41 0 R >>] /Pg 3 0 R >>");
    pdf.object(40, "<< /Type /Annot /Subtype /Link /Rect [10 10 20 20] >>");
    pdf.object(41, "<< /Type /Annot /Subtype /Square /Rect [10 10 20 20] >>");
  };
  Opened opened;
  open(library, opened, fixture);
  const auto [roots, rootCount] = opened.page->structure_tree_with_root_count();
  EXPECT_EQ(rootCount, 1u);
  ASSERT_EQ(roots.size(), 1u);
  const StructureElement& document = roots[0];
  EXPECT_EQ(document.element_type, "Document");
  EXPECT_EQ(document.title, "Title");
  EXPECT_EQ(document.id, "id-1");
  ASSERT_EQ(document.children.size(), 1u);
  const StructureElement& link = document.children[0];
  EXPECT_EQ(link.element_type, "Link");
  EXPECT_EQ(link.actual_text, "Go");
  EXPECT_EQ(link.alt_text, std::nullopt);
  EXPECT_EQ(link.marked_content_ids, (std::vector<std::int32_t>{0}));
  EXPECT_EQ(link.object_numbers, (std::vector<std::int32_t>{40, 41}));
  // The later attribute object's value wins; arrays are left out; an empty string stays.
  std::vector<std::string> names;
  for (const auto& [name, value] : link.attributes) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Bold", "O", "Placement", "Summary", "Width"}));
  // The index fixes which alternative must be held, 0 for bool, 1 for float and 2 for string, so
  // the right value under the wrong type fails.
  EXPECT_EQ(link.attributes.at("Placement"), StructureAttributeValue(std::in_place_index<2>, "Inline"));
  EXPECT_EQ(link.attributes.at("Summary"), StructureAttributeValue(std::in_place_index<2>, ""));
  EXPECT_EQ(link.attributes.at("Width"), StructureAttributeValue(std::in_place_index<1>, 5.5f));
  EXPECT_EQ(link.attributes.at("Bold"), StructureAttributeValue(std::in_place_index<0>, true));
}

TEST(StructTree, UntaggedPageHasNone) {
  const auto library = Library::init();
  InteractivePage fixture;
  fixture.content = "10 10 20 20 re f";
  Opened opened;
  open(library, opened, fixture);
  EXPECT_TRUE(opened.page->struct_tree(*opened.page->view_box()).empty());
  const auto [roots, count] = opened.page->structure_tree_with_root_count();
  EXPECT_TRUE(roots.empty());
  EXPECT_EQ(count, 0u);
}

TEST(StructTree, TaggedFileFromTheField) {
  const auto library = Library::init();
  const Document document = library.load_document(zyvocr::testing::testData("ocrmypdf/tagged.pdf"));
  const Page page = document.page(0);
  const auto nodes = page.struct_tree(*page.view_box());
  ASSERT_GE(nodes.size(), 6u);
  const std::vector<std::string> first = {"Document", "P", "TOC", "TOCI", "P", "Link"};
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(nodes[i].role, first[i]);
  // Without this flag the checks in the loop would pass unrun if no H1 were found.
  bool sawHeading = false;
  for (const auto& node : nodes) {
    if (node.role != "H1") continue;
    sawHeading = true;
    EXPECT_EQ(node.mcids, (std::vector<std::int32_t>{5}));
    EXPECT_TRUE(node.bbox);
  }
  EXPECT_TRUE(sawHeading);
}

// Depth of the deepest element of the trees.
std::size_t depthOf(const std::vector<StructureElement>& roots) {
  // Walks with its own stack instead of recursion, so measuring a deep tree cannot exhaust the
  // call stack. Roots count as depth 1, and no roots give 0. The stack holds pointers into
  // `roots`, which must stay unchanged meanwhile.
  std::size_t deepest = 0;
  std::vector<std::pair<const StructureElement*, std::size_t>> pending;
  for (const auto& root : roots) pending.emplace_back(&root, 1);
  while (!pending.empty()) {
    const auto [element, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    for (const auto& child : element->children) pending.emplace_back(&child, depth + 1);
  }
  return deepest;
}

TEST(StructTree, HostileTreesEndWithoutExhaustingTheStack) {
  const auto library = Library::init();
  constexpr int kDepth = 5000;
  {
    SCOPED_TRACE("nested 5,000 deep");
    InteractivePage fixture = taggedPage("/P << /MCID 0 >> BDC 10 250 20 20 re f EMC",
                                         std::to_string(100 + kDepth - 1) + " 0 R");
    const auto base = fixture.extra;
    fixture.extra = [base](auto& pdf) {
      base(pdf);
      pdf.object(20, "<< /Type /StructTreeRoot /K [100 0 R] /ParentTree 21 0 R >>");
      for (int i = 0; i < kDepth; ++i) {
        // Element i is object 100 + i. The first has the root 20 as its parent, and the last,
        // object 5099, holds marked-content id 0 in place of a child, which is why the parent tree
        // above names 5099.
        const std::string parent = i == 0 ? "20 0 R" : std::to_string(100 + i - 1) + " 0 R";
        const std::string kids = i + 1 < kDepth ? std::to_string(100 + i + 1) + " 0 R" : "0";
        pdf.object(100 + i, "<< /Type /StructElem /S /Div /P " + parent + " /K [" + kids + "] /Pg 3 0 R >>");
      }
    };
    Opened opened;
    open(library, opened, fixture);
    const auto nodes = opened.page->struct_tree(*opened.page->view_box());
    EXPECT_LE(nodes.size(), static_cast<std::size_t>(kMaxStructureDepth));
    const auto roots = opened.page->structure_tree();
    EXPECT_LE(depthOf(roots), static_cast<std::size_t>(kMaxStructureDepth));
  }
  {
    SCOPED_TRACE("a kid that is an ancestor");
    InteractivePage fixture = taggedPage("/P << /MCID 0 >> BDC 10 250 20 20 re f EMC", "32 0 R");
    const auto base = fixture.extra;
    fixture.extra = [base](auto& pdf) {
      base(pdf);
      pdf.object(20, "<< /Type /StructTreeRoot /K [30 0 R] /ParentTree 21 0 R >>");
      pdf.object(30, "<< /Type /StructElem /S /Document /P 20 0 R /K [31 0 R] >>");
      // Object 31 lists its parent and itself as kids, and 32 lists both its ancestors, so
      // following every kid would never end.
      pdf.object(31, "<< /Type /StructElem /S /Sect /P 30 0 R /K [32 0 R 30 0 R 31 0 R] >>");
      pdf.object(32, "<< /Type /StructElem /S /P /P 31 0 R /K [0 30 0 R 31 0 R] /Pg 3 0 R >>");
    };
    Opened opened;
    open(library, opened, fixture);
    const auto nodes = opened.page->struct_tree(*opened.page->view_box());
    // Only three distinct elements exist, so a fourth node would mean one was visited twice; the
    // depth is bounded the same way by the path 30, 31, 32.
    EXPECT_LE(nodes.size(), 3u);
    const auto roots = opened.page->structure_tree();
    EXPECT_LE(depthOf(roots), 3u);
  }
}

}  // namespace
}  // namespace quorrel::pdfium
