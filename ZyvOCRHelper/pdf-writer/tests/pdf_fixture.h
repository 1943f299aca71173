// The pdf-writer tests' view of the shared PDF builder (tests/support/pdf_fixture.h), plus what
// only these tests need: overlay documents built through our serializer and a scratch folder. The
// PDF command-line tools that check our output independently run through tests/support/run_program.h.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/pdf_fixture.h"
#include "tests/support/testdata.h"

namespace zyvocr::pdf_writer::testing {

using zyvocr::testing::deflate;
using zyvocr::testing::PdfFixtureBuilder;
using zyvocr::testing::textDocument;

// An overlay document: for each page, invisible (render mode 3) Helvetica/WinAnsi text drawn from
// the given lines; the content streams are Flate-compressed. Built through the serializer.
std::string overlayDocument(const std::vector<std::string>& pageTexts, double width = 612, double height = 792);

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
