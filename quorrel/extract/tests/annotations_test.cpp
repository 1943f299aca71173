/*
 * Checks how annotations and structure elements read through PDFium become the extractor's own
 * records. Most cases build the PDFium side by hand and compare the converted record field by
 * field; the last one reads a tagged PDF from the test data. Structure elements name annotations
 * only by object number, so the page's annotations are first indexed with
 * link_annotations_by_object_number, and that index is then passed to structure_tree_element,
 * which attaches the matching links throughout the subtree.
 */
#include "quorrel/extract/annotations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdfium/pdfium.h"
#include "tests/support/testdata.h"

namespace quorrel::extract {
namespace {

pdfium::PdfAnnotation annotation(const std::string& subtype, std::optional<std::uint32_t> objectNumber,
                                 std::optional<std::string> uri = std::nullopt) {
  pdfium::PdfAnnotation a;
  a.subtype = subtype;
  a.object_number = objectNumber;
  a.uri = std::move(uri);
  return a;
}

TEST(DocumentAnnotation, BoxesAsRectsAndEmptyTextsLeftOut) {
  pdfium::PdfAnnotation a = annotation("link", 7, "");
  a.rect = pdfium::ViewportRect{10, 20, 60, 50};
  a.quadpoint_rects = {{1, 2, 3, 5}, {10, 10, 20, 30}};
  a.contents = "";
  a.title = "Ann";
  a.created = "D:2020";
  a.modified = "";
  const types::DocumentAnnotation record = document_annotation(a);
  EXPECT_EQ(record.subtype, "link");
  // Corners become origin and size: 60 - 10 = 50 wide and 50 - 20 = 30 high. The quadpoint boxes
  // below convert the same way, so {1, 2, 3, 5} gives 2 by 3.
  EXPECT_EQ(record.rect, (types::Rect{10, 20, 50, 30}));
  EXPECT_EQ(record.quadpointRects, (std::vector<types::Rect>{{1, 2, 2, 3}, {10, 10, 10, 20}}));
  EXPECT_EQ(record.contents, std::nullopt);
  EXPECT_EQ(record.modified, std::nullopt);
  EXPECT_EQ(record.title, "Ann");
  EXPECT_EQ(record.created, "D:2020");
  EXPECT_EQ(record.uri, "");  // an empty target stays
  // A missing rect stays missing and does not turn into a box of zeros.
  EXPECT_EQ(document_annotation(annotation("text", std::nullopt)).rect, std::nullopt);
}

TEST(StructureTreeElement, ResolvesLinkReferencesAndConvertsTheSubtree) {
  // Of these four only number 40 reaches the index: the square is no link, the third has no number
  // to be found by, and the two links numbered 40 share one entry.
  const std::vector<pdfium::PdfAnnotation> annotations = {
      annotation("link", 40, "https://old.example"), annotation("square", 41), annotation("link", std::nullopt),
      annotation("link", 40, "https://new.example")};
  const LinkAnnotations links = link_annotations_by_object_number(annotations);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links.at(40).uri, "https://new.example");  // the later one with the same number

  pdfium::StructureElement child;
  child.element_type = "Link";
  child.object_numbers = {41, 40, 99};
  // The repeated id must survive conversion, as the list is neither sorted nor made unique.
  child.marked_content_ids = {3, 3};
  pdfium::StructureElement root;
  root.element_type = "Document";
  root.title = "T";
  // The index fixes which alternative the variant holds. Variants compare equal only when their
  // alternatives match too, so the checks below cover the type as well as the value.
  root.attributes.emplace("Width", pdfium::StructureAttributeValue(std::in_place_index<1>, 2.5f));
  root.attributes.emplace("O", pdfium::StructureAttributeValue(std::in_place_index<2>, "Layout"));
  root.attributes.emplace("B", pdfium::StructureAttributeValue(std::in_place_index<0>, true));
  root.children.push_back(child);
  root.children.push_back(pdfium::StructureElement{});

  const types::StructureTreeElement record = structure_tree_element(root, links);
  EXPECT_EQ(record.elementType, "Document");
  EXPECT_EQ(record.title, "T");
  EXPECT_TRUE(record.annotations.empty());
  ASSERT_EQ(record.attributes.size(), 3u);
  // "B" was inserted last but comes first, ahead of "O" and "Width": the record's attributes run
  // in key order.
  EXPECT_EQ(record.attributes.begin()->first, "B");
  EXPECT_EQ(record.attributes.at("B"), types::StructureAttributeValue(std::in_place_index<0>, true));
  EXPECT_EQ(record.attributes.at("Width"), types::StructureAttributeValue(std::in_place_index<1>, 2.5f));
  EXPECT_EQ(record.attributes.at("O"), types::StructureAttributeValue(std::in_place_index<2>, "Layout"));
  ASSERT_EQ(record.children.size(), 2u);
  const types::StructureTreeElement& link = record.children[0];
  EXPECT_EQ(link.markedContentIds, (std::vector<std::int32_t>{3, 3}));
  ASSERT_EQ(link.annotations.size(), 1u);  // 41 is no link, 99 is not on the page
  EXPECT_EQ(link.annotations[0].uri, "https://new.example");
  // A child with nothing set is kept as an empty record, so children hold their positions.
  EXPECT_EQ(record.children[1].elementType, "");
}

TEST(StructNodeRecord, BoxFromCorners) {
  pdfium::StructNode node;
  node.role = "H1";
  node.mcids = {5};
  node.alt_text = "Alt";
  node.bbox = std::array<float, 4>{10, 20, 30, 50};
  const types::StructNode record = struct_node(node);
  // The box arrives as two corners, so its size is 30 - 10 = 20 by 50 - 20 = 30.
  EXPECT_EQ(record, (types::StructNode{"H1", {5}, "Alt", types::Rect{10, 20, 20, 30}}));
}

TEST(StructureTreeElement, EveryLinkOfATaggedFileListsItsAnnotation) {
  const auto library = pdfium::Library::init();
  const pdfium::Document document = library.load_document(zyvocr::testing::testData("ocrmypdf/tagged.pdf"));
  const pdfium::Page page = document.page(0);
  const auto viewBox = *page.view_box();
  const auto annotations = page.annotations(viewBox);
  ASSERT_EQ(annotations.size(), 2u);
  for (std::size_t i = 0; i < annotations.size(); ++i) {
    EXPECT_EQ(annotations[i].subtype, "link");
    EXPECT_EQ(annotations[i].object_number, 44u + i);
    EXPECT_EQ(annotations[i].uri, std::nullopt);
  }
  // Neither annotation has a URI and the page reports no links, so the elements below can get
  // their annotations only through the object number index.
  EXPECT_TRUE(page.links(viewBox).empty());

  const LinkAnnotations links = link_annotations_by_object_number(annotations);
  std::vector<const types::StructureTreeElement*> pending;
  std::vector<types::StructureTreeElement> roots;
  for (auto& element : page.structure_tree()) roots.push_back(structure_tree_element(std::move(element), links));
  // Pointers are taken only once roots is complete, since a later push_back could reallocate the
  // vector and leave them dangling.
  for (const auto& root : roots) pending.push_back(&root);
  int linkElements = 0;
  while (!pending.empty()) {
    const auto* element = pending.back();
    pending.pop_back();
    if (element->elementType == "Link") {
      ++linkElements;
      ASSERT_EQ(element->annotations.size(), 1u);
      EXPECT_EQ(element->annotations[0].subtype, "link");
      EXPECT_TRUE(element->annotations[0].rect);
    }
    for (const auto& child : element->children) pending.push_back(&child);
  }
  // Four elements share two annotations, so one annotation may be listed by several elements;
  // resolving it does not use it up.
  EXPECT_EQ(linkElements, 4);
}

}  // namespace
}  // namespace quorrel::extract
