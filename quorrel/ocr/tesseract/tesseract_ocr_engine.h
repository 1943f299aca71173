// Tesseract run inside the process, one fresh instance per raster. Missing language files are
// fetched into the data directory first; rasters are wanted in greyscale.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quorrel/ocr/ocr_engine.h"
#include "quorrel/ocr/tesseract/traineddata.h"

namespace quorrel::ocr::tesseract {

class TesseractOcrEngine final : public OcrEngine {
 public:
  // `tessdata_path`: the language-data directory to use; without one it is found as
  // tessdata_directory() says, on every call.
  explicit TesseractOcrEngine(std::optional<std::string> tessdata_path);
  // For tests: missing language files come from `source` (a local server, no system folder).
  TesseractOcrEngine(std::optional<std::string> tessdata_path, TraineddataSource source);

  std::string name() const override { return "tesseract"; }
  bool prefers_grayscale() const override { return true; }

  // Resolves the data directory, makes sure each requested language file is there (one after
  // another), then recognises the raster at page segmentation "fully automatic, no orientation
  // detection". When most words stand on end (a sideways page), Tesseract's orientation detection
  // decides which way is up and the raster is read again turned upright; those words come back
  // with outlines on the raster as sent, their top edge along the text. Throws
  // quorrel::error::QuorrelError; an empty list is no failure.
  std::vector<OcrResult> recognize(std::span<const std::uint8_t> image, std::uint32_t width, std::uint32_t height,
                                   const OcrOptions& options) const override;

  static std::string normalize_language_code(std::string_view code);

  const std::optional<std::string>& tessdata_path() const { return tessdata_path_; }

 private:
  std::optional<std::string> tessdata_path_;
  TraineddataSource source_;
};

}  // namespace quorrel::ocr::tesseract
