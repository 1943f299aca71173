// The ToUnicode repair end to end: a PDF whose text layer extracts as nonsense because its ToUnicode
// map sends glyphs to wrong characters is healed from the embedded font's own cmap, proved on a
// probe copy, and refused whenever the proof fails or the file is outside the strict subset.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "ZyvOCRHelper/pdf-writer/pdf_syntax.h"
#include "ZyvOCRHelper/pdf-writer/platform_text_document.h"
#include "ZyvOCRHelper/pdf-writer/text_coverage.h"
#include "ZyvOCRHelper/pdf-writer/tests/garbled_font_fixture.h"
#include "ZyvOCRHelper/pdf-writer/tests/pdf_fixture.h"
#include "ZyvOCRHelper/pdf-writer/tounicode_repair.h"
#include "ZyvOCRHelper/pdf-writer/truetype_cmap.h"
#include "base/tempfile/tempfile.h"
#include "tests/support/run_program.h"
#include "tests/support/testdata.h"

namespace {

namespace repair = zyvocr::ZyvOCRPdfFontRepair;
using zyvocr::ZyvOCRPdfSyntax::serialize;
using zyvocr::ZyvOCRPdfSyntax::Value;
using zyvocr::pdf_writer::testing::garbledDocument;
using zyvocr::pdf_writer::testing::PdfFixtureBuilder;
using zyvocr::testing::runProgram;

// Page texts through poppler's pdftotext, one run per page, of a copy of the file taken when it is
// opened: the repair names its source by an open descriptor, which only this process can open.
class PopplerText : public repair::TextDocument {
 public:
  PopplerText(zyvocr::base::tempfile::TempDir folder, std::int64_t pages)
      : folder_(std::move(folder)), path_(folder_ / "document.pdf"), pages_(pages) {}
  static std::shared_ptr<repair::TextDocument> open(const std::filesystem::path& path) {
    auto folder = zyvocr::base::tempfile::TempDir::create("poppler-text");
    std::error_code error;
    if (!std::filesystem::copy_file(path, folder / "document.pdf", error)) return nullptr;
    const auto info = runProgram("pdfinfo", {(folder / "document.pdf").string()});
    if (info.exitStatus != 0) return nullptr;
    const auto at = info.stdoutText.find("Pages:");
    if (at == std::string::npos) return nullptr;
    return std::make_shared<PopplerText>(std::move(folder), std::stoll(info.stdoutText.substr(at + 6)));
  }
  std::int64_t pageCount() const override { return pages_; }
  std::optional<std::string> pageText(std::int64_t index) const override {
    const std::string page = std::to_string(index + 1);
    const auto result = runProgram("pdftotext", {"-q", "-f", page, "-l", page, path_.string(), "-"});
    if (result.exitStatus != 0) return std::nullopt;
    return result.stdoutText;
  }

 private:
  zyvocr::base::tempfile::TempDir folder_;
  std::filesystem::path path_;
  std::int64_t pages_;
};

std::string pdftotext(const std::filesystem::path& path) {
  const auto result = runProgram("pdftotext", {"-q", path.string(), "-"});
  EXPECT_EQ(result.exitStatus, 0) << result.stdoutText << result.stderrText;
  return result.stdoutText;
}

// The repair as the export runs it, with page texts read through PDFium, and again through poppler.
TEST(ToUnicodeRepair, HealsAGarbledTextLayerFromTheEmbeddedFont) {
  const std::pair<const char*, repair::OpenTextDocument> readers[] = {
      {"pdfium", repair::openPlatformTextDocument}, {"poppler", PopplerText::open}};
  for (const auto& [readerName, openTextDocument] : readers) {
    SCOPED_TRACE(readerName);
    zyvocr::testing::ScratchDir scratch;
    const auto source = scratch / "garbled.pdf";
    zyvocr::testing::writeFile(source, garbledDocument(U"Searchable text repair"));
    EXPECT_NE(pdftotext(source).find("Tfbsdibcmf ufyu sfqbjs"), std::string::npos) << pdftotext(source);

    const auto probe = scratch / "font-repair-probe.pdf";
    int checks = 0;
    auto preparation = repair::prepare(source, probe, {std::string("Searchable text repair")}, [&checks] { ++checks; },
                                       openTextDocument);
    ASSERT_TRUE(preparation);
    EXPECT_GT(checks, 0);
    ASSERT_EQ(preparation->replacements.size(), 1U);
    EXPECT_EQ(preparation->replacements.begin()->first, 8);
    EXPECT_NE(preparation->repairedDocument->pageText(0).value_or("").find("Searchable text repair"), std::string::npos);
    EXPECT_NE(pdftotext(probe).find("Searchable text repair"), std::string::npos);

    // The real output is written from the same document and maps.
    const auto output = scratch / "repaired.pdf";
    preparation->source->writeReplacingUnicodeMaps(preparation->replacements, output, std::nullopt, {}, {});
    EXPECT_NE(pdftotext(output).find("Searchable text repair"), std::string::npos) << pdftotext(output);
    const auto check = runProgram("qpdf", {"--check", output.string()});
    EXPECT_EQ(check.exitStatus, 0) << check.stdoutText << check.stderrText;
  }
}

// PDFium and poppler read the same text from the garbled source and from the repaired output
// (poppler's page end, a line feed and a form feed, aside).
TEST(ToUnicodeRepair, PdfiumReadsWhatPopplerReadsBeforeAndAfter) {
  zyvocr::testing::ScratchDir scratch;
  const auto source = scratch / "garbled.pdf";
  zyvocr::testing::writeFile(source, garbledDocument(U"Searchable text repair"));
  auto preparation = repair::prepare(source, scratch / "probe.pdf", {std::string("Searchable text repair")}, {},
                                     repair::openPlatformTextDocument);
  ASSERT_TRUE(preparation);
  const auto output = scratch / "repaired.pdf";
  preparation->source->writeReplacingUnicodeMaps(preparation->replacements, output, std::nullopt, {}, {});
  const std::pair<std::filesystem::path, const char*> cases[] = {{source, "Tfbsdibcmf ufyu sfqbjs"},
                                                                 {output, "Searchable text repair"}};
  for (const auto& [path, expected] : cases) {
    SCOPED_TRACE(path.filename().string());
    const auto viaPdfium = repair::openPlatformTextDocument(path);
    const auto viaPoppler = PopplerText::open(path);
    ASSERT_NE(viaPdfium, nullptr);
    ASSERT_NE(viaPoppler, nullptr);
    EXPECT_EQ(viaPdfium->pageCount(), viaPoppler->pageCount());
    std::string poppler = viaPoppler->pageText(0).value_or("<none>");
    while (!poppler.empty() && (poppler.back() == '\n' || poppler.back() == '\f')) poppler.pop_back();
    EXPECT_EQ(viaPdfium->pageText(0), poppler);
    EXPECT_EQ(poppler, expected);
    EXPECT_EQ(viaPdfium->pageText(1), std::nullopt);
  }
  EXPECT_EQ(repair::openPlatformTextDocument(scratch / "missing.pdf"), nullptr);
}

TEST(ToUnicodeRepair, GivesUpWithoutWritingWhenNoPageDisagrees) {
  zyvocr::testing::ScratchDir scratch;
  const auto source = scratch / "garbled.pdf";
  zyvocr::testing::writeFile(source, garbledDocument(U"Searchable text repair"));
  const auto probe = scratch / "probe.pdf";
  // The visual text equals what the page already says, or there is none, or the page count differs.
  const std::vector<std::vector<std::optional<std::string>>> visuals{
      {std::string("Tfbsdibcmf ufyu sfqbjs")}, {std::nullopt}, {std::string("a"), std::string("b")}};
  for (const auto& visual : visuals) {
    EXPECT_FALSE(repair::prepare(source, probe, visual, {}, PopplerText::open));
    EXPECT_FALSE(std::filesystem::exists(probe));
  }
}

TEST(ToUnicodeRepair, GivesUpWhenTheRepairDoesNotMatchWhatThePageShows) {
  zyvocr::testing::ScratchDir scratch;
  const auto source = scratch / "garbled.pdf";
  zyvocr::testing::writeFile(source, garbledDocument(U"Searchable text repair"));
  // OCR read something else entirely: the repaired text matches it no better.
  EXPECT_FALSE(repair::prepare(source, scratch / "probe.pdf", {std::string("Completely different words")}, {},
                               PopplerText::open));
}

TEST(ToUnicodeRepair, CancellationPassesThrough) {
  zyvocr::testing::ScratchDir scratch;
  const auto source = scratch / "garbled.pdf";
  zyvocr::testing::writeFile(source, garbledDocument(U"Searchable text repair"));
  struct Cancelled {};
  EXPECT_THROW(repair::prepare(source, scratch / "probe.pdf", {std::string("Searchable text repair")},
                               [] { throw Cancelled{}; }, PopplerText::open),
               Cancelled);
}

TEST(ToUnicodeRepair, SimpleFontWithCrossReferenceStreamsIsOutsideTheSubset) {
  const auto source = zyvocr::testing::testData("ocrmypdf/truetype_font_nomapping.pdf");
  const auto document = PopplerText::open(source);
  ASSERT_TRUE(document);
  std::vector<std::optional<std::string>> visual(static_cast<std::size_t>(document->pageCount()),
                                                 std::string("Some visible words on this page"));
  zyvocr::testing::ScratchDir scratch;
  EXPECT_FALSE(repair::prepare(source, scratch / "probe.pdf", visual, {}, PopplerText::open));
  EXPECT_FALSE(std::filesystem::exists(scratch / "probe.pdf"));
}

// Page texts given by the test: what the source and the probe "read" as, page by page.
class ScriptedText : public repair::TextDocument {
 public:
  explicit ScriptedText(std::vector<std::string> pages) : pages_(std::move(pages)) {}
  std::int64_t pageCount() const override { return static_cast<std::int64_t>(pages_.size()); }
  std::optional<std::string> pageText(std::int64_t index) const override {
    return pages_.at(static_cast<std::size_t>(index));
  }

 private:
  std::vector<std::string> pages_;
};

// Guards the acceptance rule at its edges: a repair is taken only when no compared page loses
// matched pairs, the total gains at least 4, and at least half the possible pairs match. The real
// fonts are repaired and the probe is written; only the page texts read back are scripted.
TEST(ToUnicodeRepair, AcceptsOnlyAClearImprovement) {
  const std::string v21 = "abcdefghijklmnopqrstu";                 // 20 possible pairs
  const std::string v36 = "abcdefghijklmnopqrstuvwxyz0123456789";  // 35 possible pairs
  const std::string ten = "abcdefghijk";                           // 10 pairs of either
  const struct {
    std::string name;
    std::vector<std::optional<std::string>> visual;
    std::vector<std::string> before;
    std::vector<std::string> after;
    bool accepted;
  } cases[] = {
      {"gain of 3", {v21}, {ten}, {v21.substr(0, 14)}, false},
      {"gain of 4 reaching half", {v21}, {ten}, {v21.substr(0, 15)}, true},
      {"17 of 35 pairs, under half", {v36}, {ten}, {v36.substr(0, 18)}, false},
      {"18 of 35 pairs", {v36}, {ten}, {v36.substr(0, 19)}, true},
      {"one page worse", {v21, std::string("zyxwvutsrqponm")}, {ten, "zyxwvutsrqpo"}, {v21, "zyxwvutsrqp"}, false},
      {"a short page counts nowhere", {v21, std::string("ab c")}, {ten, "abc"}, {v21, ""}, true},
      {"a page without a visual text counts nowhere", {v21, std::nullopt}, {ten, "abc"}, {v21, ""}, true},
  };
  zyvocr::testing::ScratchDir scratch;
  const auto source = scratch / "garbled.pdf";
  zyvocr::testing::writeFile(source, garbledDocument(U"Searchable text repair"));
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto probe = scratch / ("probe-" + std::to_string(row++) + ".pdf");
    const repair::OpenTextDocument open = [&](const std::filesystem::path& path) -> std::shared_ptr<repair::TextDocument> {
      return std::make_shared<ScriptedText>(path == probe ? c.after : c.before);
    };
    const auto preparation = repair::prepare(source, probe, c.visual, {}, open);
    EXPECT_EQ(preparation.has_value(), c.accepted);
    EXPECT_TRUE(std::filesystem::exists(probe)) << "the probe is written before the comparison";
  }
}

TEST(ToUnicodeRepair, MatchingPairsIsAMultisetIntersection) {
  const auto visual = [](const char* text) { return zyvocr::ZyvOCRPdfTextCoverage::characters(text); };
  EXPECT_EQ(repair::matchingPairs("aab", visual("aaab")), 2U);
  EXPECT_EQ(repair::matchingPairs("a", visual("aaab")), 0U);
  EXPECT_EQ(repair::matchingPairs("abc", visual("a")), 0U);
  EXPECT_EQ(repair::matchingPairs("A-B c", visual("abc")), 2U);
}

}  // namespace
