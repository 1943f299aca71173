// The content balance test guards the overlay: appending after content that leaves a graphics
// state, text object or marked-content sequence open would draw the overlay in the wrong state.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <string>
#include <vector>

#include "ZyvOCRHelper/pdf-writer/content_balance.h"

namespace {

namespace balance = zyvocr::ZyvOCRPdfContentBalance;

std::string repeat(const std::string& text, int count) {
  std::string out;
  for (int index = 0; index < count; ++index) out += text;
  return out;
}

TEST(ContentBalance, OperatorSequences) {
  const std::vector<std::pair<std::string, bool>> cases{
      {"", true},
      {"q q Q", false},
      {"Q q", false},
      {repeat("q ", 256) + repeat("Q ", 256), true},
      {repeat("q ", 257) + repeat("Q ", 257), false},
      {"BT BT ET ET", false},
      {"BT ET BT ET", true},
      {"/P <</MCID 1>> BDC /Q BMC EMC EMC", true},
      {"EMC", false},
      {repeat("/X BMC ", 257) + repeat("EMC ", 257), false},
      {"BT q Q ET", true},
      {"q BT Q ET", true},
      {"q (unterminated Q", false},
      {"q [1 2 Q", false},
      {"q 1 0 0 1 0 0 cm /Form Do Q unknownOperator", true},
      {"q BI /W 1 /H 1 ID x Q", false},
  };
  for (const auto& [content, allowed] : cases) {
    SCOPED_TRACE(content.substr(0, 60));
    EXPECT_EQ(balance::contentAllowsOverlay(content), allowed);
  }
}

TEST(ContentBalance, ScansAllContentStreamsOfThePageButNoForms) {
  QPDF pdf;
  pdf.emptyPDF();
  auto form = QPDFObjectHandle::newStream(&pdf, "q q BT");  // unbalanced, but never entered
  form.replaceDict(QPDFObjectHandle::parse("<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] >>"));
  auto page = QPDFObjectHandle::parse("<< /Type /Page >>");
  page.replaceKey("/Resources", QPDFObjectHandle::parse("<< >>"));
  page.getKey("/Resources").replaceKey("/XObject", QPDFObjectHandle::newDictionary({{"/Fm0", form}}));
  const auto opens = QPDFObjectHandle::newStream(&pdf, "q BT");
  const auto closes = QPDFObjectHandle::newStream(&pdf, "ET /Fm0 Do Q");
  page.replaceKey("/Contents", QPDFObjectHandle::newArray({opens, closes}));
  EXPECT_TRUE(balance::allowsOverlay(page));
  page.replaceKey("/Contents", QPDFObjectHandle::newArray({opens}));
  EXPECT_FALSE(balance::allowsOverlay(page));
  // Two streams are joined with a line feed, so a token cannot run across their boundary.
  page.replaceKey("/Contents", QPDFObjectHandle::newArray({QPDFObjectHandle::newStream(&pdf, "q"),
                                                           QPDFObjectHandle::newStream(&pdf, "q Q Q")}));
  EXPECT_TRUE(balance::allowsOverlay(page));
}

}  // namespace
