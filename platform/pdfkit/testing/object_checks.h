// Checks of PDF objects and boxes for the tests of the editing layer and its users, and a page
// carrying given annotations. Test-only (needs GoogleTest).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <qpdf/QPDFObjectHandle.hh>

#include "base/geometry/geometry.h"
#include "platform/pdfkit/testing/pdf_fixture.h"

namespace zyvocr::platform::pdfkit::testing {

inline void expectRect(const base::Rect& actual, const base::Rect& expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-6);
  EXPECT_NEAR(actual.y, expected.y, 1e-6);
  EXPECT_NEAR(actual.width, expected.width, 1e-6);
  EXPECT_NEAR(actual.height, expected.height, 1e-6);
}

// The numbers of a PDF array.
inline std::vector<double> numbersOf(QPDFObjectHandle array) {
  std::vector<double> values;
  for (auto item : array.getArrayAsVector()) values.push_back(item.getNumericValue());
  return values;
}

inline void expectNumbers(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6) << i;
}

// A one-page PDF (Letter, the page's /Rotate given) whose /Annots refers to the given annotation
// dictionaries, which become the objects numbered from firstExtraObject(1).
inline std::string pageWithAnnotations(const std::vector<std::string>& annotations, int rotate = 0) {
  FixturePage p;
  p.rotate = rotate;
  p.entries = "/Annots [";
  for (std::size_t i = 0; i < annotations.size(); ++i) p.entries += std::to_string(firstExtraObject(1) + i) + " 0 R ";
  p.entries += "]";
  return makePdf({p}, {}, annotations);
}

}  // namespace zyvocr::platform::pdfkit::testing
