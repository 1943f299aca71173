// Builder of small test PDFs with exact byte layout, shared by every module's tests and the
// benchmarks. Each object is kept as its raw bytes, so a test can put any defect into one object;
// the cross-reference table, trailer and tail have knobs of their own. Header-only, so benchmarks
// use it without the test runner.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace zyvocr::testing {

// Lays out a classic cross-reference PDF.
class PdfFixtureBuilder {
 public:
  struct Layout {
    std::map<std::int64_t, std::size_t> offsets;  // object number -> offset of its first byte
    std::size_t xrefOffset = 0;
  };

  std::string header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  // Replaces the generated trailer dictionary text when set.
  std::optional<std::string> trailer;
  // Replaces the generated cross-reference table (from "xref" up to, not including, "trailer").
  std::function<std::string(const Layout&)> table;
  // Bytes between the last object and "xref"; and everything after the startxref number.
  std::string beforeXref;
  std::string tail = "\n%%EOF\n";
  // Replaces the startxref number when set.
  std::optional<std::string> startxref;

  // "N 0 obj\n" + body + "\nendobj\n".
  PdfFixtureBuilder& object(std::int64_t number, const std::string& body);
  // A stream object; `dictionaryEntries` is the text inside << >> without Length.
  PdfFixtureBuilder& stream(std::int64_t number, const std::string& dictionaryEntries, const std::string& data);
  // The object's bytes exactly as given (header line and endobj included). An object whose number
  // was added before is replaced in place.
  PdfFixtureBuilder& raw(std::int64_t number, const std::string& bytes);

  std::string build() const;
  Layout layout() const;

  // The default table: one subsection from 0 to the highest number, free entries for gaps.
  static std::string standardTable(const Layout& layout);

 private:
  std::vector<std::pair<std::int64_t, std::string>> objects_;
};

// A document of `pages` Letter pages, each with a content stream showing "Page N" in Helvetica.
// Objects: 1 catalog, 2 page tree, 3 font, then per page i (0-based) page 4+2i, content 5+2i.
PdfFixtureBuilder textDocument(int pages, const std::string& mediaBox = "[0 0 612 792]");

// textDocument(2) under a page tree of four kids whose first two are a missing object and a
// dictionary that is no page: PDFium counts four pages and loads only the last two.
PdfFixtureBuilder pageTreeWithBadKids();

// A document whose one page lies `depth` levels below the catalog's /Pages node, one Kids entry
// per level. Objects: 1 catalog, 2 to depth + 1 the page-tree nodes, depth + 2 the page.
PdfFixtureBuilder deepPageTree(int depth);

// A document of one page: `pageEntries` go into the page dictionary (MediaBox, Rotate, UserUnit...),
// `resources` is the text inside its resource dictionary, `content` its content stream. Objects:
// 1 catalog, 2 page tree, 3 page, 4 content; the caller adds its own from 5 on.
PdfFixtureBuilder onePageDocument(const std::string& pageEntries, const std::string& content,
                                  const std::string& resources = "");

// Flate-compresses `bytes` (zlib format, as /FlateDecode expects).
std::string deflate(const std::string& bytes);
// Undoes deflate; throws std::runtime_error for data that does not inflate.
std::string inflate(const std::string& bytes);

inline PdfFixtureBuilder& PdfFixtureBuilder::object(std::int64_t number, const std::string& body) {
  return raw(number, std::to_string(number) + " 0 obj\n" + body + "\nendobj\n");
}

inline PdfFixtureBuilder& PdfFixtureBuilder::stream(std::int64_t number, const std::string& dictionaryEntries,
                                             const std::string& data) {
  return raw(number, std::to_string(number) + " 0 obj\n<< " + dictionaryEntries + " /Length " +
                         std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n");
}

inline PdfFixtureBuilder& PdfFixtureBuilder::raw(std::int64_t number, const std::string& bytes) {
  for (auto& [existing, text] : objects_) {
    if (existing == number) {
      text = bytes;
      return *this;
    }
  }
  objects_.emplace_back(number, bytes);
  return *this;
}

inline PdfFixtureBuilder::Layout PdfFixtureBuilder::layout() const {
  Layout layout;
  std::size_t offset = header.size();
  for (const auto& [number, bytes] : objects_) {
    layout.offsets[number] = offset;
    offset += bytes.size();
  }
  layout.xrefOffset = offset + beforeXref.size();
  return layout;
}

inline std::string PdfFixtureBuilder::standardTable(const Layout& layout) {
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

inline std::string PdfFixtureBuilder::build() const {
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

inline PdfFixtureBuilder textDocument(int pages, const std::string& mediaBox) {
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

inline PdfFixtureBuilder pageTreeWithBadKids() {
  PdfFixtureBuilder pdf = textDocument(2);
  pdf.object(2, "<< /Type /Pages /Kids [20 0 R 21 0 R 4 0 R 6 0 R] /Count 4 >>");
  pdf.object(21, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  return pdf;
}

inline PdfFixtureBuilder deepPageTree(int depth) {
  PdfFixtureBuilder builder;
  builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  for (int node = 2; node < depth + 2; ++node) {
    builder.object(node, "<< /Type /Pages /Kids [" + std::to_string(node + 1) + " 0 R] /Count 1" +
                             (node > 2 ? " /Parent " + std::to_string(node - 1) + " 0 R" : std::string()) + " >>");
  }
  builder.object(depth + 2, "<< /Type /Page /Parent " + std::to_string(depth + 1) + " 0 R /MediaBox [0 0 612 792] >>");
  return builder;
}

inline PdfFixtureBuilder onePageDocument(const std::string& pageEntries, const std::string& content,
                                         const std::string& resources) {
  PdfFixtureBuilder builder;
  builder.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  builder.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  builder.object(3, "<< /Type /Page /Parent 2 0 R " + pageEntries + " /Resources << " + resources +
                        " >> /Contents 4 0 R >>");
  builder.stream(4, "", content);
  return builder;
}

inline std::string deflate(const std::string& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
                static_cast<uLong>(bytes.size()), 9) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  out.resize(size);
  return out;
}

inline std::string inflate(const std::string& bytes) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) throw std::runtime_error("inflateInit failed");
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char buffer[65536];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = ::inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("inflate failed");
  return out;
}

}  // namespace zyvocr::testing
