#include "quorrel/ocr/tesseract/word_reader.h"

#include "base/unicode/properties.h"

namespace quorrel::ocr::tesseract {

namespace {

// Below this Tesseract's words are mostly noise: specks, rules and picture texture.
constexpr float kMinimumConfidence = 0.3f;

}  // namespace

std::vector<OcrResult> read_words(WordCursor& cursor) {
  std::vector<OcrResult> words;
  do {
    auto text = cursor.text();
    const auto box = cursor.box();
    const auto tesseractConfidence = cursor.confidence();
    if (!text || !box || !tesseractConfidence) continue;
    const float confidence = *tesseractConfidence / 100.0f;
    if (!(confidence > kMinimumConfidence) || zyvocr::base::unicode::trimWhiteSpace(*text).empty()) continue;
    OcrResult word;
    word.text = std::move(*text);
    word.bbox = {static_cast<float>((*box)[0]), static_cast<float>((*box)[1]), static_cast<float>((*box)[2]),
                 static_cast<float>((*box)[3])};
    word.confidence = confidence;
    words.push_back(std::move(word));
  } while (cursor.next());
  return words;
}

}  // namespace quorrel::ocr::tesseract
