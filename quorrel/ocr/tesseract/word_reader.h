// Turning Tesseract's words into results: the word loop over a cursor, so the filter can be
// driven by the real iterator or by a list of words.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "quorrel/ocr/ocr_engine.h"

namespace quorrel::ocr::tesseract {

// A position in Tesseract's words, starting at the first. A field that cannot be read is empty.
class WordCursor {
 public:
  virtual ~WordCursor() = default;
  virtual std::optional<std::string> text() = 0;
  // left, top, right, bottom in raster pixels
  virtual std::optional<std::array<int, 4>> box() = 0;
  // Tesseract's 0 to 100
  virtual std::optional<float> confidence() = 0;
  // Moves to the next word; false at the end (or when moving fails).
  virtual bool next() = 0;

 protected:
  WordCursor() = default;
  WordCursor(const WordCursor&) = default;
  WordCursor& operator=(const WordCursor&) = default;
};

// The words worth keeping, in order: readable, with a confidence above 0.3 (on a 0 to 1 scale)
// and text that is not blank. The text is kept as Tesseract gave it.
std::vector<OcrResult> read_words(WordCursor& cursor);

}  // namespace quorrel::ocr::tesseract
