// Small one-page PDFs for the annotation, form and structure tests: a 200 x 300 page whose font
// /F1 is Helvetica (object 5), with the caller's annotations, catalog entries, page entries and
// further objects (numbers from 10 on are free).
#pragma once

#include <functional>
#include <string>

#include "tests/support/pdf_fixture.h"

namespace quorrel::pdfium::testing {

struct InteractivePage {
  std::string annots;          // the /Annots array's contents
  std::string content;         // the page's content stream
  std::string catalogEntries;  // e.g. "/AcroForm 9 0 R"
  std::string pageEntries;     // e.g. "/StructParents 0"
  std::string resources;       // further resource entries, e.g. "/XObject << /Fm1 9 0 R >>"
  std::function<void(zyvocr::testing::PdfFixtureBuilder&)> extra;

  std::string build() const {
    zyvocr::testing::PdfFixtureBuilder pdf;
    pdf.object(1, "<< /Type /Catalog /Pages 2 0 R " + catalogEntries + " >>");
    pdf.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Resources << /Font << /F1 5 0 R >> " + resources + " >> "
                  "/Contents 4 0 R /Annots [" + annots + "] " + pageEntries + " >>");
    pdf.stream(4, "", content);
    pdf.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    if (extra) extra(pdf);
    return pdf.build();
  }
};

// An appearance stream (a form XObject over `bbox`) drawing `content` with /F1 available.
inline std::string appearance(const std::string& bbox, const std::string& content) {
  return "<< /Type /XObject /Subtype /Form /BBox [" + bbox + "] /Resources << /Font << /F1 5 0 R >> >> /Length " +
         std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

}  // namespace quorrel::pdfium::testing
