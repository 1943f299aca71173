#include "ZyvOCRHelper/pdf-writer/tests/pdf_fixture.h"

#include <zlib.h>

#include <cstdio>
#include <stdexcept>

namespace zyvocr::pdf_writer::testing {

using ZyvOCRPdfSyntax::Value;

PdfFixtureBuilder& PdfFixtureBuilder::object(std::int64_t number, const std::string& body) {
  return raw(number, std::to_string(number) + " 0 obj\n" + body + "\nendobj\n");
}

PdfFixtureBuilder& PdfFixtureBuilder::object(std::int64_t number, const Value& value) {
  return object(number, ZyvOCRPdfSyntax::serialize(value));
}

PdfFixtureBuilder& PdfFixtureBuilder::stream(std::int64_t number, const std::string& dictionaryEntries,
                                             const std::string& data) {
  return raw(number, std::to_string(number) + " 0 obj\n<< " + dictionaryEntries + " /Length " +
                         std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n");
}

PdfFixtureBuilder& PdfFixtureBuilder::raw(std::int64_t number, const std::string& bytes) {
  for (auto& [existing, text] : objects_) {
    if (existing == number) {
      text = bytes;
      return *this;
    }
  }
  objects_.emplace_back(number, bytes);
  return *this;
}

PdfFixtureBuilder::Layout PdfFixtureBuilder::layout() const {
  Layout layout;
  std::size_t offset = header.size();
  for (const auto& [number, bytes] : objects_) {
    layout.offsets[number] = offset;
    offset += bytes.size();
  }
  layout.xrefOffset = offset + beforeXref.size();
  return layout;
}

std::string PdfFixtureBuilder::standardTable(const Layout& layout) {
  const std::int64_t highest = layout.offsets.empty() ? 0 : layout.offsets.rbegin()->first;
  std::string text = "xref\n0 " + std::to_string(highest + 1) + "\n0000000000 65535 f \n";
  for (std::int64_t number = 1; number <= highest; ++number) {
    char line[32];
    const auto found = layout.offsets.find(number);
    if (found == layout.offsets.end()) {
      std::snprintf(line, sizeof line, "0000000000 65535 f \n");
    } else {
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", found->second);
    }
    text += line;
  }
  return text;
}

std::string PdfFixtureBuilder::build() const {
  const Layout positions = layout();
  std::string bytes = header;
  for (const auto& [number, text] : objects_) bytes += text;
  bytes += beforeXref;
  bytes += table ? table(positions) : standardTable(positions);
  const std::int64_t highest = positions.offsets.empty() ? 0 : positions.offsets.rbegin()->first;
  bytes += "trailer\n";
  bytes += trailer.value_or("<< /Size " + std::to_string(highest + 1) + " /Root 1 0 R >>");
  bytes += "\nstartxref\n";
  bytes += startxref.value_or(std::to_string(positions.xrefOffset));
  bytes += tail;
  return bytes;
}

PdfFixtureBuilder textDocument(int pages, const std::string& mediaBox) {
  PdfFixtureBuilder builder;
  builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int page = 0; page < pages; ++page) kids += std::to_string(4 + 2 * page) + " 0 R ";
  builder.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  builder.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (int page = 0; page < pages; ++page) {
    const int pageNumber = 4 + 2 * page;
    builder.object(pageNumber, "<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox +
                                   " /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                                   std::to_string(pageNumber + 1) + " 0 R >>");
    builder.stream(pageNumber + 1, "",
                   "BT /F1 24 Tf 72 700 Td (Page " + std::to_string(page + 1) + ") Tj ET");
  }
  return builder;
}

std::string deflate(const std::string& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                static_cast<uLong>(bytes.size()), 9) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  out.resize(size);
  return out;
}

std::string overlayDocument(const std::vector<std::string>& pageTexts, double width, double height) {
  const auto name = [](const char* text) { return Value::makeName(text); };
  const auto ref = [](std::int64_t number) { return Value::makeReference({number, 0}); };
  PdfFixtureBuilder builder;
  builder.object(1, Value::makeDictionary({{"Type", name("Catalog")}, {"Pages", ref(2)}}));
  Value::Array kids;
  for (std::size_t page = 0; page < pageTexts.size(); ++page) {
    kids.push_back(ref(static_cast<std::int64_t>(4 + 2 * page)));
  }
  builder.object(2, Value::makeDictionary({{"Type", name("Pages")},
                                           {"Kids", Value::makeArray(kids)},
                                           {"Count", Value::makeInteger(static_cast<std::int64_t>(pageTexts.size()))}}));
  builder.object(3, Value::makeDictionary({{"Type", name("Font")},
                                           {"Subtype", name("Type1")},
                                           {"BaseFont", name("Helvetica")},
                                           {"Encoding", name("WinAnsiEncoding")}}));
  for (std::size_t page = 0; page < pageTexts.size(); ++page) {
    const auto number = static_cast<std::int64_t>(4 + 2 * page);
    Value::Array box{Value::makeInteger(0), Value::makeInteger(0), Value::makeReal(width), Value::makeReal(height)};
    builder.object(number,
                   Value::makeDictionary(
                       {{"Type", name("Page")},
                        {"Parent", ref(2)},
                        {"MediaBox", Value::makeArray(box)},
                        {"Resources", Value::makeDictionary({{"Font", Value::makeDictionary({{"F1", ref(3)}})}})},
                        {"Contents", ref(number + 1)}}));
    std::string content = "BT 3 Tr /F1 12 Tf 72 72 Td ";
    content += ZyvOCRPdfSyntax::serialize(Value::makeString(pageTexts[page]));
    content += " Tj ET";
    builder.stream(number + 1, "/Filter /FlateDecode", deflate(content));
  }
  return builder.build();
}

}  // namespace zyvocr::pdf_writer::testing
