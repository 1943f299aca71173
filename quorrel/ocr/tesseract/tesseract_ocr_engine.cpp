#include "quorrel/ocr/tesseract/tesseract_ocr_engine.h"

#include <memory>
#include <utility>

#include "quorrel/ocr/ocr_failure.h"
#include "quorrel/ocr/tesseract/data_directory.h"
#include "quorrel/ocr/tesseract/language_codes.h"
#include "quorrel/ocr/tesseract/raster_layout.h"
#include "quorrel/ocr/tesseract/tesseract_instance.h"
#include "quorrel/ocr/tesseract/word_reader.h"

namespace quorrel::ocr::tesseract {

namespace {

using zyvocr::platform::vision::TesseractApi;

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
  api.TessBaseAPISetImage(instance.handle(), image.data(), layout.width, layout.height, layout.bytes_per_pixel,
                          layout.bytes_per_line);
  api.TessBaseAPISetSourceResolution(instance.handle(), source_resolution(options.dpi));
  if (api.TessBaseAPIRecognize(instance.handle(), nullptr) != 0) failStep("recognise the image");
  TessResultIterator* iterator = api.TessBaseAPIGetIterator(instance.handle());
  if (iterator == nullptr) failStep("give the recognised words");
  TesseractWordCursor cursor(api, iterator);
  return read_words(cursor);
}

}  // namespace quorrel::ocr::tesseract
