// The Tesseract engine end to end: real recognition with Debian's language data, the data
// directory in use, and missing language files fetched from a local server.
#include "quorrel/ocr/tesseract/tesseract_ocr_engine.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/vision/languages.h"
#include "platform/vision/tests/test_images.h"
#include "tests/support/fixtures.h"
#include "tests/support/scoped_env.h"
#include "tests/support/testdata.h"

namespace quorrel::ocr::tesseract {
namespace {

namespace fs = std::filesystem;
using zyvocr::platform::vision::systemTessdataDirectory;
using zyvocr::platform::vision::testing::loadGrey;
using zyvocr::platform::vision::testing::OwnedGrey;
using zyvocr::testing::errorOf;
using zyvocr::testing::ScopedEnv;
using zyvocr::testing::ScratchDir;
using zyvocr::testing::testData;

// Runs the engine on greyscale pages and checks the words, the data directory it picks and the
// files it fetches. The recognition tests use the system's language data and compare the words
// with a known text. The download tests pair a scratch folder with a TraineddataSource that points
// at a local TraineddataServer, then check the page's outcome, the number of requests and what is
// left in the folder. Small helpers turn texts, results and folders into lists of strings, so one
// comparison covers content, count and order.
std::vector<std::string> wordsOf(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// Keeps the order of the results, so comparing the list also checks the reading order.
std::vector<std::string> textsOf(const std::vector<OcrResult>& results) {
  std::vector<std::string> texts;
  for (const auto& result : results) texts.push_back(result.text);
  return texts;
}

std::vector<OcrResult> recognizeGrey(const TesseractOcrEngine& engine, const OwnedGrey& grey, const std::string& language,
                                     float dpi) {
  return engine.recognize(grey.pixels, static_cast<std::uint32_t>(grey.width), static_cast<std::uint32_t>(grey.height),
                          {language, dpi});
}

// Every entry of a folder, hidden ones included, so leftovers of a failed download show.
std::vector<std::string> entriesOf(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(fs::relative(entry.path(), folder).string());
  }
  // Directory iteration has no specified order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  return names;
}

const OwnedGrey& phototest() {
  // Loaded on first use and then shared by the tests, which only read it.
  static const OwnedGrey grey = loadGrey(testData("tesseract/phototest.tif"));
  return grey;
}

// A page with nothing on it: recognition finds no word but still loads every language file.
const OwnedGrey& blankPage() {
  // Eight threads may ask for this page at once; the language guarantees that a local static is
  // initialised only once. Every pixel is 255, which is white.
  static const OwnedGrey grey{64, 32, std::vector<std::uint8_t>(64 * 32, 255)};
  return grey;
}

TEST(TesseractRecognition, PhototestReadsItsWordsInOrderWithSoundBoxes) {
  const TesseractOcrEngine engine(systemTessdataDirectory().string());
  const auto results = recognizeGrey(engine, phototest(), "eng", 200.0f);
  // Comparing whole lists means that a missing, extra or misplaced word fails the test, not just a
  // misread one.
  EXPECT_EQ(textsOf(results), wordsOf(zyvocr::testing::readFile(testData("tesseract/phototest.txt"))));
  for (const auto& word : results) {
    SCOPED_TRACE(word.text);
    EXPECT_LE(0.0f, word.bbox[0]);
    EXPECT_LE(word.bbox[0], word.bbox[2]);
    EXPECT_LE(word.bbox[2], static_cast<float>(phototest().width));
    EXPECT_LE(0.0f, word.bbox[1]);
    EXPECT_LE(word.bbox[1], word.bbox[3]);
    EXPECT_LE(word.bbox[3], static_cast<float>(phototest().height));
    // Confidence is a fraction here: a percentage such as 95 would break the upper bound.
    EXPECT_GT(word.confidence, 0.3f);
    EXPECT_LE(word.confidence, 1.0f);
    // An upright page gives plain boxes; outlines appear only for pages that were read turned.
    EXPECT_FALSE(word.polygon.has_value());
  }
}

TEST(TesseractRecognition, SidewaysPagesAreReadUprightWithOutlinesAlongTheText) {
  const TesseractOcrEngine engine(systemTessdataDirectory().string());
  const std::vector<std::string> expected = wordsOf(zyvocr::testing::readFile(testData("tesseract/phototest.txt")));
  // The page turned a quarter anticlockwise (its lines run upwards) and clockwise (downwards).
  for (const auto& [file, topEdgeUp] : {std::pair{"tesseract/phototest-rotated-L.png", true},
                                        std::pair{"tesseract/phototest-rotated-R.png", false}}) {
    SCOPED_TRACE(file);
    const OwnedGrey grey = loadGrey(testData(file));
    const auto results = recognizeGrey(engine, grey, "eng", 200.0f);
    std::size_t found = 0;
    for (const std::string& word : expected) {
      for (const auto& result : results) if (result.text == word) ++found;
    }
    // Four fifths of the words are enough, in any order. The multiplication has to come first,
    // because 8 / 10 in integers is 0 and the bound would vanish; for 50 words it is 40.
    EXPECT_GE(found, expected.size() * 8 / 10) << found << " of " << expected.size();
    for (const auto& word : results) {
      // Stops the test before an empty outline is dereferenced below.
      ASSERT_TRUE(word.polygon) << word.text;
      const auto& p = *word.polygon;
      // The top edge runs up (or down) the raster as sent, along the sideways line.
      EXPECT_FLOAT_EQ(p[0][0], p[1][0]) << word.text;
      // Points 0 and 1 are the ends of the top edge, in reading direction. Raster y grows
      // downwards, so an edge from y 190 to y 150 runs up.
      EXPECT_EQ(p[1][1] < p[0][1], topEdgeUp) << word.text;
      EXPECT_LE(0.0f, word.bbox[0]);
      // The limits are those of the raster as sent, so a box left in the turned raster's
      // coordinates can fall outside them.
      EXPECT_LE(word.bbox[2], static_cast<float>(grey.width));
      EXPECT_LE(word.bbox[3], static_cast<float>(grey.height));
    }
  }
}

TEST(TesseractRecognition, GermanNeedsTheGermanModel) {
  const OwnedGrey eurotext = loadGrey(testData("tesseract/eurotext.tif"));
  const TesseractOcrEngine engine(systemTessdataDirectory().string());
  const auto contains = [](const std::vector<OcrResult>& results, const std::string& text) {
    // The whole word must match; one with punctuation still attached does not count.
    return std::any_of(results.begin(), results.end(), [&](const OcrResult& r) { return r.text == text; });
  };
  EXPECT_TRUE(contains(recognizeGrey(engine, eurotext, "en+de", 300.0f), "über"));
  // The same picture with English alone shows that the German model, not the image, makes the
  // difference.
  EXPECT_FALSE(contains(recognizeGrey(engine, eurotext, "eng", 300.0f), "über"));
}

// The engine reads the environment on every call, so a changed TESSDATA_PREFIX or HOME applies to
// the next page; an empty prefix means the current directory, not Tesseract's own default.
TEST(TesseractRecognition, DataDirectoryFromPrefixOrHome) {
  // With no directory given, the engine has to find one through the environment.
  const TesseractOcrEngine engine(std::nullopt);
  const fs::path systemEng = systemTessdataDirectory() / "eng.traineddata";
  {
    const ScratchDir cwd;
    fs::create_symlink(systemEng, cwd / "eng.traineddata");
    const fs::path previous = fs::current_path();
    // The current directory belongs to the whole process, so it is changed only around the call.
    fs::current_path(cwd.path());
    const ScopedEnv env({{"TESSDATA_PREFIX", std::string()}});
    std::vector<OcrResult> results;
    // Swallowing an exception here lets the next line run, which puts the old directory back.
    EXPECT_NO_THROW(results = recognizeGrey(engine, phototest(), "eng", 200.0f));
    // This comes before the ASSERT, which would leave the test early with the process still inside
    // a folder about to be deleted.
    fs::current_path(previous);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.front().text, "This");
  }
  {
    // The user's folder starts empty: the system's language pack is linked in, nothing fetched.
    const ScratchDir home;
    // The expected path lies under HOME, so values of the other two variables from the caller's
    // environment must not take part.
    const ScopedEnv env({{"TESSDATA_PREFIX", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}, {"HOME", home.path().string()}});
    // The short code "en" ends up at the file named for "eng".
    const auto results = recognizeGrey(engine, phototest(), "en", 200.0f);
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.front().text, "This");
    const fs::path installed = home / ".local/share/quorrel/tessdata/eng.traineddata";
    // is_symlink looks at the entry itself, so a copy of the language pack would fail here.
    EXPECT_TRUE(fs::is_symlink(installed));
    EXPECT_EQ(fs::read_symlink(installed), systemEng);
  }
}

// A damaged file is left alone (it is the user's) and fails the page; Tesseract's own complaint
// stays off standard error, which belongs to the caller.
TEST(TesseractRecognition, ADamagedLanguageFileFailsQuietly) {
  const ScratchDir data;
  zyvocr::testing::writeFile(data / "eng.traineddata", "not a model");
  // The file exists and is not empty, so no fetch is due. An attempt at one would be made against
  // the loopback address and could surface as a download error instead of the message expected
  // below.
  const TesseractOcrEngine engine(data.path().string(), TraineddataSource{"http://127.0.0.1:9", {}, std::nullopt});
  ::testing::internal::CaptureStderr();
  // errorOf hands back the message, so the exception does not leave the test while standard error
  // is still captured. The capture works on the file descriptor and therefore also sees what the
  // C++ library prints itself.
  const std::string error = errorOf([&] { recognizeGrey(engine, blankPage(), "eng", 150.0f); });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(error, "Tesseract failed to initialise with the languages \"eng\" in " + data.path().string());
  EXPECT_EQ(zyvocr::testing::readFile(data / "eng.traineddata"), "not a model");
}

// A local stand-in for the trained-data repository. Each first path segment picks a behaviour;
// the rest names the file.
class TraineddataServer {
 public:
  // The model is read and the handler registered before the listening thread starts, so no request
  // can meet a half-built server. Binding happens here rather than in the thread, which fixes the
  // port before address() can be called. The final wait returns only once the server is running.
  TraineddataServer() {
    eng_ = zyvocr::testing::readFile(systemTessdataDirectory() / "eng.traineddata");
    server_.Get(R"(/(\w+)/(.+))", [this](const httplib::Request& request, httplib::Response& response) {
      serve(request.matches[1], request.matches[2], response);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The order matters: a stalled answer is released first, or the shutdown could wait out its ten
  // seconds. Then the server stops, which ends the listening thread, and only then can that thread
  // be joined.
  ~TraineddataServer() {
    release();
    server_.stop();
    thread_.join();
  }
  // The handler and the thread hold this object's address, so a copy would not be a working
  // server.
  TraineddataServer(const TraineddataServer&) = delete;
  TraineddataServer& operator=(const TraineddataServer&) = delete;

  std::string address(const std::string& behaviour) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + behaviour;
  }
  int requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
  }
  // Lets a stalled answer end.
  void release() {
    // The flag changes under the mutex, so a stalled answer cannot miss the signal between testing
    // the flag and going to sleep. It is never reset: later stalled answers end at once.
    const std::lock_guard lock(mutex_);
    released_ = true;
    releasedChanged_.notify_all();
  }

 private:
  // Runs on the server's own threads. The request is counted before a behaviour is picked, so
  // refusals count too, and the lock is dropped before the answer is prepared.
  void serve(const std::string& behaviour, const std::string& file, httplib::Response& response) {
    {
      const std::lock_guard lock(mutex_);
      ++requests_;
    }
    if (behaviour == "html") {
      response.set_content("<!DOCTYPE html><html><body>Sign in to continue</body></html>", "text/html");
    } else if (behaviour == "ok" && file == "eng.traineddata") {
      // The whole content is set at once, so its size is announced ahead of it.
      response.set_content(eng_, "application/octet-stream");
    } else if (behaviour == "chunked" && file == "eng.traineddata") {
      // No size is announced here. The library calls this function repeatedly with the number of
      // bytes already sent: a file of 100000 bytes goes out as 65536, then 34464, and the next
      // call ends the answer.
      response.set_chunked_content_provider("application/octet-stream", [this](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= eng_.size()) {
          sink.done();
          return true;
        }
        return sink.write(eng_.data() + offset, std::min<std::size_t>(65536, eng_.size() - offset));
      });
    } else if (behaviour == "stall") {
      // The answer starts, then no byte follows.
      response.set_chunked_content_provider("application/octet-stream", [this](std::size_t, httplib::DataSink&) {
        std::unique_lock lock(mutex_);
        // The condition covers a release that came before the wait as well as spurious wake-ups.
        // Ten seconds is the upper bound if nobody calls release.
        releasedChanged_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
        // Returning false breaks the answer off instead of completing it.
        return false;
      });
    } else {
      response.status = 404;
      response.set_content("missing", "text/plain");
    }
  }

  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  // Filled by the constructor before the listening thread starts and only read afterwards, so it
  // needs no lock.
  std::string eng_;
  // Guards requests_ and released_, which the test and the server's threads both touch; mutable so
  // that requests() can stay const.
  mutable std::mutex mutex_;
  std::condition_variable releasedChanged_;
  int requests_ = 0;
  bool released_ = false;
};

TraineddataSource sourceAt(const std::string& address) {
  TraineddataSource source;
  source.base_address = address;
  // With no system directory there is no installed language pack to link in, which leaves the
  // server as the only source.
  source.system_directory = std::nullopt;
  return source;
}

TEST(TesseractDownload, AMissingFileIsFetchedOnceAndUsed) {
  TraineddataServer server;
  const ScratchDir data;
  const TesseractOcrEngine engine(data.path().string(), sourceAt(server.address("ok")));
  const auto results = recognizeGrey(engine, phototest(), "eng", 200.0f);
  ASSERT_FALSE(results.empty());
  EXPECT_EQ(results.front().text, "This");
  EXPECT_EQ(server.requests(), 1);
  // The list covers hidden entries, so a temporary file left beside the finished one would fail
  // here.
  EXPECT_EQ(entriesOf(data.path()), std::vector<std::string>{"eng.traineddata"});
  EXPECT_EQ(fs::file_size(data / "eng.traineddata"), fs::file_size(systemTessdataDirectory() / "eng.traineddata"));

  EXPECT_NO_THROW(recognizeGrey(engine, blankPage(), "eng", 200.0f));
  // The second page finds the file on disk, so the count has not moved.
  EXPECT_EQ(server.requests(), 1);
}

// An empty file is what an interrupted write leaves; trusting it would break the language for good.
TEST(TesseractDownload, AnEmptyFileCountsAsMissing) {
  TraineddataServer server;
  const ScratchDir data;
  zyvocr::testing::writeFile(data / "eng.traineddata", "");
  const TesseractOcrEngine engine(data.path().string(), sourceAt(server.address("chunked")));
  EXPECT_NO_THROW(recognizeGrey(engine, blankPage(), "eng", 150.0f));
  EXPECT_EQ(server.requests(), 1);
  EXPECT_GT(fs::file_size(data / "eng.traineddata"), 0u);
}

TEST(TesseractDownload, PagesMissingTheSameFileShareOneRequest) {
  TraineddataServer server;
  const ScratchDir data;
  const TesseractOcrEngine engine(data.path().string(), sourceAt(server.address("ok")));
  // Several page threads add to it at the same time.
  std::atomic<int> successes = 0;
  std::vector<std::thread> pages;
  for (int i = 0; i < 8; ++i) {
    pages.emplace_back([&] {
      // An exception that escaped a thread would end the whole test program, so it is turned into
      // a failure here.
      try {
        recognizeGrey(engine, blankPage(), "eng", 150.0f);
        ++successes;
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    });
  }
  // All pages must be finished before the counts are read and before the engine and server they
  // use are destroyed.
  for (auto& page : pages) page.join();
  EXPECT_EQ(successes, 8);
  EXPECT_EQ(server.requests(), 1);
  EXPECT_EQ(entriesOf(data.path()), std::vector<std::string>{"eng.traineddata"});
}

// Nothing but a file Tesseract can load is ever installed, and a failed fetch leaves no trace.
TEST(TesseractDownload, FailedFetchesInstallNothing) {
  TraineddataServer server;
  struct Case {
    std::string behaviour;
    std::string language;
    std::uint64_t maxBytes;
    std::string reason;
  };
  // 256u << 20 is 268435456 bytes, which keeps the size limit out of the first two cases so that
  // their own reasons show.
  const std::vector<Case> cases{
      {"ok", "xyz", 256u << 20, "HTTP 404 Not Found"},
      {"html", "eng", 256u << 20, "the file received is not Tesseract language data"},
      {"ok", "eng", 100000, "the file is larger than 100000 bytes"},       // size announced
      {"chunked", "eng", 100000, "the file is larger than 100000 bytes"},  // size found while reading
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behaviour + " " + c.language);
    // A new folder for each case, so that no file from an earlier one can satisfy or spoil it.
    const ScratchDir data;
    TraineddataSource source = sourceAt(server.address(c.behaviour));
    source.limits.max_bytes = c.maxBytes;
    const TesseractOcrEngine engine(data.path().string(), source);
    const std::string code = c.language;
    // The message names the code and the full address: the base address, a slash, then the code
    // with its extension.
    EXPECT_EQ(errorOf([&] { recognizeGrey(engine, blankPage(), c.language, 150.0f); }),
              "failed to download tessdata for language \"" + code + "\" from " + server.address(c.behaviour) + "/" +
                  code + ".traineddata: " + c.reason);
    EXPECT_EQ(entriesOf(data.path()), std::vector<std::string>{});
  }
}

TEST(TesseractDownload, AStalledServerTimesOut) {
  TraineddataServer server;
  const ScratchDir data;
  TraineddataSource source = sourceAt(server.address("stall"));
  // Far shorter than the ten seconds the server holds its answer, so the engine gives up first.
  source.limits.stall_timeout = std::chrono::seconds(1);
  const TesseractOcrEngine engine(data.path().string(), source);
  const std::string error = errorOf([&] { recognizeGrey(engine, blankPage(), "eng", 150.0f); });
  server.release();
  // Only the start is compared; the detail after "timed out: " is left open.
  EXPECT_TRUE(error.starts_with("failed to download tessdata for language \"eng\" from " + server.address("stall") +
                                "/eng.traineddata: timed out: "))
      << error;
  EXPECT_EQ(entriesOf(data.path()), std::vector<std::string>{});
}

TEST(TesseractDownload, AForeignCodeFailsBeforeAnyRequest) {
  TraineddataServer server;
  const ScratchDir data;
  // The data directory is a subfolder that does not exist yet, so the last check can show that not
  // even the folder was created.
  const TesseractOcrEngine engine((data / "tessdata").string(), sourceAt(server.address("ok")));
  // "eng" is valid and missing, yet nothing is requested: the codes are checked before the first
  // fetch. Joined to the folder's path, "../x" would lead out of it.
  EXPECT_EQ(errorOf([&] { recognizeGrey(engine, blankPage(), "eng+../x", 150.0f); }),
            "invalid OCR language code \"../x\": a code is made of letters, digits and underscores, optionally after "
            "\"script/\"");
  EXPECT_EQ(server.requests(), 0);
  EXPECT_FALSE(fs::exists(data / "tessdata"));
}

}  // namespace
}  // namespace quorrel::ocr::tesseract
