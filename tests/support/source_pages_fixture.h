// Source PDFs of several pages for the tests of page decisions and replacement pages: text pages,
// scan pages and images, page entries and annotations, and catalog entries. Header-only over
// PdfFixtureBuilder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/pdf_fixture.h"
#include "tests/support/scan_page_fixture.h"

namespace zyvocr::testing {

// One page of a test document: its content (Helvetica is /F1), further page entries, its images
// and its annotations (dictionaries, as written).
struct TestPage {
  std::string content;
  std::string entries;
  std::vector<FixtureImage> images;
  std::vector<std::string> annotations;
  std::string mediaBox = "[0 0 612 792]";
};

// Objects: 1 catalog, 2 page tree, 3 the font, then each page's objects in turn, then the
// document information dictionary when `infoEntries` are given.
inline std::string documentOf(const std::vector<TestPage>& pages, const std::string& catalogEntries = "",
                              const std::string& infoEntries = "") {
  PdfFixtureBuilder builder;
  std::int64_t next = 4;
  std::string kids;
  struct Numbers {
    std::int64_t page, content;
    std::vector<std::int64_t> images, annotations;
  };
  std::vector<Numbers> numbers;
  for (const TestPage& page : pages) {
    Numbers n{next++, next++, {}, {}};
    for (std::size_t i = 0; i < page.images.size(); ++i) n.images.push_back(next++);
    for (std::size_t i = 0; i < page.annotations.size(); ++i) n.annotations.push_back(next++);
    kids += std::to_string(n.page) + " 0 R ";
    numbers.push_back(n);
  }
  builder.object(1, "<< /Type /Catalog /Pages 2 0 R " + catalogEntries + " >>");
  builder.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  builder.object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const TestPage& page = pages[p];
    const Numbers& n = numbers[p];
    std::string xObjects, annots;
    for (std::size_t i = 0; i < page.images.size(); ++i) {
      xObjects += "/" + page.images[i].name + " " + std::to_string(n.images[i]) + " 0 R ";
    }
    for (std::int64_t a : n.annotations) annots += std::to_string(a) + " 0 R ";
    builder.object(n.page, "<< /Type /Page /Parent 2 0 R /MediaBox " + page.mediaBox +
                               " /Resources << /Font << /F1 3 0 R >> /XObject << " + xObjects + ">> >> /Contents " +
                               std::to_string(n.content) + " 0 R " +
                               (annots.empty() ? "" : "/Annots [" + annots + "] ") + page.entries + " >>");
    builder.stream(n.content, "", page.content);
    for (std::size_t i = 0; i < page.images.size(); ++i) {
      builder.stream(n.images[i], page.images[i].dictionary, page.images[i].data);
    }
    for (std::size_t i = 0; i < page.annotations.size(); ++i) builder.object(n.annotations[i], page.annotations[i]);
  }
  if (!infoEntries.empty()) {
    builder.object(next, "<< " + infoEntries + " >>");
    builder.trailer = "<< /Size " + std::to_string(next + 1) + " /Root 1 0 R /Info " + std::to_string(next) + " 0 R >>";
  }
  return builder.build();
}

// Visible (mode 0) or invisible (mode 3) Helvetica text at a place.
inline std::string textContent(const std::string& words, double x, double y, int mode = 0, double size = 24) {
  return "BT /F1 " + std::to_string(size) + " Tf " + std::to_string(mode) + " Tr " + std::to_string(x) + " " +
         std::to_string(y) + " Td (" + words + ") Tj ET\n";
}

inline FixtureImage scanImage(const std::string& name = "Im0") {
  static const std::string jpeg = patternJpeg(918, 1188);
  return {name, jpegImageDictionary(918, 1188), jpeg};
}

inline TestPage scanPage(const std::string& more = "") { return {fullPageDraw() + "\n" + more, "", {scanImage()}, {}}; }

}  // namespace zyvocr::testing
