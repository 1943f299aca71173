#include "ZyvOCRHelper/export/export_pdf_context.h"

#include <qpdf/QPDF.hh>

#include <gtest/gtest.h>

#include "tests/support/fixtures.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

TEST(ExportPdfContext, OutputInAMissingFolderFailsWithThePath) {
  testing::ScratchDir scratch;
  const auto path = scratch / "missing" / "out.pdf";
  base::Rect box{0, 0, 612, 792};
  EXPECT_EQ(testing::errorOf([&] { createContext(path, box); }),
            "Output file handle could not be opened: " + path.string() + ".");
}

TEST(ExportPdfContext, PageResourcesOwnInheritedOrAbsent) {
  QPDF pdf;
  pdf.emptyPDF();
  const auto dictionary = [] { return QPDFObjectHandle::newDictionary(); };
  QPDFObjectHandle resources = dictionary();
  resources.replaceKey("/Font", dictionary());

  // Inherited from the parent.
  QPDFObjectHandle parent = dictionary();
  parent.replaceKey("/Resources", resources);
  QPDFObjectHandle page = dictionary();
  page.replaceKey("/Parent", parent);
  auto found = pdfPageResources(page);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->hasKey("/Font"));

  // The page's own entry decides even when it is not a dictionary.
  page.replaceKey("/Resources", QPDFObjectHandle::newInteger(3));
  EXPECT_FALSE(pdfPageResources(page));

  // A chain of 64 dictionaries without resources, the last holding them, is too long; 63 is not.
  for (const auto& [links, expected] : {std::pair{63, true}, std::pair{64, false}}) {
    QPDFObjectHandle node = dictionary();
    node.replaceKey("/Resources", resources);
    for (int i = 0; i < links; ++i) {
      QPDFObjectHandle child = dictionary();
      child.replaceKey("/Parent", node);
      node = child;
    }
    EXPECT_EQ(pdfPageResources(node).has_value(), expected) << links;
  }
  EXPECT_FALSE(pdfPageResources(std::nullopt));
  EXPECT_FALSE(pdfPageResources(dictionary()));
}

}  // namespace
}  // namespace zyvocr
