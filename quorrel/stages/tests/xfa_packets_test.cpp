// The document's XFA packets as the parse result reports them: names, UTF-8 content with the raw
// length, in the form's order.
#include "quorrel/stages/xfa_packets.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdfium/pdfium.h"
#include "tests/support/pdf_fixture.h"

namespace quorrel::stages {
namespace {

TEST(XfaPacketsStage, NamesAndContentInOrderWithIllFormedBytesReplaced) {
  auto pdf = zyvocr::testing::textDocument(1);
  pdf.raw(1, "1 0 obj\n<< /Type /Catalog /Pages 2 0 R /AcroForm 8 0 R >>\nendobj\n");
  pdf.object(8, "<< /Fields [] /XFA [(preamble) 9 0 R (template) 10 0 R] >>");
  pdf.stream(9, "", "<xdp:xdp>");
  pdf.stream(10, "", "<t>caf\xE9</t>");  // Latin-1 é: not UTF-8
  const auto library = pdfium::Library::init();
  const std::string bytes = pdf.build();
  const pdfium::Document document = library.load_document_from_bytes(bytes);

  const std::vector<types::XfaPacket> packets = xfa_packets(document);
  ASSERT_EQ(packets.size(), 2u);
  EXPECT_EQ(packets[0], (types::XfaPacket{0, "preamble", "<xdp:xdp>", 9}));
  EXPECT_EQ(packets[1], (types::XfaPacket{1, "template", "<t>caf\xEF\xBF\xBD</t>", 11}));
}

TEST(XfaPacketsStage, ADocumentWithoutAFormHasNone) {
  const auto library = pdfium::Library::init();
  const std::string bytes = zyvocr::testing::textDocument(1).build();
  EXPECT_TRUE(xfa_packets(library.load_document_from_bytes(bytes)).empty());
}

}  // namespace
}  // namespace quorrel::stages
