// Guards the searchable-PDF controller inside one process, with recognition replaced: one open
// "Reading" line a file completed by " Done.", the PDF attachments it returns, and a failure shown
// on the unfinished line with no PDF returned.
#include "extensions/Stratum/stratum.h"

#include <gtest/gtest.h>

#include "extensions/host/testing/action_run.h"
#include "extensions/shared/extension_error.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/testdata.h"

namespace zyvocr::stratum {
namespace {

using zyvocr::testing::ScratchDir;
using zyvocr::testing::writeFile;
using ActionRun = zyvocr::testing::ActionRun<ActionViewController>;

// The files are handed over as b, a and the log expects a, b, so this also guards the natural
// sorting. "Reading a.pdf..." and " Done.\n" are separate log entries; only the second ends the
// line, which is why the two read as one line on screen.
TEST(SearchablePdfs, OneLineAndOnePdfPerFile) {
  const ScratchDir dir;
  writeFile(dir / "b.pdf", zyvocr::testing::textDocument(2).build());
  writeFile(dir / "a.pdf", zyvocr::testing::textDocument(1).build());
  ActionRun run(bundleInfo());
  // Fixed before the run so the version line is predictable: these two values give "Version: 1.0.0
  // (42)".
  run.info.shortVersionString = "1.0.0";
  run.info.bundleVersion = "42";
  run({(dir / "b.pdf").string(), (dir / "a.pdf").string()});

  ASSERT_EQ(run.status(), 0);
  EXPECT_EQ(run.log.texts(), (std::vector<std::string>{"-- Stratum files with ZyvOCR --\n", "Version: 1.0.0 (42)\n",
                                                       "Reading a.pdf...", " Done.\n", "Reading b.pdf...", " Done.\n",
                                                       "Finalizing request, please wait...\n"}));
  EXPECT_EQ(run.log.lines.back().style, StyledText::Style::bold);
  // Progress counts files, not pages: the two PDFs hold three pages together, yet the maximum is
  // 2.
  EXPECT_EQ(run.progress.maxValue, 2);
  EXPECT_EQ(run.progress.value, 2);
  const auto attachments = run.returnedAttachments();
  // Asserted rather than expected, because the indexes 2 and 3 below would read past the end of a
  // shorter list.
  ASSERT_EQ(attachments.size(), 4u);
  EXPECT_EQ(attachments[2].sourceURL(), (dir / "a.pdf").string());
  EXPECT_EQ(attachments[3].registeredTypeIdentifiers(), std::vector<std::string>{"com.adobe.pdf"});
}

TEST(SearchablePdfs, AFailedRecognitionEndsTheOpenLine) {
  const ScratchDir dir;
  writeFile(dir / "a.pdf", zyvocr::testing::textDocument(1).build());
  writeFile(dir / "b.pdf", zyvocr::testing::textDocument(1).build());
  ActionRun run(bundleInfo());
  // Only b.pdf throws. a.pdf succeeds first with no observations, so the empty attachment list at
  // the end shows that one failure withholds the finished files too.
  run.recognizer = [](const ZyvOCRDocument& document, std::int64_t) -> std::vector<OcrObservation> {
    if (document.url().ends_with("b.pdf")) throw ZyvOCRExtensionError("Could not recognise the page.");
    return {};
  };
  run({(dir / "a.pdf").string(), (dir / "b.pdf").string()});
  EXPECT_EQ(run.cancelMessage(), "Could not recognise the page.");
  const auto texts = run.log.texts();
  // Guards the subtraction below: size() is unsigned, and with fewer than two entries size() - 2
  // would wrap round to a huge index.
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[texts.size() - 2], "Reading b.pdf...");
  EXPECT_EQ(run.log.lines.back(), StyledText::bold("*** Could not recognise the page.\n"));
  EXPECT_TRUE(run.returnedAttachments().empty());
}

}  // namespace
}  // namespace zyvocr::stratum
