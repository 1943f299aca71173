// zyvocr writing a searchable PDF: to a file, refused over an existing one without --force, and to
// standard output as nothing but the PDF, with every temporary file gone afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/process/process.h"
#include "tests/e2e/cli/cli_run_fixture.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

using testing::ProgramResult;

using CliExport = Cli;

// The words of a text, lower-cased letters and digits only, as a set.
std::set<std::string> words(const std::string& text) {
  std::set<std::string> out;
  std::string word;
  // The added space ends the last word, which would otherwise never be stored.
  for (char c : text + " ") {
    // The cast is needed because passing a negative char to isalnum or tolower is undefined, and
    // bytes above 127 can be negative.
    if (std::isalnum(static_cast<unsigned char>(c))) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!word.empty()) {
      // Words of three bytes or fewer are dropped, so "The 2024 Scan-ned" gives "2024" and "scan".
      // Short words match too easily to say much about the text layer.
      if (word.size() > 3) out.insert(word);
      word.clear();
    }
  }
  return out;
}

std::string pdfText(const std::filesystem::path& pdf) {
  // The "-" makes pdftotext write to standard output. The check below is an EXPECT because a fatal
  // ASSERT cannot be used in a function that returns a value.
  const auto result = base::process::executeAndWait({"pdftotext", pdf.string(), "-"});
  EXPECT_TRUE(result.status.success()) << result.stderrBytes;
  return result.stdoutBytes;
}

// Most printed words are found in the PDF's text layer.
void expectTextLayerHolds(const std::string& printed, const std::string& layer) {
  const auto expected = words(printed);
  const auto found = words(layer);
  // Without a minimum, an empty printed text would pass the ratio below as 0 >= 0. This ASSERT
  // leaves only the helper; the calling test continues.
  ASSERT_GT(expected.size(), 20u) << printed;
  std::size_t present = 0;
  for (const auto& word : expected) present += found.contains(word) ? 1u : 0u;
  // At least nine tenths in whole numbers: of 21 words, 19 pass (190 >= 189) and 18 do not (180).
  EXPECT_GE(present * 10, expected.size() * 9) << layer;
}

TEST_F(CliExport, WritesASearchablePdfAndRefusesToReplaceItWithoutForce) {
  const std::string linn = testing::testData("ocrmypdf/linn.pdf").string();
  // The test needs --verbose here, because it cuts the recognised text out from between the
  // "Detected" and "Exporting" messages.
  const ProgramResult first = run({"--input", linn, "--output", "out.pdf", "--verbose"});
  ASSERT_EQ(first.exitStatus, 0) << first.stderrText;
  const std::string out = (work_ / "out.pdf").string();
  const auto marker = first.stdoutText.find("\nExporting searchable PDF to " + out + "...\n");
  ASSERT_NE(marker, std::string::npos) << first.stdoutText;
  const auto detected = first.stdoutText.find("Detected pdf with 1 page(s): ");
  ASSERT_NE(detected, std::string::npos) << first.stdoutText;
  // The text starts after the line feed that ends the "Detected" line and stops before the one
  // that opens the marker, so neither message counts as printed words.
  const auto textStart = first.stdoutText.find('\n', detected) + 1;
  const std::string printed = first.stdoutText.substr(textStart, marker - textStart);
  const std::string layer = pdfText(work_ / "out.pdf");
  expectTextLayerHolds(printed, layer);

  // The bytes are kept so that the refused run can be shown to leave the existing file unchanged,
  // not merely to report an error.
  const std::string written = testing::readFile(work_ / "out.pdf");
  const ProgramResult again = run({"--input", linn, "--output", "out.pdf"});
  EXPECT_EQ(again.exitStatus, 1);
  EXPECT_EQ(again.stderrText, "ERROR: File exists. Force overwrite with --force.\n");
  EXPECT_EQ(again.stdoutText, "");
  EXPECT_EQ(testing::readFile(work_ / "out.pdf"), written);

  // Replacing the PDF with other bytes makes a forced run that writes nothing fail the "%PDF-"
  // check below.
  testing::writeFile(work_ / "out.pdf", "old bytes");
  const ProgramResult forced = run({"--input", linn, "--o=out.pdf", "--force", "--silent"});
  EXPECT_EQ(forced.exitStatus, 0) << forced.stderrText;
  EXPECT_EQ(forced.stdoutText, "");
  EXPECT_TRUE(testing::readFile(work_ / "out.pdf").starts_with("%PDF-"));
  // The silent run prints no text, so its layer is compared with the words printed by the first
  // run on the same input.
  expectTextLayerHolds(printed, pdfText(work_ / "out.pdf"));
  // Checked after all three runs, so leftovers of the refused one would show as well.
  EXPECT_TRUE(temporaryEntries().empty());
}

TEST_F(CliExport, StandardInputToStandardOutputCarriesOnlyThePdf) {
  const ProgramResult piped =
      run({"--input", "-", "--output", "-"}, testing::readFile(testing::testData("ocrmypdf/linn.pdf")));
  ASSERT_EQ(piped.exitStatus, 0) << piped.stderrText;
  EXPECT_EQ(piped.stderrText, "");
  ASSERT_TRUE(piped.stdoutText.starts_with("%PDF-"));
  // The trailer marker shows that the stream was not cut short before its end.
  EXPECT_NE(piped.stdoutText.rfind("%%EOF"), std::string::npos);
  testing::writeFile(work_ / "s.pdf", piped.stdoutText);
  // Nothing but the PDF is printed, so there is no text to compare with; a count of distinct words
  // shows that the layer has content.
  EXPECT_GT(words(pdfText(work_ / "s.pdf")).size(), 20u);
  EXPECT_TRUE(temporaryEntries().empty());
}

}  // namespace
}  // namespace zyvocr
