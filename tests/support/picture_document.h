// Small PDFs whose pages draw images, paths and nested form objects, for the tests of page
// pictures. XObjects are named once for the whole document and get their object numbers here;
// a page or a form lists the names it draws, and its resources are written from that list.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/pdf_fixture.h"

namespace zyvocr::testing {

struct FixtureXObject {
  std::string name;                // resource name, unique in the document ("Im1", "F0")
  std::string entries;             // dictionary entries, without /Length and /Resources
  std::string data;                // the stream's bytes
  std::vector<std::string> draws;  // for a form: the XObjects its content draws
};

struct FixturePage {
  explicit FixturePage(std::string content_, std::vector<std::string> draws_ = {})
      : content(std::move(content_)), draws(std::move(draws_)) {}
  std::string content;
  std::vector<std::string> draws;  // XObjects the content draws
  std::string entries = "/MediaBox [0 0 612 792]";
  std::string resources;  // further resource entries ("/ExtGState << ... >>")
};

// An image XObject of 8-bit samples, not compressed.
inline FixtureXObject rawImage(const std::string& name, int width, int height, const std::string& samples,
                               const std::string& colorSpace = "/DeviceGray") {
  return {name,
          "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " + std::to_string(height) +
              " /ColorSpace " + colorSpace + " /BitsPerComponent 8",
          samples,
          {}};
}

// An image XObject holding a JPEG file as its DCT-encoded stream.
inline FixtureXObject jpegImage(const std::string& name, int width, int height, const std::string& jpeg) {
  return {name,
          "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " + std::to_string(height) +
              " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
          jpeg,
          {}};
}

inline FixtureXObject formXObject(const std::string& name, const std::string& content,
                                  std::vector<std::string> draws = {}) {
  return {name, "/Type /XObject /Subtype /Form /BBox [0 0 612 792]", content, std::move(draws)};
}

inline std::string pictureDocument(const std::vector<FixturePage>& pages, const std::vector<FixtureXObject>& xobjects) {
  constexpr int kFirstXObject = 100;
  std::map<std::string, int> numbers;
  for (std::size_t i = 0; i < xobjects.size(); ++i) numbers[xobjects[i].name] = kFirstXObject + static_cast<int>(i);
  const auto xobjectResources = [&numbers](const std::vector<std::string>& names) {
    if (names.empty()) return std::string();
    std::string text = "/XObject << ";
    for (const std::string& name : names) text += "/" + name + " " + std::to_string(numbers.at(name)) + " 0 R ";
    return text + ">>";
  };
  PdfFixtureBuilder pdf;
  pdf.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (std::size_t i = 0; i < pages.size(); ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
  pdf.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const FixturePage& page = pages[i];
    const auto number = static_cast<std::int64_t>(10 + 2 * i);
    pdf.object(number, "<< /Type /Page /Parent 2 0 R " + page.entries + " /Resources << " +
                           xobjectResources(page.draws) + " " + page.resources + " >> /Contents " +
                           std::to_string(number + 1) + " 0 R >>");
    pdf.stream(number + 1, "", page.content);
  }
  for (const FixtureXObject& x : xobjects) {
    const std::string resources = x.draws.empty() ? "" : " /Resources << " + xobjectResources(x.draws) + " >>";
    pdf.stream(numbers.at(x.name), x.entries + resources, x.data);
  }
  return pdf.build();
}

// Forms F0 ... F(depth - 1), each drawing the next; the innermost draws `content`. The page draws
// F0 with "/F0 Do".
inline std::vector<FixtureXObject> nestedForms(int depth, const std::string& content) {
  std::vector<FixtureXObject> forms;
  for (int i = 0; i < depth; ++i) {
    const bool innermost = i == depth - 1;
    const std::string next = "F" + std::to_string(i + 1);
    forms.push_back(innermost ? formXObject("F" + std::to_string(i), content)
                              : formXObject("F" + std::to_string(i), "/" + next + " Do", {next}));
  }
  return forms;
}

}  // namespace zyvocr::testing
