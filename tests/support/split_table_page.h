// A one-page PDF made for the cross-region table merge: a heading, then a six-row table of labels
// and values whose columns stand so far apart that the page's X-Y cut puts them into two regions
// side by side. Header-only, shared by the library's tests and the probe's.
#pragma once

#include <array>
#include <string>
#include <utility>

#include "tests/support/pdf_fixture.h"

namespace zyvocr::testing {

// The table's rows, label then value, top to bottom.
inline constexpr std::array<std::pair<const char*, const char*>, 6> kSplitTableRows = {{
    {"Monthly cost", "Amount paid"},
    {"Rent of the flat", "1200.00 EUR"},
    {"Power", "85.50 EUR"},
    {"Water and waste", "40.00 EUR"},
    {"Internet", "35.90 EUR"},
    {"Home insurance", "60.00 EUR"},
}};

inline std::string split_table_pdf() {
  std::string content = "BT /F1 14 Tf 72 740 Td (Monthly household costs) Tj ET\n";
  int y = 690;
  for (const auto& [label, value] : kSplitTableRows) {
    content += "BT /F1 10 Tf 72 " + std::to_string(y) + " Td (" + label + ") Tj ET\n";
    content += "BT /F1 10 Tf 250 " + std::to_string(y) + " Td (" + value + ") Tj ET\n";
    y -= 26;
  }
  PdfFixtureBuilder pdf = onePageDocument("/MediaBox [0 0 612 792]", content, "/Font << /F1 5 0 R >>");
  pdf.object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  return pdf.build();
}

}  // namespace zyvocr::testing
