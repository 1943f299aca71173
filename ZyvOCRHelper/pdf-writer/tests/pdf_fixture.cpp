/*
 * Assembles an in-memory PDF from a list of page texts, using fixed object numbers so that
 * references can be written before their targets exist. Objects 1, 2 and 3 are the catalog, the
 * page tree and the font shared by the pages; page i, counted from 0, takes object 4 + 2i and its
 * content stream takes the number after it. Dictionaries pass through the serializer, while the
 * stream's filter entry is handed over as ready PDF text.
 */
#include "ZyvOCRHelper/pdf-writer/tests/pdf_fixture.h"

#include "ZyvOCRHelper/pdf-writer/pdf_syntax.h"

namespace zyvocr::pdf_writer::testing {

using ZyvOCRPdfSyntax::Value;

std::string overlayDocument(const std::vector<std::string>& pageTexts, double width, double height) {
  const auto name = [](const char* text) { return Value::makeName(text); };
  const auto ref = [](std::int64_t number) { return Value::makeReference({number, 0}); };
  PdfFixtureBuilder builder;
  const auto object = [&builder](std::int64_t number, const Value& value) {
    builder.object(number, ZyvOCRPdfSyntax::serialize(value));
  };
  object(1, Value::makeDictionary({{"Type", name("Catalog")}, {"Pages", ref(2)}}));
  Value::Array kids;
  // These numbers must follow the same formula as the page loop below, or the tree points at the
  // wrong objects: three pages give 4, 6 and 8.
  for (std::size_t page = 0; page < pageTexts.size(); ++page) {
    kids.push_back(ref(static_cast<std::int64_t>(4 + 2 * page)));
  }
  object(2, Value::makeDictionary({{"Type", name("Pages")},
                                           {"Kids", Value::makeArray(kids)},
                                           {"Count", Value::makeInteger(static_cast<std::int64_t>(pageTexts.size()))}}));
  object(3, Value::makeDictionary({{"Type", name("Font")},
                                           {"Subtype", name("Type1")},
                                           {"BaseFont", name("Helvetica")},
                                           {"Encoding", name("WinAnsiEncoding")}}));
  for (std::size_t page = 0; page < pageTexts.size(); ++page) {
    const auto number = static_cast<std::int64_t>(4 + 2 * page);
    Value::Array box{Value::makeInteger(0), Value::makeInteger(0), Value::makeReal(width), Value::makeReal(height)};
    object(number,
                   Value::makeDictionary(
                       {{"Type", name("Page")},
                        {"Parent", ref(2)},
                        {"MediaBox", Value::makeArray(box)},
                        {"Resources", Value::makeDictionary({{"Font", Value::makeDictionary({{"F1", ref(3)}})}})},
                        {"Contents", ref(number + 1)}}));
    std::string content = "BT 3 Tr /F1 12 Tf 72 72 Td ";
    // The serializer writes strings in hexadecimal, so parentheses and backslashes in the page
    // text need no escaping here.
    content += ZyvOCRPdfSyntax::serialize(Value::makeString(pageTexts[page]));
    content += " Tj ET";
    // The filter entry must match how the bytes were packed by deflate.
    builder.stream(number + 1, "/Filter /FlateDecode", deflate(content));
  }
  return builder.build();
}

}  // namespace zyvocr::pdf_writer::testing
