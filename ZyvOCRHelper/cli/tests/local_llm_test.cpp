// The OCR AI client without a runtime: the request body, reading and cleaning replies, the
// runtime's arguments and environment, its bounded log and where its files are looked for.
#include <gtest/gtest.h>

#include <filesystem>

#include "ZyvOCRHelper/cli/local_llm_request.h"
#include "ZyvOCRHelper/cli/local_llm_runtime.h"
#include "ZyvOCRHelper/protocol/helper_error.h"
#include "base/unicode/graphemes.h"
#include "tests/support/fixtures.h"
#include "tests/support/scoped_env.h"
#include "tests/support/testdata.h"

namespace zyvocr {
namespace {

using testing::errorOf;

// The settings are built in two steps from one decoded file: the profile first, then the settings
// on top of it. The prompt stands apart because it does not come from the file.
CliLocalLlmSettings settingsFor(const std::string& json, const std::optional<std::string>& prompt = std::nullopt) {
  const auto app = decodeCliAppSettings(json);
  return CliLocalLlmSettings(cliLocalLlmModelProfile(app), app, prompt);
}

TEST(CliLocalLlmRequest, BodyCarriesTheImageThenTheInstruction) {
  // The four bytes 89 50 4E 47 are encoded as "iVBORw==": three bytes give "iVBO", and the one
  // left over gives "Rw" and two padding signs. The data need not be a complete PNG.
  const auto plain = cliLocalLlmRequestBody("\x89PNG", settingsFor("{}"));
  EXPECT_EQ(plain["model"], "LightOnOCR-2-1B");
  EXPECT_EQ(plain["max_tokens"], 4096);
  EXPECT_EQ(plain["temperature"], 0.2);
  // The sampling values in the body are the ones the runtime is also started with, as --top-k,
  // --top-p, --repeat-last-n and --repeat-penalty.
  EXPECT_EQ(plain["top_k"], 0);
  EXPECT_EQ(plain["top_p"], 0.9);
  EXPECT_EQ(plain["repeat_last_n"], 64);
  EXPECT_EQ(plain["repeat_penalty"], 1.1);
  EXPECT_EQ(plain["stream"], false);
  ASSERT_EQ(plain["messages"].size(), 1u);
  EXPECT_EQ(plain["messages"][0]["role"], "user");
  const auto& parts = plain["messages"][0]["content"];
  // Without a prompt the content holds the image alone; no empty text part is added.
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0], (base::json::Value{{"type", "image_url"}, {"image_url", {{"url", "data:image/png;base64,iVBORw=="}}}}));

  // An empty image still gives a well-formed data URL with nothing after the comma, and the prompt
  // arrives trimmed.
  const auto prompted = cliLocalLlmRequestBody("", settingsFor("{}", " Read it "));
  const auto& both = prompted["messages"][0]["content"];
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0]["image_url"]["url"], "data:image/png;base64,");
  EXPECT_EQ(both[1], (base::json::Value{{"type", "text"}, {"text", "Read it"}}));
}

TEST(CliLocalLlmRequest, ReplyText) {
  struct Case {
    std::string body;
    std::string text;
  };
  // Texts are joined in order with nothing between them, and parts without text, such as the image
  // or the 7, are passed over. A choice without a message object is read from its delta or its own
  // content, so "bare", null and "!" give "bare!". Terminal colour codes and outer line breaks are
  // removed. An empty list of choices is an empty text, not an error.
  for (const auto& c : std::vector<Case>{
           {R"({"choices":[{"message":{"content":[{"type":"text","text":"Hello"},{"type":"image"},7,{"text":" world"}]}}]})",
            "Hello world"},
           {R"({"choices":[{"delta":{"content":"streamed"}}]})", "streamed"},
           {R"({"choices":[{"content":"bare"},{"message":{"content":null}},{"message":"not an object","content":"!"}]})",
            "bare!"},
           {"{\"choices\":[{\"message\":{\"content\":\"\\n\\n\\u001b[1;31mRed\\u001b[0m text\\n\\n\"}}]}", "Red text"},
           {R"({"choices":[]})", ""},
       }) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(cliLocalLlmText(c.body), c.text);
  }
  // The reply must be an object with a list of choices, and a bare number is not accepted as a
  // choice.
  for (const std::string body : {"[]", R"({"choices":{}})", R"({})", R"({"choices":[1]})"}) {
    EXPECT_EQ(errorOf([&] { (void)cliLocalLlmText(body); }), "OCR AI returned an unexpected response.") << body;
  }
  // For text that is not JSON only the failure itself is checked, not its wording.
  EXPECT_NE(errorOf([] { (void)cliLocalLlmText("not json"); }), "(no error)");
}

TEST(CliLocalLlmRequest, CleanUp) {
  // The two tags differ in letter case, quotes, spacing, closing slash and file type, and both
  // must be recognised.
  const std::string tagged = "  Intro\n<IMG src='images/bbox_10_20_300_400.jpg'/>\n<img  src = \"images/bbox_1_2_3_4.png\" >Outro  ";
  // Only the tags go, and the line breaks around the first one stay. The result is then trimmed,
  // which leaves "Intro", two line breaks and "Outro".
  EXPECT_EQ(applyCliLocalLlmPostProcessing(tagged, settingsFor(R"({"localLlmModelFamily":"ovisocr2"})")),
            "Intro\n\nOutro");
  // The first family keeps the tags, untrimmed.
  EXPECT_EQ(applyCliLocalLlmPostProcessing(tagged, settingsFor("{}")), tagged);

  // Steps run in order, each on the result of the one before: "a cat" becomes "a dog", then "a
  // bird". The step with an empty input and the inactive one are skipped; had the latter run, the
  // "a" would have become "b".
  const auto steps = settingsFor(
      R"({"usePostProcessing":true,"postProcessSteps":[{"active":true,"input":"","output":"x"},)"
      R"({"active":false,"input":"a","output":"b"},{"active":true,"input":"cat","output":"dog"},)"
      R"({"active":true,"input":"dog","output":"bird"}]})");
  EXPECT_EQ(applyCliLocalLlmPostProcessing("a cat", steps), "a bird");
  // The main switch wins over the steps: an active step does nothing while it is off.
  const auto off = settingsFor(R"({"usePostProcessing":false,"postProcessSteps":[{"active":true,"input":"a","output":"b"}]})");
  EXPECT_EQ(applyCliLocalLlmPostProcessing("a", off), "a");
}

TEST(CliLocalLlmRuntime, ArgumentsOfBothFamilies) {
  // The runtime's own path is not among the arguments; only the two model files are.
  const CliLocalLlmAssets assets{"/llm/llama-server", "/llm/model.gguf", "/llm/mmproj.gguf"};
  const std::vector<std::string> common{"--host", "127.0.0.1", "--port", "8123", "-m", "/llm/model.gguf", "--mmproj",
                                        "/llm/mmproj.gguf"};
  const auto light = cliLocalLlmServerArguments(assets, settingsFor("{}"), 8123);
  std::vector<std::string> expected = common;
  // The whole list is compared in order, so a new, missing or moved argument fails the test. The
  // positions used for the second family below rest on this order.
  for (const char* a : {"-c", "8192", "-ngl", "99", "--threads", "-1", "--threads-batch", "-1", "--batch-size", "2048",
                        "--ubatch-size", "512", "--flash-attn", "auto", "--load-mode", "mmap", "--temp", "0.2",
                        "--top-k", "0", "--top-p", "0.9", "--repeat-last-n", "64", "--repeat-penalty", "1.1",
                        "--image-max-tokens", "3025", "--alias", "LightOnOCR-2-1B", "--no-ui", "--cache-ram", "0",
                        "-np", "1", "--threads-http", "1"}) {
    expected.emplace_back(a);
  }
  EXPECT_EQ(light, expected);

  const auto ovis = cliLocalLlmServerArguments(assets, settingsFor(R"({"localLlmModelFamily":" OvisOCR2 "})"), 8123);
  // Must hold before the positions are read. The eight common entries fill 0 to 7, so "-c" is at 8
  // and its value at 9; the temperature follows at 25 and the alias at 37. The additional pair
  // comes last and shifts nothing.
  ASSERT_EQ(ovis.size(), expected.size() + 2);
  EXPECT_EQ(ovis[9], "16384");
  EXPECT_EQ(ovis[25], "0.0");
  EXPECT_EQ(ovis[37], "OvisOCR2");
  EXPECT_EQ(std::vector<std::string>(ovis.end() - 2, ovis.end()), (std::vector<std::string>{"--image-min-tokens", "1024"}));
}

TEST(CliLocalLlmRuntime, EnvironmentChanges) {
  using Changes = std::map<std::string, std::optional<std::string>>;
  {
    // With neither variable set, both changes are made.
    testing::ScopedEnv env({{"LLAMA_LOG_TIMESTAMPS", std::nullopt}, {"ZYV_ENABLE_METAL_TENSOR_API", std::nullopt}});
    EXPECT_EQ(cliLocalLlmEnvironmentChanges(), (Changes{{"LLAMA_LOG_TIMESTAMPS", "1"}, {"GGML_METAL_TENSOR_DISABLE", "1"}}));
  }
  {
    // A value that is already there is kept, even "0", and "1" for the tensor API drops the change
    // that would disable it.
    testing::ScopedEnv env({{"LLAMA_LOG_TIMESTAMPS", "0"}, {"ZYV_ENABLE_METAL_TENSOR_API", "1"}});
    EXPECT_EQ(cliLocalLlmEnvironmentChanges(), Changes{});
  }
  {
    // An empty value still counts as set, so the time stamps are left alone. For the tensor API
    // "yes" is not enough, as the "1" above is.
    testing::ScopedEnv env({{"LLAMA_LOG_TIMESTAMPS", ""}, {"ZYV_ENABLE_METAL_TENSOR_API", "yes"}});
    EXPECT_EQ(cliLocalLlmEnvironmentChanges(), (Changes{{"GGML_METAL_TENSOR_DISABLE", "1"}}));
  }
}

TEST(CliLocalLlmRuntime, LogKeepsItsLastCharacters) {
  std::string log;
  cliAppendLog(log, "");
  // Bytes that are not valid UTF-8 add nothing to the log, not even replacement characters.
  cliAppendLog(log, std::string("\xff\xfe", 2));
  EXPECT_EQ(log, "");
  // These 50 characters must be pushed out completely by the 12000 that follow, so that the log
  // equals the accents alone.
  cliAppendLog(log, std::string(50, 'a'));
  // Characters, not bytes: "é" as e + combining accent is one character of three bytes.
  std::string accents;
  for (int i = 0; i < 12000; ++i) accents += "e\xCC\x81";
  cliAppendLog(log, accents);
  EXPECT_EQ(log, accents);
  // Four more characters push four out at the front: 11996 accented ones and "tail" make 12000
  // again.
  cliAppendLog(log, "tail");
  EXPECT_EQ(base::unicode::graphemeCount(log), 12000u);
  EXPECT_TRUE(log.ends_with("e\xCC\x81tail"));
}

TEST(CliLocalLlmRuntime, SearchFolders) {
  const testing::ScratchDir root;
  // Set before the folders are asked for, so that they do not depend on the account running the
  // test.
  const testing::ScopedEnv env({{"HOME", (root / "home").string()}, {"XDG_CONFIG_HOME", (root / "config").string()}});
  // The application folders come from the program's own function, so this test checks their place
  // in the search order, not which ones they are.
  const auto appFolders = [&] {
    std::vector<std::filesystem::path> folders;
    for (const auto& folder : cliAppSupportDirectories()) folders.push_back(folder / "llm");
    return folders;
  }();
  // An executable in "build" looks beside "build" first; the current folder's development copy is
  // used for model files when it lies in the executable's own tree.
  const auto inBuild = cliLocalLlmDirectories(root / "app/build/zyvocr", root / "app/build");
  std::vector<std::filesystem::path> files{root / "app/llm", root / "app/build/llm",
                                           root / "app/build/electron/native/llm"};
  files.insert(files.end(), appFolders.begin(), appFolders.end());
  EXPECT_EQ(inBuild.files, files);
  // The runtime is searched for in the same order, but without the development copy under
  // electron/native.
  std::vector<std::filesystem::path> runtime{root / "app/llm", root / "app/build/llm"};
  runtime.insert(runtime.end(), appFolders.begin(), appFolders.end());
  EXPECT_EQ(inBuild.runtime, runtime);

  // A folder elsewhere is never searched.
  const auto elsewhere = cliLocalLlmDirectories(root / "app/bin/zyvocr", root / "downloads");
  std::vector<std::filesystem::path> plain{root / "app/bin/llm"};
  plain.insert(plain.end(), appFolders.begin(), appFolders.end());
  EXPECT_EQ(elsewhere.files, plain);
  EXPECT_EQ(elsewhere.runtime, plain);

  std::filesystem::create_directories(root / "b");
  testing::writeFile(root / "b/model.gguf", "");
  std::filesystem::create_directories(root / "c/model.gguf");
  // The order of the folders decides, and the name only has to exist: "a" lacks it, "c" has a
  // folder of that name and comes before the empty file in "b", so "c" wins.
  EXPECT_EQ(cliFirstExistingFile("model.gguf", {root / "a", root / "c", root / "b"}), root / "c/model.gguf");
  EXPECT_EQ(cliFirstExistingFile("other.gguf", {root / "a", root / "b"}), std::nullopt);
}

}  // namespace
}  // namespace zyvocr
