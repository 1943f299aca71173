// Guards the text-file controller inside one process, with recognition replaced: the log and
// progress a request shows, the text-file attachments it returns and the files they write, and how
// a refusal, a failure and a cancel leave no text file at all.
#include "extensions/Penwright/penwright.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "extensions/host/testing/action_run.h"
#include "extensions/shared/extension_error.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/testdata.h"

namespace zyvocr::penwright {
namespace {

namespace fs = std::filesystem;
using zyvocr::testing::ScratchDir;
using zyvocr::testing::writeFile;
using Style = StyledText::Style;
using ActionRun = zyvocr::testing::ActionRun<ActionViewController>;

// Loads an attachment's file as the host does and answers its path (empty on failure).
std::string load(const ItemProvider& provider) {
  std::promise<std::string> loaded;
  provider.loadInPlaceFileRepresentation("public.plain-text", [&](std::optional<std::string> url, bool, std::exception_ptr) {
    loaded.set_value(url.value_or(""));
  });
  return loaded.get_future().get();
}

TEST(TextFiles, OneTextFilePerFileInNaturalOrder) {
  const ScratchDir dir;
  writeFile(dir / "scan 10.pdf", zyvocr::testing::textDocument(2).build());
  writeFile(dir / "scan 9.pdf", zyvocr::testing::textDocument(1).build());
  ActionRun run(bundleInfo());
  run.info.shortVersionString = "1.0.0";
  run.info.bundleVersion = "42";
  run.settings.maxParallelOcrPages = 1;  // pages complete in order
  run({(dir / "scan 10.pdf").string(), (dir / "scan 9.pdf").string()});

  ASSERT_EQ(run.status(), 0);
  EXPECT_EQ(run.log.texts(),
            (std::vector<std::string>{"-- Convert to plain text files with ZyvOCR --\n", "Version: 1.0.0 (42)\n",
                                      "Reading scan 9.pdf...\n", "Page 1 / 1 of scan 9.pdf completed.\n",
                                      "Completed file scan 9.pdf.\n", "Reading scan 10.pdf...\n",
                                      "Page 1 / 2 of scan 10.pdf completed.\n", "Page 2 / 2 of scan 10.pdf completed.\n",
                                      "Completed file scan 10.pdf.\n", "All completed. Finalizing...\n"}));
  EXPECT_EQ(run.log.lines.front().style, Style::bold);
  EXPECT_EQ(run.log.lines.back().style, Style::bold);
  EXPECT_EQ(run.progress.maxValue, 2);
  EXPECT_EQ(run.progress.value, 2);

  // The input attachments in the host's order, then one text file per file in natural order.
  const auto attachments = run.returnedAttachments();
  ASSERT_EQ(attachments.size(), 4u);
  EXPECT_FALSE(attachments[0].sourceURL());
  EXPECT_EQ(attachments[2].sourceURL(), (dir / "scan 9.pdf").string());
  EXPECT_EQ(attachments[3].registeredTypeIdentifiers(), std::vector<std::string>{"public.plain-text"});

  // Every load writes a fresh copy into a new private folder, named after the source.
  const std::string first = load(attachments[3]);
  const std::string second = load(attachments[3]);
  EXPECT_EQ(fs::path(first).filename(), "scan 10.txt");
  EXPECT_NE(fs::path(first).parent_path(), fs::path(second).parent_path());
  EXPECT_EQ(fs::status(fs::path(first).parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(zyvocr::testing::readFile(first), "text of page 1\n\ntext of page 2");
  EXPECT_EQ(zyvocr::testing::readFile(load(attachments[2])), "text of page 1");
  for (const auto& file : {first, second}) fs::remove_all(fs::path(file).parent_path());
}

TEST(TextFiles, BlankPagesLeaveNoExtraLinesAndAnEmptyFile) {
  const ScratchDir dir;
  writeFile(dir / "scan.final.pdf", zyvocr::testing::textDocument(3).build());
  ActionRun run(bundleInfo());
  run.recognizer = [](const ZyvOCRDocument&, std::int64_t page) {
    if (page == 1) return std::vector<OcrObservation>{{" \t", {0.1, 0.5, 0.5, 0.1}, std::nullopt}};
    return std::vector<OcrObservation>{{"page " + std::to_string(page + 1), {0.1, 0.5, 0.5, 0.1}, std::nullopt}};
  };
  run({(dir / "scan.final.pdf").string()});
  ASSERT_EQ(run.status(), 0);
  const auto attachments = run.returnedAttachments();
  ASSERT_EQ(attachments.size(), 2u);
  const std::string file = load(attachments[1]);
  EXPECT_EQ(fs::path(file).filename(), "scan.final.txt");
  EXPECT_EQ(zyvocr::testing::readFile(file), "page 1\n\npage 3");
  fs::remove_all(fs::path(file).parent_path());

  ActionRun empty(bundleInfo());
  empty.recognizer = [](const ZyvOCRDocument&, std::int64_t) { return std::vector<OcrObservation>{}; };
  empty({(dir / "scan.final.pdf").string()});
  ASSERT_EQ(empty.status(), 0);
  const std::string emptyFile = load(empty.returnedAttachments().at(1));
  EXPECT_EQ(zyvocr::testing::readFile(emptyFile), "");
  fs::remove_all(fs::path(emptyFile).parent_path());
}

// A refusal, a file that does not open and a failed recognition end the request with the message,
// and no text file is returned even for the files done before.
TEST(TextFiles, FailuresReturnNoTextFile) {
  const ScratchDir dir;
  writeFile(dir / "a.pdf", zyvocr::testing::textDocument(1).build());
  writeFile(dir / "b.pdf", "%PDF-1.4 nothing more");

  ActionRun none(bundleInfo());
  none(std::vector<ExtensionItem>{});
  EXPECT_EQ(none.status(), 1);
  EXPECT_EQ(none.cancelMessage(), "Expected at least one supported image or PDF.");
  ASSERT_EQ(none.log.lines.size(), 3u);  // header, version, message: no "Opening" line
  EXPECT_EQ(none.log.lines.back(), StyledText::bold("*** Expected at least one supported image or PDF.\n"));

  ActionRun invalid(bundleInfo());
  invalid({(dir / "a.pdf").string(), (dir / "b.pdf").string()});
  const std::string message = "PDF file invalid: " + (dir / "b.pdf").string() + ".";
  EXPECT_EQ(invalid.cancelMessage(), message);
  const auto lines = invalid.log.texts();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Completed file a.pdf.\n"), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "Reading b.pdf...\n"), lines.end());
  EXPECT_EQ(lines.back(), "*** " + message + "\n");

  ActionRun failing(bundleInfo());
  failing.recognizer = [](const ZyvOCRDocument&, std::int64_t) -> std::vector<OcrObservation> {
    throw ZyvOCRExtensionError("Could not recognise the page.");
  };
  failing({(dir / "a.pdf").string()});
  EXPECT_EQ(failing.cancelMessage(), "Could not recognise the page.");
  EXPECT_TRUE(failing.returnedAttachments().empty());
}

TEST(TextFiles, CancelDuringTheSecondFile) {
  const ScratchDir dir;
  writeFile(dir / "a.pdf", zyvocr::testing::textDocument(1).build());
  writeFile(dir / "b.pdf", zyvocr::testing::textDocument(3).build());
  ActionRun run(bundleInfo());
  run.settings.maxParallelOcrPages = 1;
  run.beforePage = [&run](extension_host::ActionHost& host, std::int64_t page) {
    if (run.progress.value < 1 || page != 1) return;
    host.cancel();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  };
  run({(dir / "a.pdf").string(), (dir / "b.pdf").string()});
  EXPECT_EQ(run.status(), 2);
  EXPECT_EQ(run.cancelMessage(), std::nullopt);
  EXPECT_TRUE(run.returnedAttachments().empty());
  for (const auto& line : run.log.texts()) EXPECT_NE(line.rfind("***", 0), 0u) << line;
}

}  // namespace
}  // namespace zyvocr::penwright
