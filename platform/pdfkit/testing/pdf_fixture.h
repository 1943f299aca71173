// Small PDFs of pages for tests and benchmarks, laid out by the shared builder
// (tests/support/pdf_fixture.h): each page has a media box, an optional /Rotate, and a content
// stream; Helvetica is available as /F1, optionally with a ToUnicode map.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/pdf_fixture.h"

namespace zyvocr::platform::pdfkit::testing {

struct FixturePage {
  double mediaBox[4] = {0, 0, 612, 792};
  // The media box is written on the page tree's root (/Pages) for the page to inherit; the last
  // page asking for this sets the root's box.
  bool mediaBoxOnPageTree = false;
  int rotate = 0;
  std::string content;
  std::string entries;  // more page dictionary entries, as written ("/CropBox [...]")
};

inline std::string formatNumber(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.4f", v);
  std::string s(buffer);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

// The number makePdf gives the first of its `extraObjects`.
inline std::size_t firstExtraObject(std::size_t pageCount, bool withToUnicode = false) {
  return 4 + 2 * pageCount + (withToUnicode ? 1 : 0);
}

// `fontToUnicode`, when not empty, is the text of a ToUnicode CMap stream given to /F1.
// `extraObjects` (dictionaries or streams, as written) follow every other object; pages refer
// to them through their entries, numbered from firstExtraObject.
inline std::string makePdf(const std::vector<FixturePage>& pages, const std::string& fontToUnicode = {},
                           const std::vector<std::string>& extraObjects = {}) {
  std::vector<std::string> objects;  // object n is objects[n - 1]
  const std::size_t firstPage = 4;   // 1 catalog, 2 pages, 3 font, then page/content pairs
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(firstPage + 2 * i) + " 0 R ";
  const auto boxText = [](const FixturePage& p) {
    return "/MediaBox [" + formatNumber(p.mediaBox[0]) + " " + formatNumber(p.mediaBox[1]) + " " +
           formatNumber(p.mediaBox[2]) + " " + formatNumber(p.mediaBox[3]) + "]";
  };
  std::string inheritedBox;
  for (const auto& p : pages) {
    if (p.mediaBoxOnPageTree) inheritedBox = " " + boxText(p);
  }
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + inheritedBox +
                    " >>");
  const std::size_t toUnicode = firstPage + 2 * pages.size();  // after the pages, when present
  objects.push_back(fontToUnicode.empty()
                        ? "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
                        : "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " +
                              std::to_string(toUnicode) + " 0 R >>");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto& p = pages[i];
    std::string page = "<< /Type /Page /Parent 2 0 R " + (p.mediaBoxOnPageTree ? std::string() : boxText(p) + " ") +
                       "/Resources << /Font << /F1 3 0 R >> >> /Contents " + std::to_string(firstPage + 2 * i + 1) +
                       " 0 R";
    if (p.rotate != 0) page += " /Rotate " + std::to_string(p.rotate);
    if (!p.entries.empty()) page += " " + p.entries;
    page += " >>";
    objects.push_back(page);
    objects.push_back("<< /Length " + std::to_string(p.content.size()) + " >>\nstream\n" + p.content + "\nendstream");
  }
  if (!fontToUnicode.empty()) {
    objects.push_back("<< /Length " + std::to_string(fontToUnicode.size()) + " >>\nstream\n" + fontToUnicode +
                      "\nendstream");
  }
  objects.insert(objects.end(), extraObjects.begin(), extraObjects.end());
  zyvocr::testing::PdfFixtureBuilder builder;
  builder.header = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  for (std::size_t i = 0; i < objects.size(); ++i) builder.object(static_cast<std::int64_t>(i + 1), objects[i]);
  return builder.build();
}

// A filled rectangle in page space, in a grey level 0 (black) to 1 (white).
inline std::string filledRect(double x, double y, double w, double h, double grey = 0) {
  return formatNumber(grey) + " g " + formatNumber(x) + " " + formatNumber(y) + " " + formatNumber(w) + " " +
         formatNumber(h) + " re f\n";
}

// An asymmetric mark for orientation tests on a page of size (w, h) whose media box starts at
// (x0, y0): a black block in the top-left quarter and a smaller one in the bottom-left quarter,
// nothing on the right. Turning the page moves the blocks to known quarters.
inline std::string orientationMark(double x0, double y0, double w, double h) {
  return filledRect(x0 + w * 0.05, y0 + h * 0.55, w * 0.4, h * 0.4) + filledRect(x0 + w * 0.05, y0 + h * 0.05, w * 0.2, h * 0.2);
}

}  // namespace zyvocr::platform::pdfkit::testing
