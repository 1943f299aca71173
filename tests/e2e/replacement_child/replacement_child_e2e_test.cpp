// The replacement-page child as the built helper runs it: alone, fed a task on standard input;
// started by the parent's launcher (this test program standing in for the helper), with its
// progress lines in the channel it is given, its errors passed through, and a kill or a cancel;
// and inside the helper's export of a large document, where the desktop app sees the same stream
// as from an export in one process, and a signal to the helper stops both processes.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ZyvOCRHelper/export/export_cancellation.h"
#include "ZyvOCRHelper/export/replacement_child.h"
#include "ZyvOCRHelper/export/source_file.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "base/fs/fd.h"
#include "base/json/json.h"
#include "base/process/process.h"
#include "tests/support/fixtures.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/source_pages_fixture.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

namespace fs = std::filesystem;
namespace json = base::json;
using testing::documentOf;
using testing::scanPage;
using testing::TestPage;
using zyvocr::testing::ProgramResult;
using zyvocr::testing::RunOptions;
using zyvocr::testing::runProgram;

fs::path helper() { return zyvocr::testing::binaryDir() / "ZyvOCRHelper" / "ZyvOCRHelper"; }

std::vector<json::Value> jsonLines(const std::string& out) {
  std::vector<json::Value> lines;
  std::size_t start = 0;
  while (start < out.size()) {
    const auto end = out.find('\n', start);
    lines.push_back(json::parse(out.substr(start, end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

class ReplacementChild : public ::testing::Test {
 protected:
  void SetUp() override {
    exportTerminationRequested.store(0);
    fs::create_directory(spool_);
  }
  void TearDown() override { exportTerminationRequested.store(0); }

  // A task over a source of these pages, each to carry its text as one line ("" for none).
  ReplacementPdfGenerationTask taskFor(const std::vector<TestPage>& pages, const std::vector<std::string>& texts) {
    testing::writeFile(source_, documentOf(pages));
    ReplacementPdfGenerationTask task;
    task.document.path = source_.string();
    task.document.kind = "pdf";
    for (const std::string& text : texts) {
      task.document.texts.push_back(text);
      task.document.observations.push_back({});
      if (!text.empty()) task.document.observations.back().push_back({text, RectPayload{0.1, 0.8, 0.5, 0.04}, {}});
    }
    task.sourceURL = source_;
    task.pageCount = static_cast<std::int64_t>(texts.size());
    task.spoolDirectory = spool_;
    task.outputURL = dir_ / "out put.pdf";
    task.documentIndex = 2;
    return task;
  }
  ProgramResult runChild(std::vector<std::string> args, const std::string& input) {
    RunOptions options;
    options.args = std::move(args);
    options.stdinBytes = input;
    options.env.emplace("ZYV_HELPER_LOG", std::nullopt);
    options.timeout = std::chrono::minutes(2);
    return runProgram(helper(), options);
  }
  // Runs the launcher with the built helper as the child and a file as the protocol channel;
  // `duringRun` is called with the child's id once its first progress line arrived.
  ReplacementPdfGenerationResult launch(const ReplacementPdfGenerationTask& task,
                                        const std::function<void(pid_t)>& duringRun = {}) {
    const base::fs::UniqueFd channel(::open(channel_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    EXPECT_TRUE(channel);
    std::atomic<bool> done{false};
    std::thread watcher;
    if (duringRun) {
      watcher = std::thread([&] {
        while (!done.load()) {
          const pid_t child = activeExportChildProcessID.load();
          if (child > 0 && testing::readFile(channel_).find('\n') != std::string::npos) {
            duringRun(child);
            return;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      });
    }
    struct Join {
      std::atomic<bool>& done;
      std::thread& watcher;
      ~Join() {
        done.store(true);
        if (watcher.joinable()) watcher.join();
      }
    } join{done, watcher};
    return generateReplacementPdfPagesInChild(task, resultFile(), {helper(), channel.get()});
  }
  fs::path resultFile() const { return replacementGenerationResultFile(spool_); }

  testing::ScratchDir dir_;
  fs::path source_ = dir_ / "scan 100% #1 ü.pdf";
  fs::path spool_ = dir_ / "zyvocr-export-spool-test";
  fs::path channel_ = dir_ / "channel.jsonl";
};

TEST_F(ReplacementChild, AloneItNeedsAResultPathAndATask) {
  const std::string prefix = "Replacement PDF generation failed: ";
  ProgramResult run = runChild({"export-generate-replacements"}, "");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.stderrText, prefix + "Expected a replacement PDF generation result path.\n");
  EXPECT_EQ(run.stdoutText, "");

  run = runChild({"export-generate-replacements", resultFile().string()}, "");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.stderrText, prefix + "The data couldn\u2019t be read because it is missing.\n");
  EXPECT_FALSE(fs::exists(resultFile()));
}

// Progress lines count the whole export; no page to replace gives an empty map, unchanged.
TEST_F(ReplacementChild, AloneItWritesWholeExportProgressAndItsResultFile) {
  ReplacementPdfGenerationTask task = taskFor(std::vector<TestPage>(10), std::vector<std::string>(10));
  task.progressContext = ExportProgressContext{60, 3, 40};
  const ProgramResult run = runChild({"export-generate-replacements", resultFile().string()},
                                     json::encode(task.toJSON()));
  EXPECT_EQ(run.exitStatus, 0) << run.stderrText;
  EXPECT_EQ(testing::readFile(resultFile()), R"({"result":{"changed":false,"replacementURLs":{}}})");
  const auto lines = jsonLines(run.stdoutText);
  ASSERT_EQ(lines.size(), 10u);
  for (std::int64_t i = 0; i < 10; ++i) {
    const ExportProgressPayload progress = ExportProgressPayload::fromJSON(lines[static_cast<std::size_t>(i)]);
    EXPECT_EQ(progress.event, "export-progress");
    EXPECT_EQ(progress.completed, 41 + i);
    EXPECT_EQ(progress.total, 60);
    EXPECT_EQ(progress.documentIndex, 2);
    EXPECT_EQ(progress.documentTotal, 3);
    EXPECT_EQ(progress.documentName, source_.filename().string());
    EXPECT_EQ(progress.pageIndex, i);
    EXPECT_EQ(progress.pageTotal, 10);
    EXPECT_EQ(progress.outputPath, (dir_ / "out put.pdf").string());
  }
}

TEST_F(ReplacementChild, TheParentGetsTheSpooledPagesAndTheProgressInItsChannel) {
  ReplacementPdfGenerationTask task = taskFor({TestPage{}, scanPage(), scanPage()}, {"", "Two", "Three"});
  task.document.rotations = std::vector<double>{180};
  task.progressContext = ExportProgressContext{3, 1, 0};
  const ReplacementPdfGenerationResult result = launch(task);
  EXPECT_TRUE(result.changed);
  ASSERT_EQ(result.replacementURLs.size(), 2u);
  for (const auto& [index, url] : result.replacementURLs) {
    EXPECT_EQ(url.parent_path(), spool_);
    EXPECT_TRUE(fs::is_regular_file(url)) << url;
  }
  EXPECT_EQ(jsonLines(testing::readFile(channel_)).size(), 3u);
  EXPECT_EQ(activeExportChildProcessID.load(), 0);
}

// The child reads the file the parent opened, by the parent's descriptor: another file renamed over
// the path meanwhile (the same pages, smaller) is never read; a file changed in place is refused.
TEST_F(ReplacementChild, TheChildReadsTheFileTheParentOpened) {
  ReplacementPdfGenerationTask task = taskFor({TestPage{}, scanPage(), scanPage()}, {"", "Two", "Three"});
  const std::string bytes = testing::readFile(source_);
  std::optional<SourceFile> opened(SourceFile::open(source_));
  task.sourceURL = opened->openedFileForOtherProcesses();
  std::vector<TestPage> smaller{TestPage{}, scanPage(), scanPage()};
  for (TestPage& page : smaller) page.mediaBox = "[0 0 300 400]";
  testing::writeFile(dir_ / "other.pdf", documentOf(smaller));
  fs::rename(dir_ / "other.pdf", source_);
  const ReplacementPdfGenerationResult result = launch(task);
  ASSERT_EQ(result.replacementURLs.size(), 2u);
  for (const auto& [index, url] : result.replacementURLs) {
    EXPECT_EQ(platform::pdfkit::EditableDocument::open(url).page(0)->box(platform::pdfkit::PageBox::media),
              (base::Rect{0, 0, 612, 792}))
        << index;
  }

  // Cut short in place before the child reads it.
  fs::remove(resultFile());
  testing::writeFile(source_, bytes);
  opened.emplace(SourceFile::open(source_));
  task.sourceURL = opened->openedFileForOtherProcesses();
  testing::writeFile(source_, bytes.substr(0, 200));
  EXPECT_EQ(testing::errorOf([&] { launch(task); }), "PDF file invalid: " + source_.string() + ".");
}

TEST_F(ReplacementChild, TheChildsErrorReachesTheParentVerbatim) {
  ReplacementPdfGenerationTask task = taskFor({TestPage{}, TestPage{}}, {"", ""});
  task.pageCount = 3;
  const std::string message = "PDF file invalid: " + source_.string() + ".";
  const ProgramResult alone = runChild({"export-generate-replacements", resultFile().string()},
                                       json::encode(task.toJSON()));
  EXPECT_EQ(alone.exitStatus, 1);
  EXPECT_EQ(testing::readFile(resultFile()), json::encode(json::ObjectBuilder().set("error", message).build()));
  fs::remove(resultFile());
  try {
    launch(task);
    ADD_FAILURE() << "launched";
  } catch (const HelperError& error) {
    EXPECT_EQ(error.message(), message);
  }
}

// A child killed outright reports its signal as the status; a cancel stops it at its next page
// and the parent reports the cancel. Either way nothing is left running.
TEST_F(ReplacementChild, AKilledOrCancelledChildEndsTheRun) {
  std::vector<TestPage> pages(3, TestPage{});
  std::vector<std::string> texts(3, "");
  for (int i = 0; i < 40; ++i) {
    pages.push_back(scanPage());
    texts.push_back("Page " + std::to_string(i));
  }
  ReplacementPdfGenerationTask task = taskFor(pages, texts);
  task.progressContext = ExportProgressContext{43, 1, 0};
  struct Case {
    const char* what;
    std::function<void(pid_t)> act;
    std::string message;
  };
  const Case cases[] = {
      {"SIGKILL", [](pid_t child) { ::kill(child, SIGKILL); }, "Replacement PDF generation process failed with status 9."},
      {"cancel", [](pid_t) { exportTerminationSignalHandler(SIGTERM); }, "PDF export was cancelled."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    exportTerminationRequested.store(0);
    fs::remove(resultFile());
    pid_t child = 0;
    try {
      launch(task, [&](pid_t pid) {
        child = pid;
        c.act(pid);
      });
      ADD_FAILURE() << "finished";
    } catch (const HelperError& error) {
      EXPECT_EQ(error.message(), c.message);
    }
    ASSERT_GT(child, 0);
    EXPECT_NE(::kill(child, 0), 0);
    EXPECT_EQ(activeExportChildProcessID.load(), 0);
    EXPECT_LT(jsonLines(testing::readFile(channel_)).size(), 43u);
  }
}

TEST_F(ReplacementChild, NoChildWithoutTheProtocolChannel) {
  const ReplacementPdfGenerationTask task = taskFor({TestPage{}}, {""});
  try {
    generateReplacementPdfPagesInChild(task, resultFile());
    ADD_FAILURE() << "launched";
  } catch (const HelperError& error) {
    EXPECT_EQ(error.message(), "Replacement PDF generation child requires helper protocol output.");
  }
}

// ---- through the helper's export ---------------------------------------------------------

std::string settingsJSON() {
  return R"({"preferredRevision":3,"recognitionLanguages":["en-US"],"customWords":[],)"
         R"("useLanguageCorrection":true,"minimumTextHeight":0,"wrapMode":"input","lineSpacing":0,)"
         R"("repairHyphenatedLineBreaks":true,"normalizePunctuationSpacing":true,)"
         R"("collapseRepeatedBlankLines":true,"usePostProcessing":true,"postProcessSteps":[],)"
         R"("applySmartQuotes":true,"maxParallelOcrPages":4,"autoDetectPageOrientation":false,)"
         R"("compressImages":false,"compressionRatio":0.9,"flattenPdfContent":false,"screenshotSound":false})";
}

// The processes' ids: the started helper and its children.
std::vector<pid_t> childrenOf(pid_t pid) {
  std::ifstream list("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> children;
  for (pid_t child = 0; list >> child;) children.push_back(child);
  return children;
}

// True once the process is gone or only a zombie.
bool processGone(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    if (!(stat >> pidText >> name >> state) || state == "Z" || state == "X") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class LargeExport : public ::testing::Test {
 protected:
  // A scanned PDF of `pages` pages, each to carry "Page <n> of the scan" as recognised.
  std::string requestFor(int pages) {
    testing::writeFile(source_, documentOf(std::vector<TestPage>(static_cast<std::size_t>(pages), scanPage())));
    ExportDocumentPayload document;
    document.path = source_.string();
    document.kind = "pdf";
    for (int i = 0; i < pages; ++i) {
      const std::string text = "Page " + std::to_string(i + 1) + " of the scan";
      document.texts.push_back(text);
      document.observations.push_back({{text, RectPayload{0.1, 0.8, 0.5, 0.04}, {}}});
    }
    return R"({"mode":"single","outputPath":)" + json::encode(json::Value(output_.string())) +
           R"(,"progressUpdates":true,"documents":[)" + json::encode(document.toJSON()) + R"(],"settings":)" +
           settingsJSON() + "}";
  }
  RunOptions optionsFor(const std::string& request, const std::string& childThreshold) {
    RunOptions options;
    options.args = {"export"};
    options.stdinBytes = request;
    options.env = {{"ZYV_HELPER_LOG", std::string("1")},
                   {"TMPDIR", temporary_.path().string()},
                   {"ZYV_EXPORT_GENERATION_CHILD_PAGE_THRESHOLD", childThreshold},
                   {"ZYV_EXPORT_STREAMING_PAGE_THRESHOLD", std::nullopt},
                   {"ZYV_EXPORT_TEST_FORCE_INITIAL_STREAMING_FAILURE", std::nullopt}};
    options.timeout = std::chrono::minutes(3);
    return options;
  }
  std::vector<std::string> temporaryEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temporary_.path())) names.push_back(entry.path().filename());
    return names;
  }
  std::string text(const fs::path& pdf) { return runProgram("/usr/bin/pdftotext", {pdf.string(), "-"}).stdoutText; }

  testing::ScratchDir dir_;
  testing::ScratchDir temporary_;
  fs::path source_ = dir_ / "scan.pdf";
  fs::path output_ = dir_ / "searchable.pdf";
};

// The child makes the pages of a document at the threshold; the app sees the same progress lines
// and gets the same file as from an export made in one process.
TEST_F(LargeExport, TheChildsExportReadsAsTheOneMadeInProcess) {
  const std::string request = requestFor(5);
  std::map<std::string, std::string> texts;
  std::map<std::string, std::string> progress;
  for (const std::string threshold : {"2", "6"}) {
    SCOPED_TRACE(threshold);
    const ProgramResult run = runProgram(helper(), optionsFor(request, threshold));
    ASSERT_EQ(run.exitStatus, 0) << run.stderrText;
    const bool child = threshold == "2";
    EXPECT_EQ(run.stderrText.find("\"message\":\"replacement-generation-child-started\"") != std::string::npos, child);
    EXPECT_EQ(run.stderrText.find("\"message\":\"replacement-generation-child-completed\"") != std::string::npos,
              child);
    const auto lines = jsonLines(run.stdoutText);
    ASSERT_EQ(lines.size(), 6u);
    for (std::int64_t i = 0; i < 5; ++i) {
      const ExportProgressPayload line = ExportProgressPayload::fromJSON(lines[static_cast<std::size_t>(i)]);
      EXPECT_EQ(line.completed, i + 1);
      EXPECT_EQ(line.pageIndex, i);
      EXPECT_EQ(line.total, 5);
    }
    EXPECT_EQ(ExportResponse::fromJSON(lines.back()).outputPaths, std::vector<std::string>{output_.string()});
    progress[threshold] = run.stdoutText;
    texts[threshold] = text(output_);
    EXPECT_EQ(temporaryEntries(), std::vector<std::string>{});
  }
  EXPECT_EQ(progress["2"], progress["6"]);
  EXPECT_EQ(texts["2"], texts["6"]);
  EXPECT_NE(texts["2"].find("Page 5 of the scan"), std::string::npos) << texts["2"];
}

// SIGTERM, SIGINT or SIGHUP to the helper alone, or to its process group, stops the child too: the export
// fails as cancelled, the output stays as it was, and no spool folder is left. SIGKILL of the
// helper ends the child as well. A child killed on its own fails the export with its signal.
TEST_F(LargeExport, ASignalToTheHelperStopsBothProcesses) {
  const std::string request = requestFor(40);
  enum class Target { helper, group, child };
  struct Case {
    const char* what;
    int signalNumber;
    Target target;
    const char* error;
  };
  const Case cases[] = {{"SIGTERM to the helper", SIGTERM, Target::helper, "PDF export was cancelled."},
                        {"SIGINT to the group", SIGINT, Target::group, "PDF export was cancelled."},
                        // The terminal that started the export went away: as SIGTERM, no spool left.
                        {"SIGHUP to the helper", SIGHUP, Target::helper, "PDF export was cancelled."},
                        {"SIGKILL to the helper", SIGKILL, Target::helper, nullptr},
                        {"SIGKILL to the child", SIGKILL, Target::child,
                         "Replacement PDF generation process failed with status 9."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::writeFile(output_, "an earlier file");
    const fs::path out = dir_ / "stdout.jsonl";
    const base::fs::UniqueFd outFd(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ASSERT_TRUE(outFd);
    const RunOptions options = optionsFor(request, "2");
    base::process::SpawnOptions spawn;
    spawn.argv = {helper().string(), "export"};
    spawn.stdinBytes = options.stdinBytes;
    spawn.environment = options.env;
    spawn.stdoutMode = base::process::Stream::descriptor;
    spawn.stdoutDescriptor = outFd.get();
    spawn.newProcessGroup = true;
    base::process::Child helperProcess = base::process::Child::spawn(spawn);
    const pid_t pid = helperProcess.pid();
    base::process::Result result;
    std::thread waiter([&] { result = helperProcess.communicate({std::chrono::minutes(2)}); });
    std::vector<pid_t> children;
    for (int i = 0; i < 2000 && children.empty(); ++i) {
      if (testing::readFile(out).find("export-progress") != std::string::npos) {
        children = childrenOf(pid);
        if (c.target == Target::child) {
          if (!children.empty()) ::kill(children.front(), c.signalNumber);
        } else {
          ::kill(c.target == Target::group ? -pid : pid, c.signalNumber);
        }
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    waiter.join();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_TRUE(processGone(children.front()));
    EXPECT_EQ(testing::readFile(output_), "an earlier file");
    EXPECT_LT(jsonLines(testing::readFile(out)).size(), 40u);
    if (c.error == nullptr) {
      EXPECT_EQ(result.status.signal, SIGKILL) << result.status.describe();
      // Nobody was left to clear up after a killed export: the next one does, a day later.
      for (const auto& name : temporaryEntries()) fs::remove_all(temporary_.path() / name);
      continue;
    }
    EXPECT_EQ(result.status.code, 1) << result.status.describe();
    EXPECT_TRUE(result.stderrBytes.ends_with("{\"error\":\"" + std::string(c.error) + "\"}\n")) << result.stderrBytes;
    EXPECT_EQ(temporaryEntries(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace zyvocr
