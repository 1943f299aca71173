#include "quorrel/ocr/tesseract/tesseract_ocr_engine.h"

#include <filesystem>
#include <memory>
#include <utility>

#include "quorrel/ocr/ocr_failure.h"
#include "quorrel/ocr/tesseract/data_directory.h"
#include "quorrel/ocr/tesseract/language_codes.h"
#include "quorrel/ocr/tesseract/raster_layout.h"
#include "quorrel/ocr/tesseract/sideways.h"
#include "quorrel/ocr/tesseract/tesseract_instance.h"
#include "quorrel/ocr/tesseract/word_reader.h"

namespace quorrel::ocr::tesseract {

namespace {

using zyvocr::platform::vision::TesseractApi;

// Below this Tesseract's orientation guess is no better than chance.
constexpr float kOrientationConfidence = 2.0f;

[[noreturn]] void failStep(const std::string& step) {
  throw ocr_failure("Tesseract failed to " + step);
}

// Tesseract's result iterator at word level.
class TesseractWordCursor final : public WordCursor {
 public:
  TesseractWordCursor(const TesseractApi& api, TessResultIterator* iterator) : api_(api), iterator_(iterator) {}
  ~TesseractWordCursor() override { api_.TessResultIteratorDelete(iterator_); }
  TesseractWordCursor(const TesseractWordCursor&) = delete;
  TesseractWordCursor& operator=(const TesseractWordCursor&) = delete;

  std::optional<std::string> text() override {
    char* raw = api_.TessResultIteratorGetUTF8Text(iterator_, ::tesseract::RIL_WORD);
    if (raw == nullptr) return std::nullopt;
    std::string text(raw);
    api_.TessDeleteText(raw);
    return text;
  }
  std::optional<std::array<int, 4>> box() override {
    std::array<int, 4> box{};
    const TessPageIterator* page = api_.TessResultIteratorGetPageIterator(iterator_);
    if (api_.TessPageIteratorBoundingBox(page, ::tesseract::RIL_WORD, &box[0], &box[1], &box[2], &box[3]) == 0) {
      return std::nullopt;
    }
    return box;
  }
  std::optional<float> confidence() override {
    return api_.TessResultIteratorConfidence(iterator_, ::tesseract::RIL_WORD);
  }
  bool next() override { return api_.TessResultIteratorNext(iterator_, ::tesseract::RIL_WORD) != 0; }

 private:
  const TesseractApi& api_;
  TessResultIterator* iterator_;
};

// The resolution Tesseract is told. Tesseract sizes its layout analysis (column gutters, rules,
// noise) in inches, expecting body text of ordinary size. A scan's density is no measure of that,
// as a scan may be placed on a page of any size: on small-dense-scan.pdf, a magazine page placed
// at 1000 ppi, the stated resolution reads a third of its words, where Tesseract's own estimate
// from the height of the text lines (made when the resolution is unknown, 0) reads nearly all.
int told_resolution(const OcrOptions& options) { return options.scan ? 0 : source_resolution(options.dpi); }

// Tesseract's words on `pixels`, read by an initialised instance.
std::vector<OcrResult> readPage(const TesseractInstance& instance, std::span<const std::uint8_t> pixels,
                                const RasterLayout& layout, const OcrOptions& options) {
  const TesseractApi& api = instance.api();
  api.TessBaseAPISetImage(instance.handle(), pixels.data(), layout.width, layout.height, layout.bytes_per_pixel,
                          layout.bytes_per_line);
  api.TessBaseAPISetSourceResolution(instance.handle(), told_resolution(options));
  if (api.TessBaseAPIRecognize(instance.handle(), nullptr) != 0) failStep("recognise the image");
  TessResultIterator* iterator = api.TessBaseAPIGetIterator(instance.handle());
  if (iterator == nullptr) failStep("give the recognised words");
  TesseractWordCursor cursor(api, iterator);
  return read_words(cursor);
}

// Tesseract's orientation detection: the clockwise turn (90, 180 or 270) that sets the page
// upright, or 0 when it is upright, cannot tell, or has no orientation data.
int uprightTurn(const std::filesystem::path& directory, const TraineddataSource& source,
                std::span<const std::uint8_t> pixels, const RasterLayout& layout, const OcrOptions& options) {
  try {
    ensure_traineddata(directory, "osd", source);
    TesseractInstance osd;
    if (!osd.init(directory, "osd")) return 0;
    const TesseractApi& api = osd.api();
    api.TessBaseAPISetImage(osd.handle(), pixels.data(), layout.width, layout.height, layout.bytes_per_pixel,
                            layout.bytes_per_line);
    api.TessBaseAPISetSourceResolution(osd.handle(), told_resolution(options));
    int orientation = 0;
    float confidence = 0;
    const char* script = nullptr;
    float scriptConfidence = 0;
    if (api.TessBaseAPIDetectOrientationScript(osd.handle(), &orientation, &confidence, &script, &scriptConfidence) == 0 ||
        !(confidence >= kOrientationConfidence)) {
      return 0;
    }
    // Tesseract names how far the page lies turned anticlockwise.
    return (360 - orientation % 360) % 360;
  } catch (const std::exception&) {
    // Without orientation data the page is read as it lies.
    return 0;
  }
}

std::string joined(const std::vector<std::string>& codes) {
  std::string list;
  for (const auto& code : codes) {
    if (!list.empty()) list += '+';
    list += code;
  }
  return list;
}

}  // namespace

TesseractOcrEngine::TesseractOcrEngine(std::optional<std::string> tessdata_path)
    : TesseractOcrEngine(std::move(tessdata_path), TraineddataSource{}) {}

TesseractOcrEngine::TesseractOcrEngine(std::optional<std::string> tessdata_path, TraineddataSource source)
    : tessdata_path_(std::move(tessdata_path)), source_(std::move(source)) {}

std::string TesseractOcrEngine::normalize_language_code(std::string_view code) {
  return tesseract::normalize_language_code(code);
}

std::vector<OcrResult> TesseractOcrEngine::recognize(std::span<const std::uint8_t> image, std::uint32_t width,
                                                     std::uint32_t height, const OcrOptions& options) const {
  TesseractInstance instance;
  const TesseractApi& api = instance.api();
  const auto directory = tessdata_directory(tessdata_path_);
  // Every code is checked before any of them is fetched.
  const auto codes = tesseract_language_codes(options.language);
  for (const auto& code : codes) ensure_traineddata(directory, code, source_);

  if (!instance.init(directory, joined(codes))) {
    failStep("initialise with the languages \"" + joined(codes) + "\" in " + directory.string());
  }
  api.TessBaseAPISetPageSegMode(instance.handle(), ::tesseract::PSM_AUTO);
  const RasterLayout layout = raster_layout(image.size(), width, height);
  std::vector<OcrResult> words = readPage(instance, image, layout, options);
  if (!reads_sideways(words)) return words;

  // Words standing on end: the page lies sideways. Read it again turned upright, when the
  // orientation detection says which way that is.
  if (options.cancellation && options.cancellation->cancelled()) return words;
  const int turn = uprightTurn(directory, source_, image, layout, options);
  if (turn == 0) return words;
  const std::vector<std::uint8_t> upright =
      turned_clockwise(image, layout.width, layout.height, layout.bytes_per_pixel, turn);
  const bool quarter = turn != 180;
  const RasterLayout turned{quarter ? layout.height : layout.width, quarter ? layout.width : layout.height,
                            layout.bytes_per_pixel,
                            (quarter ? layout.height : layout.width) * layout.bytes_per_pixel};
  std::vector<OcrResult> uprightWords = readPage(instance, upright, turned, options);
  unturn_words(uprightWords, turn, layout.width, layout.height);
  return uprightWords;
}

}  // namespace quorrel::ocr::tesseract
