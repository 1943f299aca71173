#include "platform/vision/tesseract_engine.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <list>
#include <memory>
#include <system_error>

#include "platform/vision/languages.h"
#include "platform/vision/vision_error.h"

namespace zyvocr::platform::vision {

namespace {

// Each worker thread runs its own engine, so Tesseract's own OpenMP threads would only compete
// with the other workers. The environment switch (OMP_THREAD_LIMIT) is read once when the OpenMP
// runtime loads, which is before any code of ours runs; the runtime's API is per thread, so it is
// set on the thread that is about to recognise. The runtime is looked up rather than linked: it is
// whatever Tesseract itself was built with, if anything.
void keepOpenMPOnThisThread() {
  using SetInt = void (*)(int);
  static const auto setMaxActiveLevels = reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
  static const auto setNumThreads = reinterpret_cast<SetInt>(dlsym(RTLD_DEFAULT, "omp_set_num_threads"));
  if (setMaxActiveLevels != nullptr) setMaxActiveLevels(0);
  if (setNumThreads != nullptr) setNumThreads(1);
}

std::string debianPackageFor(const std::string& trainedData) {
  std::string name = "tesseract-ocr-" + trainedData;
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

// A private file holding the user words, one a line, removed when the object dies.
class UserWordsFile {
 public:
  explicit UserWordsFile(const std::vector<std::string>& words) {
    std::error_code ec;
    auto dir = std::filesystem::temp_directory_path(ec);
    if (ec) dir = "/tmp";
    std::string pattern = (dir / "zyvocr-user-words-XXXXXX").string();
    int fd = mkstemp(pattern.data());  // creates the file exclusively, mode 0600
    if (fd < 0) return;
    path_ = pattern;
    std::string contents;
    for (const auto& word : words) {
      if (word.empty() || word.find_first_of("\r\n") != std::string::npos) continue;
      contents += word;
      contents += '\n';
    }
    std::size_t written = 0;
    while (written < contents.size()) {
      ssize_t n = write(fd, contents.data() + written, contents.size() - written);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      written += static_cast<std::size_t>(n);
    }
    close(fd);
    if (written != contents.size()) {
      unlink(path_.c_str());
      path_.clear();
    }
  }
  ~UserWordsFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  UserWordsFile(const UserWordsFile&) = delete;
  UserWordsFile& operator=(const UserWordsFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct Engine {
  EngineConfiguration configuration;
  std::unique_ptr<tesseract::TessBaseAPI> api;
};

// Two engines cover the usual mix of one page: the orientation passes (no dictionary, no user
// words) and the recognition with the user's settings.
constexpr std::size_t kEnginesPerThread = 2;

std::unique_ptr<tesseract::TessBaseAPI> loadEngine(const EngineConfiguration& configuration) {
  std::vector<std::string> names{"debug_file"};
  std::vector<std::string> values{"/dev/null"};
  if (!configuration.languageCorrection) {
    names.insert(names.end(), {"load_system_dawg", "load_freq_dawg"});
    values.insert(values.end(), {"0", "0"});
  }
  std::unique_ptr<UserWordsFile> userWords;
  if (!configuration.customWords.empty()) {
    userWords = std::make_unique<UserWordsFile>(configuration.customWords);
    if (!userWords->path().empty()) {
      names.emplace_back("user_words_file");
      values.push_back(userWords->path());
    }
  }
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  const std::string dataPath = tessdataDirectory().string();
  if (api->Init(dataPath.c_str(), configuration.trainedData.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names,
                &values, false) != 0) {
    throw VisionError(VisionErrorCode::recognitionFailed, "Text recognition failed: the language data \"" +
                                                              configuration.trainedData + "\" could not be loaded.");
  }
  return api;
}

tesseract::TessBaseAPI& engineForThisThread(const EngineConfiguration& configuration) {
  thread_local std::list<Engine> engines;  // most recently used first
  auto found =
      std::find_if(engines.begin(), engines.end(), [&](const Engine& e) { return e.configuration == configuration; });
  if (found != engines.end()) {
    engines.splice(engines.begin(), engines, found);
    return *engines.front().api;
  }
  auto api = loadEngine(configuration);
  if (engines.size() >= kEnginesPerThread) engines.pop_back();
  engines.push_front(Engine{configuration, std::move(api)});
  return *engines.front().api;
}

std::string trimmedLineText(const char* text) {
  std::string s = text == nullptr ? std::string() : std::string(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  std::size_t start = 0;
  while (start < s.size() && s[start] == ' ') ++start;
  return s.substr(start);
}

}  // namespace

EngineConfiguration engineConfigurationFor(const TextRecognitionRequest& request) {
  EngineConfiguration configuration;
  configuration.languageCorrection = request.usesLanguageCorrection;
  configuration.customWords = request.customWords;

  std::vector<std::string> codes = request.recognitionLanguages;
  // Without languages to go by, read English: one model keeps every page's cost predictable.
  if (request.automaticallyDetectsLanguage || codes.empty()) codes = {"en-US"};

  const auto directory = tessdataDirectory();
  std::vector<std::string> trainedData;
  for (const auto& code : codes) {
    const auto names = trainedDataForLanguage(code);
    if (names.empty()) {
      throw VisionError(VisionErrorCode::unsupportedLanguage,
                        "Text recognition does not support the language \"" + code + "\".");
    }
    for (const auto& name : names) {
      std::error_code ec;
      if (!std::filesystem::is_regular_file(directory / (name + ".traineddata"), ec)) {
        throw VisionError(VisionErrorCode::languageDataMissing, "The language data for \"" + code +
                                                                    "\" is not installed. Install the package " +
                                                                    debianPackageFor(name) + " and try again.");
      }
      if (std::find(trainedData.begin(), trainedData.end(), name) == trainedData.end()) trainedData.push_back(name);
    }
  }
  for (const auto& name : trainedData) {
    if (!configuration.trainedData.empty()) configuration.trainedData += '+';
    configuration.trainedData += name;
  }
  return configuration;
}

std::vector<RecognizedTextObservation> recognizeLines(const GreyImage& image, const EngineConfiguration& configuration,
                                                      RecognitionLevel level, float minimumTextHeight) {
  keepOpenMPOnThisThread();
  tesseract::TessBaseAPI& api = engineForThisThread(configuration);
  // The fast level skips the second pass over white-on-black lines.
  api.SetVariable("tessedit_do_invert", level == RecognitionLevel::fast ? "0" : "1");
  api.SetPageSegMode(tesseract::PSM_AUTO);
  api.SetImage(image.pixels.data(), image.width, image.height, 1, image.width);

  struct ClearOnExit {
    tesseract::TessBaseAPI& api;
    ~ClearOnExit() { api.Clear(); }
  } clearOnExit{api};

  if (api.Recognize(nullptr) != 0) {
    throw VisionError(VisionErrorCode::recognitionFailed, "Text recognition failed on this image.");
  }

  std::vector<RecognizedTextObservation> lines;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return lines;
  const double W = image.width;
  const double H = image.height;
  do {
    if (it->Empty(tesseract::RIL_TEXTLINE)) continue;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    if (!it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) continue;
    std::unique_ptr<char[]> raw(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
    std::string text = trimmedLineText(raw.get());
    if (text.empty()) continue;
    RecognizedTextObservation line;
    line.boundingBox = {left / W, 1.0 - bottom / H, (right - left) / W, (bottom - top) / H};
    if (line.boundingBox.height < static_cast<double>(minimumTextHeight)) continue;
    const float confidence = std::clamp(it->Confidence(tesseract::RIL_TEXTLINE) / 100.0f, 0.0f, 1.0f);
    line.candidates.push_back({std::move(text), confidence});
    lines.push_back(std::move(line));
  } while (it->Next(tesseract::RIL_TEXTLINE));
  return lines;
}

}  // namespace zyvocr::platform::vision
