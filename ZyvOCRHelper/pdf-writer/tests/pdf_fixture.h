// Test-only builders of small PDFs with exact byte layout. The PDF command-line tools that check
// our output independently run through tests/support/run_program.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZyvOCRHelper/pdf-writer/pdf_syntax.h"
#include "tests/support/testdata.h"

namespace zyvocr::pdf_writer::testing {

// Lays out a classic cross-reference PDF. Each object is kept as its raw bytes, so tests can put
// any defect into one object; the table, trailer and tail have knobs of their own.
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
  PdfFixtureBuilder& object(std::int64_t number, const ZyvOCRPdfSyntax::Value& value);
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

// An overlay document: for each page, invisible (render mode 3) Helvetica/WinAnsi text drawn from
// the given lines; the content streams are Flate-compressed. Built through the serializer.
std::string overlayDocument(const std::vector<std::string>& pageTexts, double width = 612, double height = 792);

std::string deflate(const std::string& bytes);

// A test with a scratch folder to write its PDFs into.
class ScratchPdfTest : public ::testing::Test {
 protected:
  // Writes `bytes` as the file `name` in the scratch folder and returns its path.
  std::filesystem::path write(const std::string& bytes, const std::string& name = "in.pdf") {
    const auto path = scratch_ / name;
    zyvocr::testing::writeFile(path, bytes);
    return path;
  }
  zyvocr::testing::ScratchDir scratch_;
};

}  // namespace zyvocr::pdf_writer::testing
