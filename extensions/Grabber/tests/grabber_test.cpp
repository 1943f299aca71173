// Guards the copy-text controller inside one process, with recognition and the clipboard replaced:
// the log and progress a request shows, the text it leaves on the clipboard, and how each failure,
// refusal, cancel and send ends the request.
#include "extensions/Grabber/grabber.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "extensions/host/testing/action_run.h"
#include "extensions/shared/extension_error.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/testdata.h"

namespace zyvocr::grabber {
namespace {

using zyvocr::testing::ScratchDir;
using zyvocr::testing::writeFile;
using Style = StyledText::Style;

// One run of the controller, with the texts it puts on the clipboard recorded.
struct ActionRun : zyvocr::testing::ActionRun<ActionViewController> {
  std::vector<std::string> clipboard;  // every text put on the clipboard

  ActionRun() : zyvocr::testing::ActionRun<ActionViewController>(bundleInfo()) {
    configureOutputs = [this](ActionViewController::Outputs& outputs) {
      outputs.copyText = [this](const std::string& text) { clipboard.push_back(text); };
    };
  }
};

const std::vector<std::string> kHead = {"-- Copying text to clipboard with ZyvOCR --\n", "Version: 1.0.0 (42)\n"};

std::vector<std::string> withHead(std::vector<std::string> rest) {
  auto lines = kHead;
  lines.insert(lines.end(), rest.begin(), rest.end());
  return lines;
}

BundleInfo versioned(std::optional<std::string> shortVersion, std::optional<std::string> build) {
  auto info = bundleInfo();
  info.shortVersionString = std::move(shortVersion);
  info.bundleVersion = std::move(build);
  return info;
}

TEST(CopyText, TextFileAndTwoPagePdfInNaturalOrder) {
  const ScratchDir dir;
  writeFile(dir / "b-scan.pdf", zyvocr::testing::textDocument(2).build());
  writeFile(dir / "a-notes.txt", "Shopping list\n");
  ActionRun run;
  run.info = versioned("1.0.0", "42");
  run.settings.maxParallelOcrPages = 1;  // pages complete in order
  run({(dir / "b-scan.pdf").string(), (dir / "a-notes.txt").string()});

  EXPECT_EQ(run.status(), 0);
  EXPECT_EQ(run.log.texts(), withHead({"Opening 2 files...\n", "Reading 2 files. Please wait...\n",
                                       "Copied a-notes.txt.\n", "Page 1 / 2 of b-scan.pdf completed.\n",
                                       "Page 2 / 2 of b-scan.pdf completed.\n"}));
  EXPECT_EQ(run.log.lines.front().style, Style::bold);
  for (std::size_t i = 1; i < run.log.lines.size(); ++i) EXPECT_EQ(run.log.lines[i].style, Style::small) << i;
  EXPECT_EQ(run.progress.maxValue, 3);
  EXPECT_EQ(run.progress.value, 3);
  ASSERT_EQ(run.clipboard.size(), 1u);
  // Texts are kept untrimmed: the file's own line break comes before the separating blank line.
  EXPECT_EQ(run.clipboard.front(), "Shopping list\n\n\ntext of page 1\n\ntext of page 2");
  // The output item is the input item: its attachments, unchanged.
  ASSERT_TRUE(std::holds_alternative<std::vector<ExtensionItem>>(*run.outcome));
  const auto& returned = std::get<std::vector<ExtensionItem>>(*run.outcome);
  ASSERT_EQ(returned.size(), 1u);
  EXPECT_EQ(returned.front().attachments.size(), 2u);

  ActionRun compact;
  compact.settings.removeAllBlankLines = true;
  compact({(dir / "b-scan.pdf").string(), (dir / "a-notes.txt").string()});
  ASSERT_EQ(compact.clipboard.size(), 1u);
  EXPECT_EQ(compact.clipboard.front(), "Shopping list\ntext of page 1\ntext of page 2");
}

TEST(CopyText, ProgressMaximumIsOneForNoneOrOneUnit) {
  const ScratchDir dir;
  writeFile(dir / "one.pdf", zyvocr::testing::textDocument(1).build());
  writeFile(dir / "empty.pdf", zyvocr::testing::textDocument(0).build());
  writeFile(dir / "notes.txt", "hello");
  for (const char* file : {"one.pdf", "empty.pdf", "notes.txt"}) {
    ActionRun run;
    run({(dir / file).string()});
    EXPECT_EQ(run.status(), 0) << file;
    EXPECT_EQ(run.progress.maxValue, 1) << file;
  }
}

TEST(CopyText, BlankPagesLeaveNoTextFound) {
  const ScratchDir dir;
  writeFile(dir / "blank.pdf", zyvocr::testing::textDocument(2).build());
  ActionRun run;
  run.recognizer = [](const ZyvOCRDocument&, std::int64_t page) {
    // White space of every kind, line breaks included, counts as no text.
    return std::vector<OcrObservation>{{page == 0 ? " \t" : "\u00A0\u2028", {0.1, 0.5, 0.5, 0.1}, std::nullopt}};
  };
  run({(dir / "blank.pdf").string()});
  EXPECT_EQ(run.status(), 0);
  EXPECT_EQ(run.clipboard, std::vector<std::string>{"No text found."});
}

TEST(CopyText, VersionLine) {
  const std::pair<BundleInfo, std::string> cases[] = {
      {versioned("1.0.0", "42"), "Version: 1.0.0 (42)\n"},
      {versioned(std::nullopt, "42"), "Version: ?" "? (42)\n"},
      {versioned(std::nullopt, std::nullopt), "Version: ?" "? (?" "?)\n"},
  };
  for (const auto& [info, line] : cases) {
    ActionRun run;
    run.info = info;
    run(std::vector<ExtensionItem>{});
    ASSERT_GE(run.log.lines.size(), 2u);
    EXPECT_EQ(run.log.lines[1], StyledText::small(line));
  }
}

// Every failure ends the request with its message after "*** " in bold, and nothing reaches the
// clipboard.
TEST(CopyText, FailuresCancelWithTheirMessage) {
  const ScratchDir dir;
  writeFile(dir / "scan.pdf", zyvocr::testing::textDocument(2).build());
  writeFile(dir / "latin1.txt", "caf\xE9\n");
  writeFile(dir / "report.odt", std::string("PK\x03\x04\x14\x00\x00\x00", 8));
  writeFile(dir / "broken.pdf", "%PDF-1.4 nothing more");
  struct Case {
    std::vector<ExtensionItem> items;
    std::string message;
  };
  const auto files = [&](std::vector<std::string> names) {
    std::vector<std::string> paths;
    for (auto& name : names) paths.push_back((dir / name).string());
    return extension_host::selectionItems(paths);
  };
  const Case cases[] = {
      {{}, "Expected at least one supported file."},
      {{ExtensionItem{}}, "Expected at least one supported file."},
      {files({"latin1.txt"}),
       "The file \u201Clatin1.txt\u201D couldn\u2019t be opened using text encoding Unicode (UTF-8)."},
      {files({"scan.pdf", "report.odt"}), "The selected item is not a supported image, PDF, or text file."},
      {files({"scan.pdf", "broken.pdf"}), "PDF file invalid: " + (dir / "broken.pdf").string() + "."},
  };
  for (const auto& c : cases) {
    ActionRun run;
    run(c.items);
    EXPECT_EQ(run.status(), 1) << c.message;
    EXPECT_EQ(run.cancelMessage(), c.message);
    ASSERT_FALSE(run.log.lines.empty());
    EXPECT_EQ(run.log.lines.back(), StyledText::bold("*** " + c.message + "\n"));
    EXPECT_TRUE(run.clipboard.empty()) << c.message;
  }

  // A failing page fails the whole document.
  ActionRun failing;
  failing.recognizer = [](const ZyvOCRDocument&, std::int64_t page) -> std::vector<OcrObservation> {
    if (page == 1) throw ZyvOCRExtensionError("Could not recognise page 2.");
    return {};
  };
  failing({(dir / "scan.pdf").string()});
  EXPECT_EQ(failing.cancelMessage(), "Could not recognise page 2.");
  EXPECT_TRUE(failing.clipboard.empty());
}

// The window's buttons during recognition: cancel ends the request as a user cancel, send returns
// the host's own items; neither touches the clipboard or writes a "***" line.
TEST(CopyText, CancelAndSendDuringRecognition) {
  const ScratchDir dir;
  writeFile(dir / "scan.pdf", zyvocr::testing::textDocument(6).build());
  for (const bool send : {false, true}) {
    ActionRun run;
    run.settings.maxParallelOcrPages = 1;
    run.beforePage = [send](extension_host::ActionHost& host, std::int64_t page) {
      if (page != 1) return;
      send ? host.send() : host.cancel();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    };
    run({(dir / "scan.pdf").string()});
    EXPECT_EQ(run.status(), send ? 0 : 2);
    if (!send) {
      EXPECT_EQ(run.cancelMessage(), std::nullopt);
    }
    EXPECT_TRUE(run.clipboard.empty());
    for (const auto& line : run.log.texts()) EXPECT_NE(line.rfind("***", 0), 0u) << line;
    EXPECT_LT(run.progress.value, 6);
  }
}

}  // namespace
}  // namespace zyvocr::grabber
