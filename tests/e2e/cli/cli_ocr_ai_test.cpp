// zyvocr with the OCR AI engine against the fake llama-server (tests/e2e/cli/fake_llama_server.cpp),
// installed as the runtime in a test home's data folder beside empty model files: the runtime's
// arguments and environment, the requests and printed text, every failure message, and that
// neither the runtime nor a page image outlives the run, however it ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ZyvOCRHelper/cli/local_llm_runtime.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "ZyvOCRHelper/protocol/page_rendering.h"
#include "tests/e2e/cli/cli_run_fixture.h"
#include "base/json/json.h"
#include "base/process/process.h"
#include "tests/support/fixtures.h"
#include "tests/support/pdf_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_env.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

using namespace std::chrono_literals;
using testing::ProgramResult;
using testing::ScratchDir;

// Runs zyvocr as a child process and judges it by what it prints and what the fake runtime writes
// down. A test's environment variables pass through options() and zyvocr to the fake, which leaves
// its arguments, environment and pid in record.json and its requests in requests.jsonl; record()
// and requests() read these back once the run is over. The fixture's three scratch folders serve
// as home, temporary and working folder, so an entry left in the temporary one betrays an
// unremoved page image. The last test drives CliLocalLlmServer inside the test process instead, to
// shorten its time limits.
std::filesystem::path fakeServer() { return testing::binaryDir() / "tests/e2e/cli/fake-llama-server"; }

// True once the process is gone or a zombie; a busy machine may take seconds to get there.
bool processGone(pid_t pid) {
  // 3000 rounds of 10 ms give the process about 30 seconds to go before the answer is false.
  for (int i = 0; i < 3000; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    // A failed read means that /proc has no such entry any more. The three reads split at white
    // space, so the state lands in the third word only while the process name has no space in it.
    // A zombie (Z) counts as gone because it no longer runs and merely waits for its parent to
    // collect it.
    if (!(stat >> pidText >> name >> state) || state == "Z" || state == "X") return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// GoogleTest builds a new fixture for each test, so no settings, model files or records pass from
// one test to another. Within a test, several runs share the folders, and the loops below must
// clear what the previous run left.
class OcrAi : public ::testing::Test {
 protected:
  void SetUp() override {
    installRuntime("lightonocr2");
  }

  std::filesystem::path llmFolder() const { return home_ / ".config/zyvocr-electron/llm"; }

  // The fake as "llama-server" and empty model files of the family, in the app's data folder.
  void installRuntime(const std::string& family, bool withProjector = true) {
    // May be called again in the same test, as SetUp has already called it once: existing folders
    // are no error, the settings are overwritten, and the model files of the earlier family stay
    // where they are.
    std::filesystem::create_directories(llmFolder());
    std::error_code ignored;
    // The overload with an error code keeps a second call from throwing when the link is already
    // there.
    std::filesystem::create_symlink(fakeServer(), llmFolder() / "llama-server", ignored);
    testing::writeFile(home_ / ".config/zyvocr-electron/settings.json",
                       R"({"localLlmModelFamily":")" + family + R"("})");
    // Any family other than ovisocr2 gets the LightOnOCR file names.
    if (family == "ovisocr2") {
      testing::writeFile(llmFolder() / "OvisOCR2-Q4_K_M.gguf", "");
      if (withProjector) testing::writeFile(llmFolder() / "mmproj-OvisOCR2-F16.gguf", "");
    } else {
      testing::writeFile(llmFolder() / "LightOnOCR-2-1B-Q4_K_M.gguf", "");
      if (withProjector) testing::writeFile(llmFolder() / "mmproj-LightOnOCR-2-1B-Q8_0.gguf", "");
    }
  }

  testing::RunOptions options(std::vector<std::string> args, std::map<std::string, std::optional<std::string>> env) {
    testing::RunOptions o;
    o.args = std::move(args);
    // The runtime's own variables start without a value here, so a value that a test finds in the
    // record comes from zyvocr or from that test's env argument.
    o.env = {{"HOME", home_.path().string()},
             {"XDG_CONFIG_HOME", (home_ / ".config").string()},
             {"TMPDIR", tmp_.path().string()},
             {"PWD", work_.path().string()},
             {"FAKE_LLAMA_RECORD", (work_ / "record.json").string()},
             {"FAKE_LLAMA_REQUESTS", (work_ / "requests.jsonl").string()},
             {"LLAMA_LOG_TIMESTAMPS", std::nullopt},
             {"GGML_METAL_TENSOR_DISABLE", std::nullopt},
             {"ZYV_ENABLE_METAL_TENSOR_API", std::nullopt},
             {"LSAN_OPTIONS", leakCheckOptions()}};
    // Assignment replaces a default of the same name, which insert() would not do: a test that
    // passes LLAMA_LOG_TIMESTAMPS as 0 overrides the entry without a value above.
    for (auto& [key, value] : env) o.env[key] = value;
    o.workingDirectory = work_.path();
    o.timeout = 60s;
    return o;
  }

  ProgramResult run(std::vector<std::string> args, std::map<std::string, std::optional<std::string>> env = {}) {
    return testing::runProgram(zyvocrProgram(), options(std::move(args), std::move(env)));
  }

  // Describes the latest runtime that wrote the file. A test with several runs has to remove the
  // file before each, or it could read the pid of an earlier runtime.
  base::json::Value record() const { return base::json::parse(testing::readFile(work_ / "record.json")); }

  std::vector<base::json::Value> requests() const {
    std::vector<base::json::Value> out;
    // Without the file the list is empty, so a test that expects requests fails on its size check
    // and not on a read error.
    if (!std::filesystem::exists(work_ / "requests.jsonl")) return out;
    for (const auto& line : testing::outputLines(testing::readFile(work_ / "requests.jsonl"))) {
      out.push_back(base::json::parse(line));
    }
    return out;
  }

  std::vector<std::string> temporaryEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(tmp_.path())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  ScratchDir home_;
  ScratchDir tmp_;
  ScratchDir work_;
};

// A page or picture drawn with a long edge of 64 pixels.
platform::imageio::Image miniature(const std::filesystem::path& picture) { return renderImage(picture.string(), 0, 64, false); }
// pageIndex counts from 0, whereas the pictures saved by the fake are numbered from 1.
platform::imageio::Image miniaturePdfPage(const std::filesystem::path& pdf, std::int64_t pageIndex) {
  return renderPdfPage(pdf.string(), pageIndex, 0, 64.0);
}

// The mean difference of the grey levels of two pictures of one size, the second read as it is
// or turned half way.
double greyDifference(const platform::imageio::Bitmap& a, const platform::imageio::Bitmap& b, bool turned) {
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const std::uint8_t* p = a.pixel(x, y);
      // Half a turn sends a point to the opposite corner: in a picture of 64 by 48, (0, 0) is
      // compared with (63, 47).
      const std::uint8_t* q = turned ? b.pixel(b.width() - 1 - x, b.height() - 1 - y) : b.pixel(x, y);
      // Dividing by 3.0 keeps the fraction: channel sums of 300 and 290 add 3.33, not 3.
      sum += std::abs((p[0] + p[1] + p[2]) - (q[0] + q[1] + q[2])) / 3.0;
    }
  }
  return sum / (a.width() * a.height());
}

// The page shows the same scan as the upright one, the same way up: same size, and far closer
// to it as it is than turned over.
void expectUprightLike(const platform::imageio::Image& page, const platform::imageio::Image& upright) {
  ASSERT_TRUE(page.bitmap() && upright.bitmap());
  const auto& a = *page.bitmap();
  const auto& b = *upright.bitmap();
  ASSERT_EQ(a.width(), b.width());
  ASSERT_EQ(a.height(), b.height());
  // The factor 2 asks for a clear margin: with a difference of 5 as it is, the turned one must
  // exceed 10. Two identical blank pages would fail, since 0 is not less than 0.
  EXPECT_LT(greyDifference(a, b, false) * 2, greyDifference(a, b, true));
}

// Without the program's own name, options stand at even and their values at odd indexes as far as
// --no-ui, so the port is argv[3].
std::vector<std::string> argvAfterProgram(const base::json::Value& record) {
  auto argv = record["argv"].get<std::vector<std::string>>();
  argv.erase(argv.begin());
  return argv;
}

TEST_F(OcrAi, RecognisesAnImageWithTheFirstFamily) {
  const ProgramResult r = run({"--ocr-ai", "--input", samplePage().string()}, {{"FAKE_LLAMA_HEALTH_503", "2"}});
  ASSERT_EQ(r.exitStatus, 0) << r.stderrText;
  EXPECT_EQ(r.stdoutText, "Text of page 1\n");
  EXPECT_EQ(r.stderrText, "");

  const auto started = record();
  const auto argv = argvAfterProgram(started);
  // Stops the test here if the list is short, before argv[3] is read. The port is copied from the
  // record into the expected list, so its value is not itself tested.
  ASSERT_EQ(argv.size(), 45u);
  const std::string port = argv[3];
  const std::string folder = llmFolder().string();
  const std::vector<std::string> expected{
      "--host", "127.0.0.1", "--port", port, "-m", folder + "/LightOnOCR-2-1B-Q4_K_M.gguf", "--mmproj",
      folder + "/mmproj-LightOnOCR-2-1B-Q8_0.gguf", "-c", "8192", "-ngl", "99", "--threads", "-1", "--threads-batch",
      "-1", "--batch-size", "2048", "--ubatch-size", "512", "--flash-attn", "auto", "--load-mode", "mmap", "--temp",
      "0.2", "--top-k", "0", "--top-p", "0.9", "--repeat-last-n", "64", "--repeat-penalty", "1.1",
      "--image-max-tokens", "3025", "--alias", "LightOnOCR-2-1B", "--no-ui", "--cache-ram", "0", "-np", "1",
      "--threads-http", "1"};
  EXPECT_EQ(argv, expected);
  EXPECT_EQ(started["env"]["LLAMA_LOG_TIMESTAMPS"], "1");
  EXPECT_EQ(started["env"]["GGML_METAL_TENSOR_DISABLE"], "1");
  // The runtime is started in its own folder, although zyvocr runs in work_.
  EXPECT_EQ(started["cwd"], folder);

  const auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["fault"], "");
  EXPECT_EQ(sent[0]["parts"], 1);  // no instruction for this family without --markdown
  // A lower bound is enough to show that a real picture was sent and not an empty one.
  EXPECT_GT(sent[0]["imageBytes"].get<int>(), 1000);
  EXPECT_EQ(sent[0]["max_tokens"], 4096);
  EXPECT_TRUE(temporaryEntries().empty());
  EXPECT_TRUE(processGone(started["pid"].get<pid_t>()));
}

TEST_F(OcrAi, SecondFamilyArgumentsEnvironmentAndDefaultInstruction) {
  // The LightOnOCR files from SetUp are still there, so the choice of model has to follow the
  // settings and not whichever files are found.
  installRuntime("ovisocr2");
  const ProgramResult r = run({"--ai", "--input", samplePage().string(), "--verbose"},
                              {{"ZYV_ENABLE_METAL_TENSOR_API", "1"}, {"LLAMA_LOG_TIMESTAMPS", "0"},
                               {"FAKE_LLAMA_REPLY", "Intro <img src=\"images/bbox_1_2_3_4.jpg\" /> end"}});
  ASSERT_EQ(r.exitStatus, 0) << r.stderrText;
  const auto started = record();
  const auto argv = argvAfterProgram(started);
  // The same 45 places as for the first family, plus one pair at the end. Index 9 is the value of
  // -c, 25 that of --temp and 37 that of --alias.
  ASSERT_EQ(argv.size(), 47u);
  EXPECT_EQ(argv[9], "16384");
  EXPECT_EQ(argv[25], "0.0");
  EXPECT_EQ(argv[37], "OvisOCR2");
  EXPECT_EQ(argv[45], "--image-min-tokens");
  EXPECT_EQ(argv[46], "1024");
  // A value set by the user is kept; the first family's test shows that zyvocr supplies 1 when
  // there is none.
  EXPECT_EQ(started["env"]["LLAMA_LOG_TIMESTAMPS"], "0");
  // ZYV_ENABLE_METAL_TENSOR_API keeps zyvocr from setting this variable, which the progress line
  // "Metal tensor disabled: not set" reports as well.
  EXPECT_FALSE(started["env"].contains("GGML_METAL_TENSOR_DISABLE"));
  const auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["prompt"].get<std::string>().size(), 512u);

  // Progress lines while the model loads come and go with timing.
  std::vector<std::string> lines;
  for (const auto& line : testing::outputLines(r.stdoutText)) {
    if (!line.starts_with("Loading OCR AI model: ")) lines.push_back(line);
  }
  const std::string port = argv[3];
  // Compares the last nine lines, from the start of the runtime to the text. That text is the
  // reply without its img tag: the spaces on either side of the tag both stay, hence the two in
  // "Intro  end".
  const std::vector<std::string> tail(lines.end() - 9, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Starting OCR AI runtime on 127.0.0.1:" + port + "...",
                                            "OCR AI runner: " + (llmFolder() / "llama-server").string(),
                                            "OCR AI model: " + (llmFolder() / "OvisOCR2-Q4_K_M.gguf").string(),
                                            "OCR AI mmproj: " + (llmFolder() / "mmproj-OvisOCR2-F16.gguf").string(),
                                            "Metal tensor disabled: not set", "OCR AI runtime is ready.",
                                            "Rendering page 1 for OCR AI...", "Sending page 1 to OCR AI...",
                                            "Intro  end"}))
      << r.stdoutText;
  // The line breaks on both sides make this match a whole line.
  EXPECT_NE(r.stdoutText.find("\nEngine: OCR AI\n"), std::string::npos);
}

TEST_F(OcrAi, Screenshot) {
  const ProgramResult r =
      run({"--screenshot", "--engine", "localllm", "--prompt", "Only the words"},
          {{"ZYV_SCREENCAPTURE_TOOL", (testing::sourceDir() / "tests/tools/fake-screencapture").string()},
           {"FAKE_CAPTURE_SOURCE", samplePage().string()}});
  ASSERT_EQ(r.exitStatus, 0) << r.stderrText;
  EXPECT_EQ(r.stdoutText, "Text of page 1\n");
  const auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  // This family gets no instruction in a plain run, so the text can come only from --prompt.
  EXPECT_EQ(sent[0]["prompt"], "Only the words");
}

TEST_F(OcrAi, PagesOfAPdfInOrderAndTheMarkdownInstruction) {
  testing::writeFile(work_ / "three.pdf", testing::textDocument(3).build());
  // No engine is named: --markdown alone is enough to send the pages to the model. The relative
  // file name is found in work_, which is both the working folder and PWD.
  const ProgramResult r = run({"--markdown", "--input", "three.pdf"});
  ASSERT_EQ(r.exitStatus, 0) << r.stderrText;
  // One blank line separates the pages, and the last page ends with a single line break.
  EXPECT_EQ(r.stdoutText, "Text of page 1\n\nText of page 2\n\nText of page 3\n");
  const auto sent = requests();
  ASSERT_EQ(sent.size(), 3u);
  for (const auto& request : sent) {
    EXPECT_EQ(request["fault"], "");
    EXPECT_EQ(request["prompt"],
              "Transcribe the document image as Markdown. Preserve headings, lists, tables, line breaks, and reading "
              "order. Return only Markdown text without commentary.");
  }
  EXPECT_TRUE(temporaryEntries().empty());
}

TEST_F(OcrAi, FailureMessages) {
  struct Case {
    std::map<std::string, std::optional<std::string>> env;
    std::string message;  // the whole line, or its start when it ends in "*"
  };
  // The last message ends in "*" because the port number that follows is not known to the test.
  const std::vector<Case> cases{
      {{{"FAKE_LLAMA_MODE", "exit-silent"}}, "OCR AI runtime exited before it was ready."},
      // The runtime's log is for --verbose runs (below).
      {{{"FAKE_LLAMA_MODE", "exit"}}, "OCR AI runtime exited before it was ready."},
      {{{"FAKE_LLAMA_MODE", "status-500"}, {"FAKE_LLAMA_REPLY", "boom"}}, "OCR AI failed with HTTP 500: boom"},
      {{{"FAKE_LLAMA_MODE", "status-500"}, {"FAKE_LLAMA_REPLY", ""}}, "OCR AI failed with HTTP 500: "},
      {{{"FAKE_LLAMA_MODE", "status-500-binary"}}, "OCR AI failed with HTTP 500: No response body."},
      {{{"FAKE_LLAMA_MODE", "raw"}, {"FAKE_LLAMA_REPLY", "[]"}}, "OCR AI returned an unexpected response."},
      {{{"FAKE_LLAMA_MODE", "grandchild"}}, "Another program is listening on the OCR AI port 127.0.0.1:*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // Makes sure that the pid checked at the end of this round belongs to this round's runtime.
    std::filesystem::remove(work_ / "record.json");
    const ProgramResult r = run({"--ocr-ai", "--input", samplePage().string()}, c.env);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.stdoutText, "");
    if (c.message.ends_with("*")) {
      EXPECT_TRUE(r.stderrText.starts_with(c.message.substr(0, c.message.size() - 1))) << r.stderrText;
    } else {
      // Equality also rules out anything printed after the message, such as the runtime's log.
      EXPECT_EQ(r.stderrText, c.message + "\n");
    }
    EXPECT_TRUE(temporaryEntries().empty());
    EXPECT_TRUE(processGone(record()["pid"].get<pid_t>()));
  }
}

// A verbose run follows the one-line failure with the runtime's own account.
TEST_F(OcrAi, RuntimeLogFollowsTheFailureOnlyWhenVerbose) {
  // The same mode as the second case of FailureMessages, where the first line below is all that
  // appears; the pair shows that --verbose makes the difference.
  const ProgramResult r = run({"--ocr-ai", "--input", samplePage().string(), "--verbose"}, {{"FAKE_LLAMA_MODE", "exit"}});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.stderrText,
            "OCR AI runtime exited before it was ready.\n"
            "build: fake llama-server\nsystem_info: n_threads = -1\n"
            "llama_model_load: error loading model\nmain: exiting due to model loading error\n");
}

// With orientation detection on, the pages of cardinal.pdf (one scan upright, then a quarter turn
// clockwise, half a turn and a quarter turn counter-clockwise) reach the model upright, and the
// searchable PDF shows them upright too: each looks like the first page, not like it turned over.
TEST_F(OcrAi, SidewaysPdfPagesReachTheModelAndTheExportUpright) {
  // Replaces the settings that SetUp wrote, so the model family has to be repeated beside the new
  // option.
  testing::writeFile(home_ / ".config/zyvocr-electron/settings.json",
                     R"({"localLlmModelFamily":"lightonocr2","autoDetectPageOrientation":true})");
  std::filesystem::create_directory(work_ / "sent");
  const ProgramResult r = run({"--ocr-ai", "--input", testing::testData("ocrmypdf/cardinal.pdf").string(), "--output",
                               "out.pdf", "--silent"},
                              {{"FAKE_LLAMA_IMAGES", (work_ / "sent").string()}});
  ASSERT_EQ(r.exitStatus, 0) << r.stderrText;
  std::vector<platform::imageio::Image> sent;
  std::vector<platform::imageio::Image> exported;
  for (int page = 0; page < 4; ++page) {
    // Page 0 of the PDF is compared through 1.png, page 3 through 4.png.
    sent.push_back(miniature(work_ / "sent" / (std::to_string(page + 1) + ".png")));
    exported.push_back(miniaturePdfPage(work_ / "out.pdf", page));
  }
  // Page 0 is the reference for the others and is not checked itself.
  for (std::size_t i = 1; i < 4; ++i) {
    SCOPED_TRACE(i + 1);
    expectUprightLike(sent[i], sent[0]);
    expectUprightLike(exported[i], exported[0]);
  }
  EXPECT_TRUE(temporaryEntries().empty());
}

TEST_F(OcrAi, MissingFiles) {
  // With this file gone and none installed for OvisOCR2, the folder holds no projector at all,
  // only the models of both families.
  std::filesystem::remove(llmFolder() / "mmproj-LightOnOCR-2-1B-Q8_0.gguf");
  installRuntime("ovisocr2", false);
  EXPECT_EQ(run({"--ai", "--input", samplePage().string()}).stderrText,
            "The selected OCR AI multimodal projector (OvisOCR2) is not installed. Open ZyvOCR Settings > OCR AI and "
            "download it first.\n");
  // Now both OvisOCR2 files are missing and the message names the model, so the model is looked
  // for before the projector.
  std::filesystem::remove(llmFolder() / "OvisOCR2-Q4_K_M.gguf");
  EXPECT_EQ(run({"--ai", "--input", samplePage().string()}).stderrText,
            "The selected OCR AI model (OvisOCR2) is not installed. Open ZyvOCR Settings > OCR AI and download it "
            "first.\n");
  // Model files in a folder the user merely stands in are not used.
  std::filesystem::create_directories(work_ / "electron/native/llm");
  testing::writeFile(work_ / "electron/native/llm/OvisOCR2-Q4_K_M.gguf", "");
  testing::writeFile(work_ / "electron/native/llm/mmproj-OvisOCR2-F16.gguf", "");
  EXPECT_EQ(run({"--ai", "--input", samplePage().string()}).stderrText,
            "The selected OCR AI model (OvisOCR2) is not installed. Open ZyvOCR Settings > OCR AI and download it "
            "first.\n");
  // Removes the link and leaves the fake server itself in place. The model files are still missing
  // too, yet the message is about the runtime, which is therefore checked first.
  std::filesystem::remove(llmFolder() / "llama-server");
  const ProgramResult r = run({"--ai", "--input", samplePage().string()});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.stderrText,
            "OCR AI runtime is not installed. Open ZyvOCR Settings > OCR AI and download the model + runtime first.\n");
}

// A terminated run stops the runtime, leaves no staged file and ends with status 1; a killed one
// takes the runtime with it.
TEST_F(OcrAi, SignalsEndTheRuntimeToo) {
  // SIGKILL has to come last. It cannot be caught, so zyvocr has no chance to delete its staged
  // page, and a leftover would break the count of one entry in a later round.
  for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(signalNumber);
    std::filesystem::remove(work_ / "record.json");
    // A runtime that never becomes ready keeps zyvocr waiting, so the signal arrives while both
    // processes are alive.
    const auto o = options({}, {{"FAKE_LLAMA_MODE", "never-ready"}});
    // Spawned directly, as the test needs the pid while the program runs. The exec in the shell
    // command puts zyvocr in the shell's place under the same pid; without it the signal would hit
    // the shell.
    base::process::SpawnOptions spawn;
    // The page arrives on standard input, so a staged copy exists when the signal comes.
    spawn.argv = {"sh", "-c", "exec \"$0\" --ocr-ai --input - < \"$1\"", zyvocrProgram().string(),
                  samplePage().string()};
    spawn.environment = o.env;
    spawn.workingDirectory = work_.path();
    spawn.stdoutMode = base::process::Stream::discard;
    spawn.stderrMode = base::process::Stream::discard;
    base::process::Child program = base::process::Child::spawn(spawn);
    // Waits up to 60 seconds for the runtime to start.
    for (int i = 0; i < 6000 && !std::filesystem::exists(work_ / "record.json"); ++i) std::this_thread::sleep_for(10ms);
    // The file exists from the moment it is created, perhaps before its content is complete, and
    // record() has to parse it.
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(std::filesystem::exists(work_ / "record.json"));
    const auto runtime = record()["pid"].get<pid_t>();
    // Proves that there is something to clean up; otherwise the empty folder expected below would
    // show nothing.
    ASSERT_EQ(temporaryEntries().size(), 1u);
    ::kill(program.pid(), signalNumber);
    const auto status = program.waitFor(10s);
    ASSERT_TRUE(status.has_value());
    if (signalNumber == SIGKILL) {
      // A process killed by a signal has no exit code, so the signal itself is compared.
      EXPECT_EQ(status->signal, SIGKILL);
    } else {
      EXPECT_TRUE(status->exited);
      EXPECT_EQ(status->code, 1);
    }
    EXPECT_TRUE(processGone(runtime));
    if (signalNumber != SIGKILL) {
      EXPECT_TRUE(temporaryEntries().empty());
    }
  }
}

// Deadlines and the stop grace are parameters: short ones here.
TEST_F(OcrAi, NeverReadyTimesOutAndAStubbornRuntimeIsKilled) {
  const CliLocalLlmSettings settings(cliLocalLlmModelProfile(std::nullopt), std::nullopt, std::nullopt);
  // The model paths are mere names; no files are made for them.
  const CliLocalLlmAssets assets{fakeServer().string(), "/m.gguf", "/p.gguf"};
  {
    // The server is started from the test process, so the fake's variables have to be set in that
    // process. The block ends their life before the second part sets its own.
    testing::ScopedEnv env({{"FAKE_LLAMA_MODE", "never-ready"}, {"FAKE_LLAMA_RECORD", std::nullopt}});
    std::ostringstream out;
    auto server = CliLocalLlmServer::start(assets, settings, false, out);
    CliLocalLlmTimings timings;
    // About 15 polls of 100 ms fit into this deadline.
    timings.readyDeadline = 1500ms;
    timings.poll = 100ms;
    try {
      server->waitUntilReady(false, out, timings);
      // Reached if no timeout is thrown. It records the failure without leaving the test, so
      // stop() below still runs.
      ADD_FAILURE() << "ready";
    } catch (const CliLocalLlmRuntimeError& error) {
      EXPECT_EQ(error.message(), "Timed out waiting for OCR AI runtime to load.");
      EXPECT_TRUE(error.log().starts_with("build: fake llama-server\n")) << error.log();
      // The leading line break requires the text to start a line after the first.
      EXPECT_NE(error.log().find("\nload_tensors: loading model ("), std::string::npos) << error.log();
    }
    server->stop();
  }
  {
    testing::ScopedEnv env({{"FAKE_LLAMA_MODE", "ignore-term"}, {"FAKE_LLAMA_RECORD", std::nullopt}});
    std::ostringstream out;
    auto server = CliLocalLlmServer::start(assets, settings, true, out);
    // Uses the default time limits, because this runtime does become ready.
    server->waitUntilReady(true, out);
    EXPECT_NE(out.str().find("OCR AI runtime is ready.\n"), std::string::npos);
    // Taken before stop(), since the check below needs the number after the runtime has ended.
    const pid_t pid = server->pid();
    const auto before = std::chrono::steady_clock::now();
    server->stop(300ms);
    // A runtime that obeyed the request to end could be gone sooner. Lasting the full 300 ms shows
    // that stop() waited out the grace, and the next check that it then ended the process by
    // force.
    EXPECT_GE(std::chrono::steady_clock::now() - before, 300ms);
    EXPECT_TRUE(processGone(pid));
  }
}

}  // namespace
}  // namespace zyvocr
