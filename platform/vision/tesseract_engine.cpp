/*
 * Reads text lines from grey images with Tesseract. A request is first resolved to an
 * EngineConfiguration, which is also the key under which each thread keeps its loaded engines. The
 * reading and layout functions fetch an engine by that key, set the page mode, hand over the
 * pixels and walk the results. Engines outlive these calls, so each call sets the modes it depends
 * on and clears the page when it leaves.
 */
#include "platform/vision/tesseract_engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <list>
#include <memory>
#include <system_error>

#include "platform/vision/languages.h"
#include "platform/vision/tesseract_library.h"
#include "platform/vision/vision_error.h"

namespace zyvocr::platform::vision {

namespace {

// Debian package names cannot hold underscores, so "chi_sim" becomes "tesseract-ocr-chi-sim".
std::string debianPackageFor(const std::string& trainedData) {
  std::string name = "tesseract-ocr-" + trainedData;
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

// A private file holding the user words, one a line, removed when the object dies.
class UserWordsFile {
 public:
  // The constructor does not throw when the file cannot be made or filled: path() is then empty,
  // and loadEngine goes on without the user words.
  explicit UserWordsFile(const std::vector<std::string>& words) {
    std::error_code ec;
    auto dir = std::filesystem::temp_directory_path(ec);
    if (ec) dir = "/tmp";
    std::string pattern = (dir / "zyvocr-user-words-XXXXXX").string();
    // mkstemp replaces the X's in the buffer with the name it chose, so the path can be taken only
    // after this call.
    int fd = mkstemp(pattern.data());  // creates the file exclusively, mode 0600
    if (fd < 0) return;
    path_ = pattern;
    std::string contents;
    for (const auto& word : words) {
      // A line break inside a word would split it into two entries of the file.
      if (word.empty() || word.find_first_of("\r\n") != std::string::npos) continue;
      contents += word;
      contents += '\n';
    }
    std::size_t written = 0;
    while (written < contents.size()) {
      // write may take fewer bytes than asked, so the loop goes on from the count so far; a call
      // interrupted by a signal is repeated.
      ssize_t n = write(fd, contents.data() + written, contents.size() - written);
      if (n < 0) {
        if (errno == EINTR) continue;
        break;
      }
      written += static_cast<std::size_t>(n);
    }
    close(fd);
    // A partly written file could end in a cut word, so it is removed at once and the empty path
    // marks the failure.
    if (written != contents.size()) {
      unlink(path_.c_str());
      path_.clear();
    }
  }
  ~UserWordsFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  // A copy would hold the same path, and the first of the two to die would delete the file under
  // the other.
  UserWordsFile(const UserWordsFile&) = delete;
  UserWordsFile& operator=(const UserWordsFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Holds no state, so an EnginePtr needs no library pointer of its own. unique_ptr skips the
// deleter for a null engine.
struct DeleteEngine {
  void operator()(TessBaseAPI* api) const { tesseractLibrary()->TessBaseAPIDelete(api); }
};
using EnginePtr = std::unique_ptr<TessBaseAPI, DeleteEngine>;

// The configuration is the one the engine was loaded with; engineForThisThread compares it to
// decide on reuse.
struct Engine {
  EngineConfiguration configuration;
  EnginePtr api;
};

// Two engines cover the usual mix of one page: the orientation passes (no dictionary, no user
// words) and the recognition with the user's settings.
constexpr std::size_t kEnginesPerThread = 2;

// Dictionary switches and user words go in with the initialisation because Tesseract loads its
// word lists there; setting them on a loaded engine would come too late.
EnginePtr loadEngine(const TesseractApi& tess, const EngineConfiguration& configuration) {
  std::vector<std::string> names{"debug_file"};
  std::vector<std::string> values{"/dev/null"};
  if (!configuration.languageCorrection) {
    names.insert(names.end(), {"load_system_dawg", "load_freq_dawg"});
    values.insert(values.end(), {"0", "0"});
  }
  // Lives to the end of the function, so the file exists while Tesseract initialises and is
  // removed on return or throw.
  std::unique_ptr<UserWordsFile> userWords;
  if (!configuration.customWords.empty()) {
    userWords = std::make_unique<UserWordsFile>(configuration.customWords);
    if (!userWords->path().empty()) {
      names.emplace_back("user_words_file");
      values.push_back(userWords->path());
    }
  }
  EnginePtr api(tess.TessBaseAPICreate());
  const std::string dataPath = tessdataDirectory().string();
  // Tesseract wants arrays of char pointers. They are collected only once both string lists are
  // complete, since a growing vector may move its strings and leave the pointers dangling.
  std::vector<char*> nameList;
  std::vector<char*> valueList;
  for (std::size_t i = 0; i < names.size(); ++i) {
    nameList.push_back(names[i].data());
    valueList.push_back(values[i].data());
  }
  // The null test must come first, as the initialisation uses the engine. Zero means success; on a
  // throw, api deletes the engine that failed to load.
  if (api == nullptr ||
      tess.TessBaseAPIInit4(api.get(), dataPath.c_str(), configuration.trainedData.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0,
                            nameList.data(), valueList.data(), nameList.size(), 0) != 0) {
    throw VisionError(VisionErrorCode::recognitionFailed, "Text recognition failed: the language data \"" +
                                                              configuration.trainedData + "\" could not be loaded.");
  }
  return api;
}

// The cache owns the returned engine. The pointer holds until the engine is dropped for another
// configuration or the thread ends, so it must not be kept or passed to another thread.
TessBaseAPI* engineForThisThread(const TesseractApi& tess, const EngineConfiguration& configuration) {
  thread_local std::list<Engine> engines;  // most recently used first
  auto found =
      std::find_if(engines.begin(), engines.end(), [&](const Engine& e) { return e.configuration == configuration; });
  if (found != engines.end()) {
    // Moves the entry to the front without copying. With B then A cached, asking for A gives A, B;
    // a new C then drops B and leaves C, A.
    engines.splice(engines.begin(), engines, found);
    return engines.front().api.get();
  }
  // Loaded before an old engine is dropped, so a failed load leaves the cache as it was. For a
  // moment the thread may hold one engine more than the limit.
  auto api = loadEngine(tess, configuration);
  if (engines.size() >= kEnginesPerThread) engines.pop_back();
  engines.push_front(Engine{configuration, std::move(api)});
  return engines.front().api.get();
}

// Clearing frees the page and its results but keeps the language data loaded, so a cached engine
// holds no old image. As a destructor it also runs when recognition throws.
struct ClearOnExit {
  const TesseractApi& tess;
  TessBaseAPI* api;
  ~ClearOnExit() { tess.TessBaseAPIClear(api); }
};

// Text that Tesseract allocated must go back through its own function, not through delete or free.
struct DeleteText {
  const TesseractApi* tess;
  void operator()(char* text) const { tess->TessDeleteText(text); }
};

// This thread's engine for `configuration`, with OpenMP kept to this thread. Throws VisionError
// when Tesseract cannot be loaded.
TessBaseAPI* preparedEngine(const EngineConfiguration& configuration, const TesseractApi*& tess) {
  tess = tesseractLibrary();
  if (tess == nullptr) {
    throw VisionError(VisionErrorCode::recognitionFailed, "Text recognition failed: the language data \"" +
                                                              configuration.trainedData + "\" could not be loaded.");
  }
  keepOpenMPOnThisThread(*tess);
  return engineForThisThread(*tess, configuration);
}

// Null gives an empty string, which callers skip. For example, "  Total 12 \n" becomes "Total 12";
// line breaks inside the text stay.
std::string trimmedLineText(const char* text) {
  std::string s = text == nullptr ? std::string() : std::string(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  std::size_t start = 0;
  while (start < s.size() && s[start] == ' ') ++start;
  return s.substr(start);
}

}  // namespace

// The order of the languages is kept, since Tesseract treats the first name as the main language.
// Any unknown or missing language fails the whole request.
EngineConfiguration engineConfigurationFor(const TextRecognitionRequest& request) {
  EngineConfiguration configuration;
  configuration.languageCorrection = request.usesLanguageCorrection;
  configuration.customWords = request.customWords;

  // Automatic detection replaces the request's own list even when that list is not empty.
  std::vector<std::string> codes = request.recognitionLanguages;
  // Without languages to go by, read the user's language and English.
  if (request.automaticallyDetectsLanguage || codes.empty()) codes = automaticRecognitionLanguages();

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
      // Codes may share a pack: no-NO and nb-NO both give "nor", which is loaded once.
      if (std::find(trainedData.begin(), trainedData.end(), name) == trainedData.end()) trainedData.push_back(name);
    }
  }
  // Tesseract takes several languages as one string joined by plus signs, such as "deu+eng".
  for (const auto& name : trainedData) {
    if (!configuration.trainedData.empty()) configuration.trainedData += '+';
    configuration.trainedData += name;
  }
  return configuration;
}

std::vector<RecognizedTextObservation> recognizeLines(const GreyImage& image, const EngineConfiguration& configuration,
                                                      RecognitionLevel level, float minimumTextHeight) {
  const TesseractApi* tess = nullptr;
  TessBaseAPI* api = preparedEngine(configuration, tess);
  // The fast level skips the second pass over white-on-black lines.
  tess->TessBaseAPISetVariable(api, "tessedit_do_invert", level == RecognitionLevel::fast ? "0" : "1");
  tess->TessBaseAPISetPageSegMode(api, tesseract::PSM_AUTO);
  // One byte per pixel and width bytes per row: the grey rows must be packed without padding.
  tess->TessBaseAPISetImage(api, image.pixels.data(), image.width, image.height, 1, image.width);

  // Declared before the iterator, so it is destroyed after it; the iterator points into results
  // that clearing frees.
  const ClearOnExit clearOnExit{*tess, api};

  if (tess->TessBaseAPIRecognize(api, nullptr) != 0) {
    throw VisionError(VisionErrorCode::recognitionFailed, "Text recognition failed on this image.");
  }

  std::vector<RecognizedTextObservation> lines;
  struct DeleteIterator {
    const TesseractApi* tess;
    void operator()(TessResultIterator* it) const { tess->TessResultIteratorDelete(it); }
  };
  // No iterator means there are no results to walk, which gives an empty list and not an error.
  std::unique_ptr<TessResultIterator, DeleteIterator> it(tess->TessBaseAPIGetIterator(api), DeleteIterator{tess});
  if (!it) return lines;
  // This is the same iterator seen as its base, not a second object: it moves on with it and must
  // not be deleted separately.
  const TessPageIterator* page = tess->TessResultIteratorGetPageIterator(it.get());
  const double W = image.width;
  const double H = image.height;
  do {
    // A position without a line (an empty block) has no box.
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    // Here continue jumps to the loop condition, so the iterator still advances.
    if (!tess->TessPageIteratorBoundingBox(page, tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) continue;
    std::unique_ptr<char, DeleteText> raw(tess->TessResultIteratorGetUTF8Text(it.get(), tesseract::RIL_TEXTLINE), DeleteText{tess});
    std::string text = trimmedLineText(raw.get());
    if (text.empty()) continue;
    RecognizedTextObservation line;
    // Tesseract measures from the top, the observation from the bottom. In an image 1000 pixels
    // high, top 100 and bottom 150 give a y of 0.85 and a height of 0.05.
    line.boundingBox = {left / W, 1.0 - bottom / H, (right - left) / W, (bottom - top) / H};
    // The minimum is a fraction of the image height: 0.03 drops lines lower than 30 pixels in
    // 1000.
    if (line.boundingBox.height < static_cast<double>(minimumTextHeight)) continue;
    // Tesseract's scale runs to 100, so 87 becomes 0.87.
    const float confidence =
        std::clamp(tess->TessResultIteratorConfidence(it.get(), tesseract::RIL_TEXTLINE) / 100.0f, 0.0f, 1.0f);
    line.candidates.push_back({std::move(text), confidence});
    lines.push_back(std::move(line));
  } while (tess->TessResultIteratorNext(it.get(), tesseract::RIL_TEXTLINE) != 0);
  return lines;
}

// Finds line boxes without recognising any text. A later recognizeLineSample on the same thread
// with an equal configuration can reuse this engine.
std::vector<LayoutLine> layoutLines(const GreyImage& image, const EngineConfiguration& configuration) {
  const TesseractApi* tess = nullptr;
  TessBaseAPI* api = preparedEngine(configuration, tess);
  tess->TessBaseAPISetPageSegMode(api, tesseract::PSM_AUTO);
  tess->TessBaseAPISetImage(api, image.pixels.data(), image.width, image.height, 1, image.width);
  const ClearOnExit clearOnExit{*tess, api};
  struct DeleteIterator {
    const TesseractApi* tess;
    void operator()(TessPageIterator* it) const { tess->TessPageIteratorDelete(it); }
  };
  std::vector<LayoutLine> lines;
  // A null result means no layout was found, and the list stays empty.
  std::unique_ptr<TessPageIterator, DeleteIterator> it(tess->TessBaseAPIAnalyseLayout(api), DeleteIterator{tess});
  if (!it) return lines;
  do {
    // A position without a line (an empty block) has no box.
    LayoutLine line;
    if (!tess->TessPageIteratorBoundingBox(it.get(), tesseract::RIL_TEXTLINE, &line.left, &line.top, &line.right,
                                           &line.bottom)) {
      continue;
    }
    // Boxes without area hold nothing to read and would waste a place in the sample.
    if (line.right <= line.left || line.bottom <= line.top) continue;
    lines.push_back(line);
  } while (tess->TessPageIteratorNext(it.get(), tesseract::RIL_TEXTLINE) != 0);
  return lines;
}

// Sets the image once and then reads box by box, so the cost follows the number of lines given.
// Results keep the order of the input, less the lines skipped on the way.
std::vector<RecognizedTextObservation> recognizeLineSample(const GreyImage& image, const std::vector<LayoutLine>& lines,
                                                           const EngineConfiguration& configuration,
                                                           float minimumTextHeight) {
  const TesseractApi* tess = nullptr;
  TessBaseAPI* api = preparedEngine(configuration, tess);
  // The variable stays on the cached engine, so it is set on each call: recognizeLines may have
  // left it at "1".
  tess->TessBaseAPISetVariable(api, "tessedit_do_invert", "0");
  // Each box already holds one line: reading it as a raw line skips every layout step.
  tess->TessBaseAPISetPageSegMode(api, tesseract::PSM_RAW_LINE);
  tess->TessBaseAPISetImage(api, image.pixels.data(), image.width, image.height, 1, image.width);
  const ClearOnExit clearOnExit{*tess, api};
  const double W = image.width;
  const double H = image.height;
  std::vector<RecognizedTextObservation> out;
  for (const LayoutLine& line : lines) {
    // The right and bottom edges are clamped from left and top up, which keeps the bounds in the
    // order std::clamp requires. A box from 1200 to 1300 in an image 1000 wide shrinks to 1000 to
    // 1000 and is skipped.
    const int left = std::clamp(line.left, 0, image.width);
    const int top = std::clamp(line.top, 0, image.height);
    const int right = std::clamp(line.right, left, image.width);
    const int bottom = std::clamp(line.bottom, top, image.height);
    if (right <= left || bottom <= top) continue;
    RecognizedTextObservation observation;
    observation.boundingBox = {left / W, 1.0 - bottom / H, (right - left) / W, (bottom - top) / H};
    if (observation.boundingBox.height < static_cast<double>(minimumTextHeight)) continue;
    // Must follow TessBaseAPISetImage, which resets the area to the whole image. Each new
    // rectangle also discards the previous line's results.
    tess->TessBaseAPISetRectangle(api, left, top, right - left, bottom - top);
    // One failed line fails the whole call, and the lines read before it are dropped.
    if (tess->TessBaseAPIRecognize(api, nullptr) != 0) {
      throw VisionError(VisionErrorCode::recognitionFailed, "Text recognition failed on this image.");
    }
    std::unique_ptr<char, DeleteText> raw(tess->TessBaseAPIGetUTF8Text(api), DeleteText{tess});
    std::string text = trimmedLineText(raw.get());
    // A line read as several (a box that held two rows) is still one observation.
    std::replace(text.begin(), text.end(), '\n', ' ');
    if (text.empty()) continue;
    // The mean covers all the text in the current rectangle, which here is this one line.
    const float confidence = std::clamp(static_cast<float>(tess->TessBaseAPIMeanTextConf(api)) / 100.0f, 0.0f, 1.0f);
    observation.candidates.push_back({std::move(text), confidence});
    out.push_back(std::move(observation));
  }
  return out;
}

}  // namespace zyvocr::platform::vision
